/*
 * Holds the constant tables from which the shell's permissions are resolved. Each group pairs the
 * bare command names that are granted with those that are only known, and a short second table
 * adds single grants for one window. The two accessors return spans over these arrays, which live
 * as long as the program, so callers may keep the views. The resolver joins group and command into
 * one key, so the same command name in two groups makes two separate permissions.
 */
#include "config/permission_data.h"

#include "config/names.h"

namespace qv::config {
namespace {

using namespace std::string_view_literals;

// clang-format off
constexpr std::string_view kAppGranted[] = {"bundle_type", "identifier", "name", "shell_version",
                                            "version"};
// Names listed as not granted are refused but still count as known shell commands. Deleting one
// from here would make is_known_shell_command answer false for it.
constexpr std::string_view kAppOther[] = {"app_hide", "app_show", "default_window_icon",
                                          "set_app_theme"};
// The names are matched exactly, so "emit" does not cover "emit_to"; each needs its own entry.
constexpr std::string_view kEventGranted[] = {"emit", "emit_to", "listen", "unlisten"};
constexpr std::string_view kImageGranted[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// A name here says nothing about other groups: "set_icon" is granted for the menu and the tray,
// while "plugin:window|set_icon" is refused.
constexpr std::string_view kMenuGranted[] = {
    "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
    "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
    "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
    "set_checked", "set_enabled", "set_icon", "set_text", "text"};
constexpr std::string_view kOpenerGranted[] = {"open_url", "reveal_item_in_dir"};
// Opening a path stays refused although opening an address is granted above.
constexpr std::string_view kOpenerOther[] = {"open_path"};
constexpr std::string_view kPathGranted[] = {"basename",  "dirname", "extname", "is_absolute",
                                             "join",      "normalize", "resolve",
                                             "resolve_directory"};
// This grants "plugin:resources|close" only; the "close" of the window group is a different key
// and stays refused.
constexpr std::string_view kResourcesGranted[] = {"close"};
constexpr std::string_view kTrayGranted[] = {
    "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
    "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
    "set_visible"};
constexpr std::string_view kUpdaterGranted[] = {"check", "download", "download_and_install",
                                                "install"};
// The webview's position and size can be read, while the matching setters are in the list below.
constexpr std::string_view kWebviewGranted[] = {"get_all_webviews", "internal_toggle_devtools",
                                                "webview_position", "webview_size"};
constexpr std::string_view kWebviewOther[] = {
    "clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
    "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"};
// This group's key part is "window-state", so "plugin:window-state|filename" never collides with a
// key of the "window" group.
constexpr std::string_view kWindowStateGranted[] = {"filename", "restore_state",
                                                    "save_window_state"};
constexpr std::string_view kWindowGranted[] = {
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
    "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
    "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
    "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
    "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
    "scale_factor", "theme", "title"};
// The window setters and requests: none is granted, so the pages cannot move, resize, show,
// hide or close a window themselves.
constexpr std::string_view kWindowOther[] = {
    "center", "close", "create", "destroy", "hide", "maximize", "minimize",
    "request_user_attention", "set_always_on_bottom", "set_always_on_top", "set_closable",
    "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
    "set_cursor_visible", "set_decorations", "set_enabled", "set_focus", "set_fullscreen",
    "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
    "set_minimizable", "set_position", "set_resizable", "set_shadow", "set_size",
    "set_skip_taskbar", "set_title", "set_visible_on_all_workspaces", "show", "start_dragging",
    "start_resize_dragging", "toggle_maximize", "unmaximize", "unminimize"};

// clang-format on

constexpr CommandGroup kGroups[] = {
    {"app", kAppGranted, kAppOther},
    {"event", kEventGranted, {}},
    {"image", kImageGranted, {}},
    {"menu", kMenuGranted, {}},
    {"opener", kOpenerGranted, kOpenerOther},
    {"path", kPathGranted, {}},
    {"resources", kResourcesGranted, {}},
    {"tray", kTrayGranted, {}},
    {"updater", kUpdaterGranted, {}},
    {"webview", kWebviewGranted, kWebviewOther},
    {"window-state", kWindowStateGranted, {}},
    {"window", kWindowGranted, kWindowOther},
};

// The key is written out in full here, unlike the bare names above, and must equal what the
// resolver builds from group and command. "start_dragging" also stays in kWindowOther: that entry
// makes it known, and this one allows it for the palette, so the main window is still refused.
constexpr ExtraGrant kExtraGrants[] = {{"plugin:window|start_dragging"sv, kPaletteWindow}};

}  // namespace

// An array converts to a span with its length, so a new group needs only a new row in the table.
std::span<const CommandGroup> shell_command_groups() { return kGroups; }
std::span<const ExtraGrant> extra_grants() { return kExtraGrants; }

}  // namespace qv::config
