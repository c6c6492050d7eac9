#pragma once
// Downloads started by the pages (the library export): saved in the user's download folder, and
// the page that started one is told where it went. Main thread only.
#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/shell.h"

namespace qv::shell::gtk {

// Tells the page of `view` an event with its payload.
using DownloadNotifier =
    std::function<void(WebKitWebView* view, std::string_view event, const Json& payload)>;

// Handles every download of `context` from now on.
void watch_downloads(WebKitWebContext* context, DownloadNotifier notify);

}  // namespace qv::shell::gtk
