// The program entry and the one place that chooses and builds the backends: the desktop shell on
// GTK (pages and permissions from the compiled-in configuration) and the X11 desktop. It owns them
// until the process ends and hands them to start-up. "--automation" lets WebKitWebDriver drive the
// windows (end-to-end tests).
#include <cstdio>
#include <cstring>

#include "app/startup/start_application.h"
#include "app/startup/updater_settings.h"
#include "base/log.h"
#include "config/assets.h"
#include "config/permissions.h"
#include "platform/freedesktop/notifier.h"
#include "platform/no_display/no_display.h"
#include "platform/x11/clipboard.h"
#include "platform/x11/focus.h"
#include "platform/x11/hotkey_listener.h"
#include "platform/x11/key_input.h"
#include "platform/x11/password_guard.h"
#include "platform/x11/window_shape.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/restart.h"

namespace {

std::expected<void, std::string> check_permission(std::string_view label,
                                                  std::string_view command) {
    if (!qv::config::is_known_shell_command(command)) {
        return std::unexpected(qv::shell::command_not_found_text(command));
    }
    return qv::config::check_shell_command(label, command);
}

// The desktop's backends, built when start-up asks for them.
struct DesktopBackends {
    std::unique_ptr<qv::platform::Focus> focus;
    std::unique_ptr<qv::platform::Clipboard> clipboard;
    std::unique_ptr<qv::platform::KeyInput> key_input;
    std::unique_ptr<qv::platform::PasswordGuard> password_guard;
    std::unique_ptr<qv::platform::Notifier> notifier =
        qv::platform::make_freedesktop_notifier("Quorvinel");
    // Without a display its listeners refuse every registration; the program runs on.
    qv::platform::X11HotkeyListeners hotkey_listeners;
};

// The X11 backend of one capability, or, when the display cannot be reached, the no-display one:
// the windows work without it, so the program runs on with the hotkey and pasting off, and says so.
void say_desktop_off(const std::string& error) {
    qv::log::error("{}; the global hotkey and pasting into other applications are off", error);
}

template <typename Capability, typename NoDisplay, typename Opened>
std::unique_ptr<Capability> x11_or_no_display(Opened opened) {
    if (opened) return std::move(*opened);
    say_desktop_off(opened.error());
    return std::make_unique<NoDisplay>();
}

std::expected<qv::platform::Desktop, std::string> open_desktop(DesktopBackends& owned) {
    using namespace qv::platform;
    auto focus = open_x11_focus();
    if (!focus) {
        // One display serves all four: once it is unreachable, none of them is tried again.
        say_desktop_off(focus.error());
        owned.focus = std::make_unique<NoDisplayFocus>();
        owned.clipboard = std::make_unique<NoDisplayClipboard>();
        owned.key_input = std::make_unique<NoDisplayKeyInput>();
        owned.password_guard = std::make_unique<NoDisplayPasswordGuard>();
    } else {
        owned.focus = std::move(*focus);
        owned.clipboard = x11_or_no_display<Clipboard, NoDisplayClipboard>(open_x11_clipboard());
        owned.key_input = x11_or_no_display<KeyInput, NoDisplayKeyInput>(open_x11_key_input());
        owned.password_guard = x11_or_no_display<PasswordGuard, NoDisplayPasswordGuard>(
            open_x11_password_guard(*owned.focus));
    }
    return Desktop{.focus = *owned.focus,
                   .clipboard = *owned.clipboard,
                   .key_input = *owned.key_input,
                   .password_guard = *owned.password_guard,
                   .hotkey_listeners = owned.hotkey_listeners,
                   .notifier = *owned.notifier};
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation |= std::strcmp(argv[i], "--automation") == 0;

    DesktopBackends desktop;
    qv::startup::Backends backends{
        .make_shell =
            [automation](const qv::startup::ShellSettings& settings) {
                qv::shell::gtk::Options options;
                options.data_dir = settings.data_dir;
                options.window_state_flags = settings.window_state_flags;
                options.automation = automation;
                // The palette's page waits for the main page's first call: the main window's
                // first view needs none of it, and the hotkey that shows it is registered later.
                options.first_page_first = true;
                options.serve_page = qv::config::serve_asset;
                options.check_permission = check_permission;
                options.opener_allows = qv::config::opener_allows_url;
                options.shape_to_nothing = [](qv::NativeWindow window, bool nothing) {
                    return qv::platform::shape_to_nothing(window, nothing).has_value();
                };
                return qv::shell::gtk::make_builder(std::move(options));
            },
        .open_desktop = [&desktop] { return open_desktop(desktop); },
        .claim_instance = qv::shell::gtk::claim_single_instance,
        // The updater replaces the file this process was started from.
        .updater_settings =
            [executable =
                 qv::shell::this_process_executable()](const qv::config::AppContext& context) {
                return qv::startup::updater_settings_from_context(context, executable);
            },
    };
    auto started = qv::startup::start_application(backends);
    if (!started) {
        qv::log::error("Error: {}", started.error().debug_text());
        return 1;
    }
    return 0;
}
