#include "shell/restart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "updater/update_fixture.h"

namespace qv::shell {
namespace {

using qv::testing::read_text;

TEST(Restart, TheNewProgramStartsOnlyAfterThisProcessEndedWithItsArgumentsAndNoOtherFiles) {
    qv::testing::TempFolder temp;
    auto report = temp / "report";
    // Run by the new process: is the old one gone (absent, a zombie, or past closing its files on
    // its way out: its files close before it turns zombie, and a busy machine can run the new one
    // in between), is the descriptor the old one left open still there, and which arguments
    // arrived.
    std::string script =
        "state=$(cut -d' ' -f3 /proc/$1/stat 2>/dev/null); "
        "if [ -z \"$state\" ] || [ \"$state\" = Z ] || [ -z \"$(ls /proc/$1/fd 2>/dev/null)\" ]; "
        "then old=ended; else old=running; fi; "
        "if [ -e /proc/$$/fd/$2 ]; then fd=open; else fd=closed; fi; "
        "echo \"$old $fd $$ [$3]\" > " +
        report.string() + ".tmp && mv " + report.string() + ".tmp " + report.string();

    int pid_pipe[2];
    ASSERT_EQ(::pipe(pid_pipe), 0);
    pid_t old = ::fork();
    ASSERT_GE(old, 0);
    if (old == 0) {
        int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
        auto started = start_after_this_process(
            "/bin/sh", {"sh", "-c", script, "sh", std::to_string(::getpid()),
                        std::to_string(leaked), "two words"});
        pid_t started_pid = started ? *started : -1;
        (void)!::write(pid_pipe[1], &started_pid, sizeof started_pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::_exit(0);
    }
    ::close(pid_pipe[1]);
    pid_t started = -1;
    ASSERT_EQ(::read(pid_pipe[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
    ::close(pid_pipe[0]);
    ASSERT_GT(started, 0);
    int status = 0;
    ::waitpid(old, &status, 0);

    for (int i = 0; i < 100 && !std::filesystem::exists(report); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!std::filesystem::exists(report)) ::kill(started, SIGKILL);
    EXPECT_EQ(read_text(report), "ended closed " + std::to_string(started) + " [two words]\n");
}

TEST(Restart, AProgramThatCannotRunIsRefusedAtOnce) {
    auto started = start_after_this_process("/nonexistent/quorvinel", {"quorvinel"});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "Cannot start /nonexistent/quorvinel: No such file or directory.");
}

TEST(Restart, ArgumentsAndExecutableAreThisProcesss) {
    auto arguments = this_process_arguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_EQ(std::filesystem::path(arguments[0]).filename(), this_process_executable().filename());
}

}  // namespace
}  // namespace qv::shell
