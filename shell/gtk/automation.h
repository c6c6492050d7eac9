#pragma once
// WebKitWebDriver access for end-to-end tests (--automation): the driver's session is handed the
// existing windows' views, main first, instead of new ones.
#include <webkit2/webkit2.h>

#include <functional>

#include "config/app_context.h"

namespace qv::shell::gtk {

// The next existing view not yet handed to the driver, or null when none is left.
using NextView = std::function<WebKitWebView*()>;

// Allows automation on `context`; each session is named after `identity` (the driver matches its
// browserName against the product name) and asks `next_view` for its views. Main thread only.
void enable_automation(WebKitWebContext* context, const config::Identity& identity,
                       NextView next_view);

}  // namespace qv::shell::gtk
