#pragma once
// The page scheme: every request of the views is answered from the embedded asset table, with the
// content-security policy as a response header. Nothing is read from disk.
#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

class GtkApp;

void register_page_scheme(GtkApp& app, WebKitWebContext* context);

}  // namespace qv::shell::gtk
