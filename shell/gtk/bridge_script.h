#pragma once
// The script the shell places in the top frame of every page before the page's own scripts run:
// the command bridge object (posting calls with the view's token, fetching long replies, receiving
// events) and the drag-region handler. Only the top frame gets it; frames never learn the token.
#include <string>
#include <string_view>

namespace qv::shell::gtk {

// The page's global name of the bridge object and the name of the script message handler.
inline constexpr std::string_view kBridgeGlobal = "__QV_BRIDGE__";
inline constexpr std::string_view kMessageHandler = "qv";
// Elements with this attribute move the window when pressed (ui/src/shell/window.ts says the same).
inline constexpr std::string_view kDragRegionAttribute = "data-qv-drag-region";

// The script for one window. `token`, `label` and `website_origin` (where the page posts its usage
// statistics) are embedded as JSON string literals.
std::string bridge_script(std::string_view token, std::string_view label,
                          std::string_view website_origin);

// The function body the shell calls with the argument `message` (an event_message text) to hand
// an event to the page's dispatcher.
std::string event_dispatch_body();

}  // namespace qv::shell::gtk
