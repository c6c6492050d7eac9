#pragma once
// The real desktop shell: GTK 3 windows with WebKitGTK views, one web context with persistent
// website data in the data folder (so both pages share one local storage across runs), pages
// served from memory through the page scheme, page calls through the command bridge.
// This header needs no GTK header; start-up and the program entry use it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/assets.h"
#include "shell/gtk/held_replies.h"
#include "shell/gtk/link_policy.h"
#include "shell/instance.h"
#include "shell/shell.h"

namespace qv::shell::gtk {

// Sets a window's shapes to nothing (`nothing`) or back to its whole; false when it could not.
using ShapeToNothing = std::function<bool(NativeWindow window, bool nothing)>;

struct Options {
    // Website data lives in data_dir/"webview"; the window-state file (.window-state.json) in
    // data_dir.
    std::filesystem::path data_dir;
    // What the window-state file restores at window creation and saves when the process exits.
    std::uint32_t window_state_flags = kStateAll;
    // Lets WebKitWebDriver drive the existing windows (the program's --automation).
    bool automation = false;
    // The first window's page loads alone and the other windows' pages once it has made its first
    // call (or a few seconds have passed), so they take nothing from its start.
    bool first_page_first = false;
    // Serves one request path of the page scheme with the configured policy (config::serve_asset).
    std::function<std::optional<config::ServedAsset>(std::string_view path,
                                                     std::string_view base_csp)>
        serve_page;
    // Allowed, or the refusal text, for a shell command of a window (config::check_shell_command).
    std::function<std::expected<void, std::string>(std::string_view label,
                                                   std::string_view command)>
        check_permission;
    // The opener's scope (config::opener_allows_url): the only addresses open_url and clicked
    // links hand to the system. Empty refuses every address.
    OpenerScope opener_allows = nullptr;
    // Hands an address the scope allows to the system; empty means the desktop's default handler.
    std::function<std::expected<void, std::string>(std::string_view url)> open_url;
    // Replies at least this long are held for the page to fetch (held_replies.h).
    std::size_t held_reply_min_bytes = kHeldReplyMinBytes;
    // Shapes an X window to nothing on screen, or back to its whole (platform::shape_to_nothing),
    // done when it returns: a hidden window's page is then painted unseen before the first show
    // (first_paint.h). Empty: each window's page is first painted when the window is shown.
    ShapeToNothing shape_to_nothing;
};

std::unique_ptr<Builder> make_builder(Options options);

// This process's claim on `data_dir`, made before the folder is used: on the session bus the first
// copy owns a name derived from the folder, and a second start asks it to activate (bring its main
// window to the front) and is refused with status 0. The lock file (lock_data_folder) is taken as
// well, so copies that cannot reach each other's bus are refused with status 1.
InstanceClaim claim_single_instance(const std::filesystem::path& data_dir);

}  // namespace qv::shell::gtk
