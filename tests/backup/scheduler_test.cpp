/*
 * Tests the periodic backup on real threads: coroutines run on an io_context, while the snapshot
 * jobs they await run on a one-thread pool. The first test drives the loop on its own thread, so
 * it can compare thread ids and read the results once the loop ends. The later ones start a
 * background loop through Runtime and wait for evidence: recorded runs, diagnostic events or files
 * on disk. Whatever a job or receiver captures by reference is declared before the Runtime, so it
 * outlives the threads that use it.
 */
#include "backup/scheduler.h"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "backup/listing.h"
#include "backup/metadata.h"
#include "base/diag.h"
#include "library_fixture.h"

namespace qv::backup {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TempFolder;

// One io_context thread and a one-thread pool, both stopped and joined by the destructor.
struct Runtime {
    asio::io_context io;
    asio::thread_pool pool{1};
    std::thread io_thread;
    void start() {
        io_thread = std::thread([this] {
            // Without the guard, run() would return as soon as the loop had no work left.
            auto guard = asio::make_work_guard(io);
            io.run();
        });
    }
    ~Runtime() {
        // Stopping makes run() return despite the guard and any pending timer, even an hour-long
        // one. The loop ends before the pool is joined, so no coroutine can resume and post
        // another job; pool.join() then waits for a job still running.
        io.stop();
        if (io_thread.joinable()) io_thread.join();
        pool.join();
    }
};

// Waits up to `limit` for `done` to hold under `mutex`.
template <typename Done>
bool wait_for(std::mutex& mutex, std::condition_variable& cv, Done done,
              std::chrono::seconds limit = 20s) {
    // The predicate runs with the lock held and is checked before the first sleep, so a
    // notification sent earlier is not lost. The lock is gone on return: callers must take it
    // again to read the data.
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, limit, done);
}

TEST(SnapshotJobTest, RunsOnThePoolAndTurnsAThrowIntoPanicked) {
    TempFolder dir;
    const BackupConfig real{dir / "prompts.db", dir / "backups"};
    testing::make_library(real.db_path, {.rows = 3});
    asio::io_context io;
    asio::thread_pool pool(1);
    // These paths need not exist, because the injected jobs at most build a path from them; only
    // the last step uses `real`.
    const BackupConfig config{"/nowhere/prompts.db", "/nowhere/backups"};
    std::thread::id job_thread, resumed_on;
    std::optional<SnapshotResult> made, panicked, snapshot;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            made = co_await run_snapshot_job(pool.get_executor(), config,
                                             [&](const BackupConfig& c) -> SnapshotResult {
                                                 job_thread = std::this_thread::get_id();
                                                 return c.backup_dir / "made.sqlite";
                                             });
            resumed_on = std::this_thread::get_id();
            panicked = co_await run_snapshot_job(
                pool.get_executor(), config,
                [](const BackupConfig&) -> SnapshotResult { throw std::runtime_error("boom"); });
            snapshot = co_await create_snapshot_async(pool.get_executor(), real);
        },
        asio::detached);
    // Returns once the coroutine has finished, so the captured locals can be read below without a
    // lock.
    io.run();
    pool.join();

    EXPECT_EQ(made, SnapshotResult(std::filesystem::path("/nowhere/backups/made.sqlite")));
    EXPECT_NE(job_thread, std::this_thread::get_id());
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
    // The outer optional shows that the coroutine got this far, the inner result that the job
    // failed.
    ASSERT_TRUE(panicked && !*panicked);
    EXPECT_EQ(panicked->error().debug(),
              "backup task panicked\n\nCaused by:\n    the snapshot job failed: boom");
    ASSERT_TRUE(snapshot && *snapshot) << snapshot->error().debug();
    EXPECT_EQ(testing::count_prompts(**snapshot), 3);
}

TEST(BackupPassesTest, RunsAtOnceThenAnIntervalAfterEachEndAndPrunes) {
    TempFolder dir;
    const auto interval = 250ms;
    // Counted from a run's start, the next would be due at 250 ms, before the 300 ms job ends;
    // counted from its end, it starts at 550 ms or later.
    const auto job_length = 300ms;  // longer than the interval: runs must still not overlap
    const BackupConfig config{dir / "prompts.db", dir / "backups", interval, 3};
    std::filesystem::create_directory(config.backup_dir);

    struct Run {
        Clock::time_point start, end;
        std::vector<std::string> found_at_start;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Run> runs;
    const auto job = [&](const BackupConfig& c) -> SnapshotResult {
        Run run{Clock::now(), {}, {}};
        const auto listed = list_snapshots(c);
        for (const auto& p : listed.value()) {
            run.found_at_start.push_back(p.filename().string());
        }
        std::this_thread::sleep_for(job_length);
        std::size_t n;
        {
            std::lock_guard lock(mutex);
            // Numbers the run from those already recorded, which gives distinct names only because
            // runs do not overlap. The name has room for one digit, so it stays well formed up to
            // run 9.
            n = runs.size() + 1;
        }
        const auto path = c.backup_dir / ("prompts_2025010" + std::to_string(n) + "_000000.sqlite");
        testing::write_bytes(path, "x");
        testing::write_bytes(sidecar_path(path), "{}");
        // Taken after the files are written but before the run is recorded, so the measured gap
        // starts no later than the job's return.
        run.end = Clock::now();
        std::lock_guard lock(mutex);
        runs.push_back(run);
        cv.notify_all();
        return path;
    };

    Runtime rt;
    asio::co_spawn(rt.io, run_backup_passes(rt.pool.get_executor(), config, job), asio::detached);
    rt.start();
    ASSERT_TRUE(wait_for(mutex, cv, [&] { return runs.size() >= 5; }));

    // Keeps a sixth run from growing the vector during the checks. Declared after `rt`, the lock
    // is released first; otherwise the destructor would join a pool thread still waiting for this
    // mutex.
    std::lock_guard lock(mutex);
    // That the first run starts at once is FirstSnapshotIsTakenAtOnce's, with an hour-long
    // interval; a bound on scheduling delay here would fail on a loaded machine.
    for (std::size_t k = 0; k + 1 < runs.size(); ++k) {
        EXPECT_GE(runs[k + 1].start - runs[k].end, interval) << k;
    }
    // Run 5 finds what pruning left of four snapshots with a limit of 3: numbers 2 to 4. The first
    // one's sidecar must have gone too.
    EXPECT_EQ(runs[4].found_at_start, (std::vector<std::string>{"prompts_20250102_000000.sqlite",
                                                                "prompts_20250103_000000.sqlite",
                                                                "prompts_20250104_000000.sqlite"}));
    EXPECT_FALSE(std::filesystem::exists(config.backup_dir / "prompts_20250101_000000.json"));
}

TEST(BackupSchedulerTest, FailedRunGivesOneErrorEventAndIsRetriedAnIntervalLater) {
    TempFolder dir;
    // A regular file as parent makes creating the folder fail on every run.
    testing::write_bytes(dir / "blocker", "a file where the folder should be");
    const BackupConfig config{dir / "prompts.db", dir / "blocker" / "backups", 300ms, 3};

    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<Clock::time_point, diag::Event>> events;
    diag::set_receiver(
        [&](const diag::Event& e) {
            std::lock_guard lock(mutex);
            events.emplace_back(Clock::now(), e);
            cv.notify_all();
        },
        diag::Level::Trace);
    {
        Runtime rt;
        run_backup_scheduler(rt.io, rt.pool, config);
        rt.start();
        const bool two = wait_for(mutex, cv, [&] { return events.size() >= 2; });
        rt.io.stop();
        // The receiver refers to locals of this test, so it is removed before the assertion below,
        // which may return early.
        diag::clear_receiver();
        ASSERT_TRUE(two);

        std::lock_guard lock(mutex);
        // Trace level lets every severity through, so one extra event of another kind would fail
        // here.
        for (const auto& [when, e] : events) {
            EXPECT_EQ(e.level, diag::Level::Error);
            EXPECT_EQ(e.target, "backup");
            EXPECT_EQ(e.message, "backup failed: create backup dir " + config.backup_dir.string() +
                                     "\n\nCaused by:\n    Not a directory (os error 20)");
        }
        EXPECT_GE(events[1].first - events[0].first, config.interval);
    }
}

TEST(BackupSchedulerTest, FirstSnapshotIsTakenAtOnce) {
    TempFolder dir;
    const BackupConfig config{dir / "prompts.db", dir / "backups", std::chrono::hours(1), 3};
    testing::make_library(config.db_path, {.rows = 10});

    Runtime rt;
    run_backup_scheduler(rt.io, rt.pool, config);
    rt.start();
    std::vector<std::filesystem::path> found;
    for (int i = 0; i < 400 && found.empty(); ++i) {  // at most 20 s, far below the hour
        std::this_thread::sleep_for(50ms);
        // A failed listing counts as empty, so polling goes on until a snapshot shows up.
        found = list_snapshots(config).value_or(std::vector<std::filesystem::path>{});
    }
    ASSERT_EQ(found.size(), 1u);
    // Read without further waiting, so this relies on the sidecar being in place by the time its
    // snapshot is listed.
    const auto m = parse_sidecar(testing::read_bytes(sidecar_path(found[0])));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->sha256, testing::reference_sha256(testing::read_bytes(found[0])));
    EXPECT_EQ(testing::count_prompts(found[0]), 10);
}

}  // namespace
}  // namespace qv::backup
