/*
 * Times whole child processes: arguments and redirections are prepared once, then each iteration
 * spawns a child and waits for it, so its start-up and exit count too.
 */
#include "bench/common/sqlite3_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::bench {

void time_process(benchmark::State& state, std::vector<std::string> args,
                  const std::filesystem::path& input) {
    std::vector<char*> argv;
    // These pointers refer to the strings in args, which must not be changed or resized while
    // children are being spawned.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    }
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError((args[0] + " cannot be started").c_str());
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal has no exit status, so WIFEXITED is tested first.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((args[0] + " failed").c_str());
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void time_sqlite3_shell(benchmark::State& state, const std::filesystem::path& file,
                        const std::string& query) {
    // The query is passed as one argument without a command shell, so its quotes need no escaping.
    time_process(state, {"sqlite3", "-batch", file.string(), query});
}

}  // namespace qv::bench
