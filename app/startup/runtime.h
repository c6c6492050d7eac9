#pragma once
// The asynchronous runtime beside the event loop: a few worker threads on one io_context (the
// background commands, the backup task, debounced saves, delayed hides) and a pool for blocking
// work (each snapshot). Started once and never stopped: the process ends with it running.
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <thread>
#include <vector>

namespace qv::startup {

struct Runtime {
    asio::io_context io;
    asio::thread_pool blocking{2};
    asio::executor_work_guard<asio::io_context::executor_type> keep_running{io.get_executor()};
    std::vector<std::thread> workers;
};

// Starts `workers` threads running `io`. The runtime is never destroyed.
Runtime& start_runtime(unsigned workers = 2);

}  // namespace qv::startup
