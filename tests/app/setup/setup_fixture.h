#pragma once
// The in-memory shell with both windows, an io_context run on the test's thread for the timers,
// and the progress log captured.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/db/db_test_support.h"
#include "app/setup/setup_app.h"
#include "shell/fake/fake_app.h"

namespace qv::setup::testing {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// A 2 x 1 RGBA image.
inline constexpr std::uint8_t kIconPixels[] = {1, 2, 3, 4, 5, 6, 7, 8};

class SetupTest : public ::testing::Test {
  protected:
    explicit SetupTest(std::vector<std::string> windows = {"main", "palette"})
        : app(std::move(windows)) {}

    SetupInputs inputs() {
        return {.start_backup_task = [this] { backup_started_after = app.operations().size(); },
                .executor = io.get_executor(),
                .default_icon = {2, 1, kIconPixels}};
    }

    std::expected<void, std::string> run_setup() {
        auto done = setup_app(app, inputs());
        app.clear_records();
        return done;
    }

    // Runs every pending timer to its end and returns how long that took.
    Clock::duration run_timers() {
        const auto start = Clock::now();
        run_handlers();
        return Clock::now() - start;
    }
    // Runs every pending timer to its end and returns how many handlers ran.
    std::size_t run_handlers() {
        io.restart();
        return io.run();
    }

    std::vector<std::string> operations_named(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& op : app.operations()) {
            if (op.name == name) found.push_back(op.label + op.detail);
        }
        return found;
    }

    long count_lines(const std::string& line) const {
        const auto lines = log.lines();
        return std::count(lines.begin(), lines.end(), line);
    }

    db::testing::LogCapture log;
    shell::fake::FakeApp app;
    asio::io_context io;
    std::optional<std::size_t> backup_started_after;
};

}  // namespace qv::setup::testing
