#include "app/startup/start_application.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "app/commands/dispatcher.h"
#include "app/commands/prompts.h"
#include "app/db/open_database.h"
#include "app/setup/setup_app.h"
#include "app/setup/tray_menu.h"
#include "app/startup/backup_log.h"
#include "app/startup/data_folder.h"
#include "app/startup/database_check.h"
#include "app/startup/old_database.h"
#include "app/startup/runtime.h"
#include "app/startup/saved_hotkey.h"
#include "app/state/app_state.h"
#include "backup/backup_config.h"
#include "backup/scheduler.h"
#include "backup/temporaries.h"
#include "base/debug_text.h"
#include "base/log.h"
#include "config/app_context.h"
#include "config/names.h"
#include "inserter/inserter.h"
#include "updater/package_file.h"

namespace qv::startup {
namespace {

[[noreturn]] void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

struct ContextJob {
    std::optional<config::AppContext> context;
};

void* build_context(void* data) {
    auto* job = static_cast<ContextJob*>(data);
    try {
        job->context = config::build_app_context();
    } catch (const std::exception& failure) {
        log::error("{}", failure.what());
    } catch (...) {
    }
    return nullptr;
}

// On a thread of its own with an 8 MiB stack; the caller waits for it.
config::AppContext build_context_on_own_thread() {
    constexpr std::size_t kStack = 8 * 1024 * 1024;
    ContextJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStack);
    pthread_t thread;
    int failed = pthread_create(&thread, &attributes, build_context, &job);
    pthread_attr_destroy(&attributes);
    if (failed) {
        log::error("unable to create thread with 8MiB stack: {}", std::strerror(failed));
        end_process(101);
    }
    pthread_setname_np(thread, "create-app-ctx");
    pthread_join(thread, nullptr);
    if (!job.context) {
        log::error("Building the application configuration failed abnormally");
        end_process(101);
    }
    return std::move(*job.context);
}

// setup_app with what it needs: the backup task (its own copy of the settings), the runtime for
// its timers and the configuration's icon, which exists only once the configuration is built.
shell::SetupHook setup_hook(Runtime& runtime, backup::BackupConfig backup_config,
                            std::shared_ptr<config::Icon> icon, shell::Instance* instance) {
    return [&runtime, backup_config = std::move(backup_config), icon = std::move(icon),
            instance](shell::App& app) {
        setup::SetupInputs inputs;
        inputs.start_backup_task = [&runtime, backup_config] {
            backup::run_backup_scheduler(runtime.io, runtime.blocking, backup_config);
        };
        inputs.executor = runtime.io.get_executor();
        inputs.default_icon = *icon;
        auto done = setup::setup_app(app, std::move(inputs));
        // A second start on this data folder brings the main window up as the tray item does.
        if (instance) {
            instance->on_activate(
                [&app] { setup::handle_tray_menu_event(app, setup::kOpenMainItem); });
        }
        return done;
    };
}

}  // namespace

std::expected<void, db::DbError> start_application(const Backends& backends) {
    log::info("=== Quorvinel Starting ===");
    log_backup_events();

    Surroundings where = this_process();
    std::filesystem::path data_dir = choose_data_folder(where);
    std::error_code ignored;
    std::filesystem::create_directories(data_dir, ignored);
    std::filesystem::path db_path = data_dir / "prompts.db";

    // Before anything in the folder is touched: a second copy would restore, back up and serve
    // the same library beside the first.
    std::unique_ptr<shell::Instance> instance;
    if (backends.claim_instance) {
        auto claimed = backends.claim_instance(data_dir);
        if (!claimed) {
            if (claimed.error().status == 0) {
                log::info("{}", claimed.error().message);
            } else {
                log::error("{}", claimed.error().message);
            }
            end_process(claimed.error().status);
        }
        instance = std::move(*claimed);
    }

    migrate_old_database(old_database_path(where), db_path);

    backup::BackupConfig backup_config{.db_path = db_path,
                                       .backup_dir = data_dir / "backups",
                                       .interval = std::chrono::seconds(3600),
                                       .keep = 3};
    // The check reads the whole file; the toolkit and the web engine start beside it. Neither
    // touches the database nor opens a window, and nothing opens the database before the check
    // (and any restore) has ended.
    std::unique_ptr<shell::Builder> builder =
        backends.make_shell(ShellSettings{.data_dir = data_dir});
    auto checked = check_database_beside(backup_config, [&builder] { builder->start_engine(); });
    if (!checked) {
        log::error("Failed to verify or restore database: {}", checked.error().debug());
    }

    log::info("Initializing database...");
    if (db_path.has_parent_path())
        std::filesystem::create_directories(db_path.parent_path(), ignored);
    log::info("Database path: {}", debug_quote(db_path.string()));
    auto database = db::open_database(db_path);
    if (!database) return std::unexpected(std::move(database.error()));
    log::info("Database initialized successfully");

    HotkeySpec hotkey = load_saved_hotkey(*database);
    auto state = make_app_state(std::move(*database), InsertOptions{}, hotkey);
    // Both pages read the lists: a list text handed to both is theirs, and let go here.
    state->kept_replies->set_readers(
        {std::string(config::kMainWindow), std::string(config::kPaletteWindow)});
    state->list_refresher =
        std::make_shared<ListRefresher>([&kept = *state] { commands::keep_prompt_list(kept); });

    log::info("Starting the desktop shell application...");
    auto desktop = backends.open_desktop();
    if (!desktop) {
        log::error("{}", desktop.error());
        end_process(101);
    }
    Runtime& runtime = start_runtime();
    builder->manage(state);
    // One inserter for the process: its paste gate lets one paste run at a time.
    auto inserter = std::make_shared<Inserter>(InserterPlatform{
        desktop->clipboard, desktop->key_input, desktop->password_guard, system_clock()});
    builder->manage(inserter);
    builder->set_command_handler(commands::command_handler(*desktop, runtime.io.get_executor()));
    auto icon = std::make_shared<config::Icon>();
    builder->set_setup_hook(setup_hook(runtime, backup_config, icon, instance.get()));
    // A snapshot still being written is given up rather than waited for; its copy would otherwise
    // stay behind until the next run's clean-up. The clipboard text we serve (the user's, put back
    // after a paste) would go with the process: the clipboard manager keeps it, once a restore
    // still under way has put it back.
    builder->set_exit_hook([inserter, &clipboard = desktop->clipboard] {
        backup::abandon_running_snapshots();
        inserter->wait_until_idle();
        clipboard.keep_after_exit();
    });

    config::AppContext context = build_context_on_own_thread();
    *icon = context.default_icon;
    if (backends.updater_settings) {
        auto settings = std::make_shared<updater::Settings>(backends.updater_settings(context));
        // What installs killed in earlier runs downloaded beside the program is of no further use.
        updater::remove_dead_packages(settings->executable);
        builder->manage(std::move(settings));
    }
    auto ran = builder->run(std::move(context));
    log::error("error while running the desktop shell application: {}",
               ran ? std::string("the event loop ended") : ran.error());
    end_process(101);
}

}  // namespace qv::startup
