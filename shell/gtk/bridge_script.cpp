/*
 * Produces the two pieces of JavaScript that join a page to the shell. Calls go out through the
 * script message handler as JSON text carrying the token. Events come in through the body from
 * event_dispatch_body, which passes them to the bridge's dispatch and on to the sink the page has
 * set; without a sink they are dropped.
 */
#include "shell/gtk/bridge_script.h"

#include <fmt/format.h>

#include "base/json.h"
#include "shell/gtk/held_replies.h"

namespace qv::shell::gtk {

// The script stops early in a subframe or when the message handler is absent, and then defines no
// bridge. Values go in through to_compact_json, which quotes and escapes them: a label a"b becomes
// "a\"b" and cannot end its literal early. In a posted call, undefined args become an empty
// object, and a known that is not a string is left out by JSON.stringify. The drag handler looks
// only at the pressed element itself, so a child without the attribute keeps its clicks; a press
// with detail 2, the second of a double click, toggles maximize instead of dragging.
std::string bridge_script(std::string_view token, std::string_view label,
                          std::string_view website_origin) {
    // Braces of the script are doubled for fmt.
    return fmt::format(R"JS((() => {{
  if (window !== window.top) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers[{handler}];
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const token = {token};
  let sink = null;
  const call = (cmd, args, known) =>
    post(JSON.stringify({{ token, cmd, args: args === undefined ? {{}} : args,
                          known: typeof known === 'string' ? known : undefined }}));
  // A long reply arrives as {{"ok":true,"held":NAME}}: its text is fetched, once, and parsed as
  // bytes, so that no script string of it is made on either side.
  const take = (name) => fetch({held} + encodeURIComponent(name), {{ cache: 'no-store' }})
    .then((response) => {{
      if (!response.ok) throw new TypeError('no such reply');
      return response.json();
    }});
  const bridge = Object.freeze({{
    label: {label},
    websiteOrigin: {website},
    call,
    take,
    setEventSink(fn) {{ sink = typeof fn === 'function' ? fn : null; }},
    dispatch(message) {{ if (sink) sink(message); }},
  }});
  Object.defineProperty(window, {global}, {{ value: bridge, writable: false, configurable: false }});
  window.addEventListener('mousedown', (event) => {{
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    if (!event.target.hasAttribute({drag})) return;
    event.preventDefault();
    const command = event.detail === 2 ? 'plugin:window|internal_toggle_maximize'
                                       : 'plugin:window|start_dragging';
    call(command, {{}}).catch(() => {{}});
  }}, true);
}})();
)JS",
                       fmt::arg("handler", to_compact_json(Json(kMessageHandler))),
                       fmt::arg("token", to_compact_json(Json(token))),
                       fmt::arg("label", to_compact_json(Json(label))),
                       fmt::arg("website", to_compact_json(Json(website_origin))),
                       fmt::arg("global", to_compact_json(Json(kBridgeGlobal))),
                       fmt::arg("drag", to_compact_json(Json(kDragRegionAttribute))),
                       fmt::arg("held", to_compact_json(Json(kHeldReplyPath))));
}

std::string event_dispatch_body() {
    // The check on bridge makes an event do nothing in a page where the script defined none.
    return fmt::format("const bridge = window[{}]; if (bridge) bridge.dispatch(message);",
                       to_compact_json(Json(kBridgeGlobal)));
}

}  // namespace qv::shell::gtk
