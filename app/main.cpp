// The program entry: the desktop shell on GTK, pages and permissions from the compiled-in
// configuration. "--automation" lets WebKitWebDriver drive the windows (end-to-end tests).
#include <cstdio>
#include <cstring>

#include "app/startup/start_application.h"
#include "base/log.h"
#include "config/assets.h"
#include "config/permissions.h"
#include "shell/gtk/gtk_shell.h"

namespace {

std::expected<void, std::string> check_permission(std::string_view label,
                                                  std::string_view command) {
    if (!qv::config::is_known_shell_command(command)) {
        return std::unexpected(qv::shell::command_not_found_text(command));
    }
    return qv::config::check_shell_command(label, command);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    for (int i = 1; i < argc; ++i) automation |= std::strcmp(argv[i], "--automation") == 0;

    auto started =
        qv::startup::start_application([automation](const qv::startup::ShellSettings& settings) {
            qv::shell::gtk::Options options;
            options.data_dir = settings.data_dir;
            options.window_state_flags = settings.window_state_flags;
            options.automation = automation;
            options.serve_page = qv::config::serve_asset;
            options.check_permission = check_permission;
            return qv::shell::gtk::make_builder(std::move(options));
        });
    if (!started) {
        qv::log::error("Error: {}", started.error().debug_text());
        return 1;
    }
    return 0;
}
