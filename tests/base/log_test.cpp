/*
 * Tests that each log call yields one whole line on standard output, by redirecting the file
 * descriptor and reading back what arrived.
 */
#include "base/log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv {
namespace {

// Runs `body` with standard output sent to a temporary file and returns what was written.
template <typename Body>
std::string capture_stdout(Body body) {
    // Text buffered earlier must leave before the switch, or it would end up in the capture.
    std::fflush(stdout);
    char path[] = "/tmp/qv_log_test_XXXXXX";
    const int file = mkstemp(path);
    // An ASSERT can't be used here, since it returns without a value.
    EXPECT_GE(file, 0);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    body();
    // Must come before the descriptor is restored; lines still buffered would otherwise go to the
    // real output.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(path);
    return text.str();
}

TEST(Log, LineBreaksInsideAMessageAreEscaped) {
    const std::string out = capture_stdout([] { log::info("a{}b", "\n\r"); });
    EXPECT_EQ(out, "a\\n\\rb\n");
}

TEST(Log, LinesFromThreadsNeverInterleave) {
    constexpr int kThreads = 4, kLines = 200;
    const std::string body(3000, 'x');
    const std::string out = capture_stdout([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) log::info("{} {} end", t, body);
            });
        }
        for (auto& thread : threads) thread.join();
    });
    std::istringstream lines(out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // One thread digit and a blank, the body, then " end": 2 + 3000 + 4 = 3006. This holds
        // only while thread numbers have one digit.
        ASSERT_EQ(line.size(), 2 + body.size() + 4) << "line " << count;
        EXPECT_EQ(line.substr(1, 1 + body.size() + 4), " " + body + " end");
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace qv
