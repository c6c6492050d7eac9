#pragma once
// The page scheme: every request of the views is answered from the embedded asset table, with the
// content-security policy as a response header, except the held replies (held_replies.h), which
// are answered to the view they are held for. Nothing is read from disk.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/assets.h"

namespace qv::shell::gtk {

// The asset for one request path with its policy, or nullopt (the request fails "no such page").
using PageServer = std::function<std::optional<config::ServedAsset>(std::string_view path)>;
// The text held under `name` for the view that asks, handed over once; nullopt when there is none
// for that view (the request fails "no such reply").
using HeldReplyServer =
    std::function<std::optional<std::string>(WebKitWebView* view, std::string_view name)>;

// Registers the scheme on `context`, answered by `serve` and `take` (none: no reply is held) on the
// main thread for as long as the context lives.
void register_page_scheme(WebKitWebContext* context, PageServer serve, HeldReplyServer take = {});

}  // namespace qv::shell::gtk
