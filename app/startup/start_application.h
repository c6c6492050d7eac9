#pragma once
// The program's main routine: data folder, one-time copy of an old database, the backup check (on
// a thread of its own while the toolkit and the web engine start), the database, the saved hotkey,
// AppState, the shell's registrations, the configuration (built on its own thread with an 8 MiB
// stack) and then the shell's event loop, which keeps the main thread until the process ends. It
// builds no backend itself: app/main.cpp chooses them and hands them in.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/db/db_error.h"
#include "config/app_context.h"
#include "platform/desktop.h"
#include "shell/instance.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace qv::startup {

// What the shell is built with: the data folder (website data, the window-state file
// .window-state.json) and the kinds of window state restored at creation and saved at exit.
struct ShellSettings {
    std::filesystem::path data_dir;
    std::uint32_t window_state_flags = shell::kStateAll;
};

using ShellFactory = std::function<std::unique_ptr<shell::Builder>(const ShellSettings&)>;

// Builds the desktop's backends, or says why it cannot. The caller owns what it builds and keeps
// it until the process ends.
using DesktopFactory = std::function<std::expected<platform::Desktop, std::string>()>;

// The backends app/main.cpp chose. Start-up asks for them only once the database is open, so a
// machine without a display still gets its data folder and database.
// Claims the data folder for this process before anything in it is touched (empty: no claim).
using InstanceClaimer = std::function<shell::InstanceClaim(const std::filesystem::path& data_dir)>;

// The updater's settings for the built configuration; registered with the shell, where the update
// commands find them (empty: the program has no updater).
using UpdaterSettingsFactory = std::function<updater::Settings(const config::AppContext&)>;

struct Backends {
    ShellFactory make_shell;
    DesktopFactory open_desktop;
    InstanceClaimer claim_instance;
    UpdaterSettingsFactory updater_settings;
};

// Returns only the database's error (nothing is shown then); every other failure is printed and
// skipped, or ends the process with status 101 (desktop, configuration thread, configuration,
// shell).
std::expected<void, db::DbError> start_application(const Backends& backends);

}  // namespace qv::startup
