#pragma once
// The page scheme: every request of the views is answered from the embedded asset table, with the
// content-security policy as a response header. Nothing is read from disk.
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string_view>

#include "config/assets.h"

namespace qv::shell::gtk {

// The asset for one request path with its policy, or nullopt (the request fails "no such page").
using PageServer = std::function<std::optional<config::ServedAsset>(std::string_view path)>;

// Registers the scheme on `context`, answered by `serve` on the main thread for as long as the
// context lives.
void register_page_scheme(WebKitWebContext* context, PageServer serve);

}  // namespace qv::shell::gtk
