#pragma once
// The backup task: a snapshot at once, then one `interval` after the end of each run, each
// successful one followed by pruning. It runs on the application's asio io_context (its timer and
// the short pruning) and hands every snapshot to a pool for blocking work, so no io_context
// thread ever waits on file or database work. It takes no lock of the application and reports
// failures only as diagnostic events under "backup".
#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <filesystem>
#include <functional>

#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::backup {

using SnapshotResult = BackupResult<std::filesystem::path>;
using SnapshotJob = std::function<SnapshotResult(const BackupConfig&)>;

// Runs `job(config)` as one job on `pool` and resumes the awaiting coroutine on its own executor
// with the job's result. A job that throws gives "backup task panicked" over the failure's text.
asio::awaitable<SnapshotResult> run_snapshot_job(asio::thread_pool::executor_type pool,
                                                 BackupConfig config, SnapshotJob job);

// create_snapshot as one job on `pool`.
asio::awaitable<SnapshotResult> create_snapshot_async(asio::thread_pool::executor_type pool,
                                                      BackupConfig config);

// The task's endless loop with `job` in place of create_snapshot; never completes. A failed run
// gives one error event "backup failed: " + the error's debug form, and no pruning.
asio::awaitable<void> run_backup_passes(asio::thread_pool::executor_type pool, BackupConfig config,
                                        SnapshotJob job);

// Starts the backup task as a detached coroutine on `io` and returns at once. `io` and `pool`
// must outlive it; nothing stops it but the end of the io_context.
void run_backup_scheduler(asio::io_context& io, asio::thread_pool& pool, BackupConfig config);

}  // namespace qv::backup
