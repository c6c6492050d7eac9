#include "bench/common/sqlite3_shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

#include <vector>

namespace qv::bench {

void time_sqlite3_shell(benchmark::State& state, const std::filesystem::path& file,
                        const std::string& query) {
    std::vector<std::string> args = {"sqlite3", "-batch", file.string(), query};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("the sqlite3 shell cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the sqlite3 shell failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace qv::bench
