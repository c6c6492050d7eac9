/*
 * Runs blocking snapshot jobs on a thread pool and repeats them on a timer, with coroutines
 * carrying the results back. The endless loop sends each pass through run_snapshot_job, which
 * spawns the job on the pool and suspends until it ends. A job that throws and a job that returns
 * an error both come back as a failed result, so the loop reports them, and a failed pruning, in
 * one place. Each pass gets its own copy of the configuration and the job.
 */
#include "backup/scheduler.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <string>
#include <tuple>

#include "backup/prune.h"
#include "backup/snapshot.h"
#include "base/diag.h"

namespace qv::backup {
namespace {

// An exception pointer cannot be inspected directly, so the failure is thrown again and sorted by
// type. `failure` must not be null, which run_snapshot_job checks first.
std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return std::string("the snapshot job failed: ") + e.what();
    } catch (...) {
        return "the snapshot job failed with an unknown exception";
    }
}

// The job's body; its frame owns the configuration until the job ends.
asio::awaitable<SnapshotResult> call_job(BackupConfig config, SnapshotJob job) {
    co_return job(config);
}

// Fits create_snapshot to SnapshotJob, which passes the configuration alone: the default for
// `locked_limit` does not travel with a function pointer.
SnapshotResult take_snapshot(const BackupConfig& config) { return create_snapshot(config); }

}  // namespace

asio::awaitable<SnapshotResult> run_snapshot_job(asio::thread_pool::executor_type pool,
                                                 BackupConfig config, SnapshotJob job) {
    // Named steps rather than temporaries inside the co_await expression: g++ 12 mishandles
    // the lifetime of such temporaries.
    asio::awaitable<SnapshotResult> on_pool = call_job(std::move(config), std::move(job));
    std::tuple<std::exception_ptr, SnapshotResult> outcome = co_await asio::co_spawn(
        pool, std::move(on_pool), asio::experimental::as_tuple(asio::use_awaitable));
    // When the job threw, the result beside the exception is only a placeholder, so the exception
    // has to be looked at first.
    if (std::get<0>(outcome)) {
        co_return std::unexpected(BackupError::context(
            "backup task panicked", BackupError::own(failure_text(std::get<0>(outcome)))));
    }
    co_return std::move(std::get<1>(outcome));
}

asio::awaitable<SnapshotResult> create_snapshot_async(asio::thread_pool::executor_type pool,
                                                      BackupConfig config) {
    asio::awaitable<SnapshotResult> job =
        run_snapshot_job(pool, std::move(config), SnapshotJob(take_snapshot));
    co_return co_await std::move(job);
}

asio::awaitable<void> run_backup_passes(asio::thread_pool::executor_type pool, BackupConfig config,
                                        SnapshotJob job) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        // Copied, not moved: the pruning below and the later passes still need both.
        asio::awaitable<SnapshotResult> pass = run_snapshot_job(pool, config, job);
        SnapshotResult snapshot = co_await std::move(pass);
        BackupResult<void> outcome;
        if (snapshot) {
            outcome = prune_snapshots(config, *snapshot);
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
    asio::co_spawn(io, run_backup_passes(pool.get_executor(), std::move(config), take_snapshot),
                   asio::detached);
}

}  // namespace qv::backup
