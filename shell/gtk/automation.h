#pragma once
// WebKitWebDriver access for end-to-end tests (--automation): the driver's session is handed the
// existing windows' views, main first, instead of new ones.
#include <webkit2/webkit2.h>

namespace qv::shell::gtk {

class GtkApp;

void enable_automation(GtkApp& app, WebKitWebContext* context);

}  // namespace qv::shell::gtk
