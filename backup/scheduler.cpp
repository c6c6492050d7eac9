#include "backup/scheduler.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <string>

#include "backup/prune.h"
#include "backup/snapshot.h"
#include "base/diag.h"

namespace qv::backup {
namespace {

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("the snapshot job failed: ") + e.what();
    } catch (...) {
        return "the snapshot job failed with an unknown exception";
    }
}

}  // namespace

asio::awaitable<SnapshotResult> run_snapshot_job(asio::thread_pool::executor_type pool,
                                                 BackupConfig config, SnapshotJob job) {
    auto [failure, result] = co_await asio::co_spawn(
        pool,
        [config = std::move(config), job = std::move(job)]() -> asio::awaitable<SnapshotResult> {
            co_return job(config);
        },
        asio::experimental::as_tuple(asio::use_awaitable));
    if (failure) {
        co_return std::unexpected(
            BackupError::context("backup task panicked", BackupError::own(failure_text(failure))));
    }
    co_return std::move(result);
}

asio::awaitable<SnapshotResult> create_snapshot_async(asio::thread_pool::executor_type pool,
                                                      BackupConfig config) {
    co_return co_await run_snapshot_job(pool, std::move(config), create_snapshot);
}

asio::awaitable<void> run_backup_passes(asio::thread_pool::executor_type pool, BackupConfig config,
                                        SnapshotJob job) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        auto snapshot = co_await run_snapshot_job(pool, config, job);
        BackupResult<void> outcome;
        if (snapshot) {
            outcome = prune_snapshots(config);
        } else {
            outcome = std::unexpected(std::move(snapshot.error()));
        }
        if (!outcome) diag::error("backup", "backup failed: {}", outcome.error().debug());
        // Measured from the end of the run, so runs never overlap.
        timer.expires_after(config.interval);
        co_await timer.async_wait(asio::use_awaitable);
    }
}

void run_backup_scheduler(asio::io_context& io, asio::thread_pool& pool, BackupConfig config) {
    asio::co_spawn(io, run_backup_passes(pool.get_executor(), std::move(config), create_snapshot),
                   asio::detached);
}

}  // namespace qv::backup
