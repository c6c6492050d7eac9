// A snapshot of a 100 MB and of a 500 MB library beside a plain copy of the same file made durable
// (`cp SOURCE DEST` and `sync DEST`) and beside the sqlite3 shell's ".backup", the sides' runs
// interleaved and their medians compared. The snapshot also verifies the copy, hashes it and writes
// its sidecar; the others only copy. Three more show what any snapshot costs at least, whatever it
// overlaps: the pauses of a copy 256 pages a step with 1 ms between steps, that copy itself, and
// the copy followed by the engine's check of it. The check cannot run beside the copy: it walks
// each tree from its greatest key down, and in a library grown by adding rows those pages lie at
// the end of the file, which the copy, going from the first page on, writes last.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/snapshot.h"
#include "backup/verify.h"
#include "base/sqlite/online_copy.h"
#include "base/sqlite/write_combining_vfs.h"
#include "bench/common/interleaved.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRowsPer100MB = 68'000;
constexpr int kContentBytes = 1'000;

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A library shaped like the application's: WAL, a prompts table, `rows` rows (68,000 a 100 MB).
class Library {
  public:
    explicit Library(int rows) {
        std::string pattern = (fs::temp_directory_path() / "qv-backup-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder = pattern;
        db_path = folder / "prompts.db";
        sqlite3* db = nullptr;
        sqlite3_open(db_path.c_str(), &db);
        exec(db, "PRAGMA journal_mode=WAL");
        exec(db,
             "CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT "
             "NULL, category TEXT, favorite INTEGER NOT NULL DEFAULT 0, usage_count INTEGER NOT "
             "NULL DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL)");
        exec(db, "CREATE INDEX idx_prompts_updated_at ON prompts(updated_at)");
        exec(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO prompts VALUES (?1, ?2, ?3, NULL, 0, 0, ?4, ?4)", -1,
                           &insert, nullptr);
        std::string content(kContentBytes, ' ');
        for (int i = 0; i < rows; ++i) {
            for (int k = 0; k < kContentBytes; ++k) {
                content[k] = static_cast<char>('a' + (i * 7 + k) % 26);
            }
            const std::string id = fmt::format("{:08x}-0000-4000-8000-000000000000", i);
            const std::string title = fmt::format("Prompt {}", i);
            const std::string time = fmt::format("2025-01-01T00:00:{:02}.000+00:00", i % 60);
            sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, time.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        exec(db, "COMMIT");
        exec(db, "PRAGMA user_version=2");
        exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
        sqlite3_close(db);
        std::printf("library: %s, %.1f MB\n", db_path.c_str(), fs::file_size(db_path) / 1e6);
    }
    ~Library() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    fs::path folder;
    fs::path db_path;
};

Library& library(int megabytes) {
    static Library small(kRowsPer100MB);
    static Library large(5 * kRowsPer100MB);
    return megabytes == 100 ? small : large;
}

// Runs `argv` without a shell and waits; false when it could not start or did not exit with 0.
bool run(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void snapshot(benchmark::State& state, int megabytes) {
    const Library& lib = library(megabytes);
    const qv::backup::BackupConfig config{lib.db_path, lib.folder / "backups"};
    for (auto _ : state) {
        auto snapshot = qv::backup::create_snapshot(config);
        if (!snapshot) {
            state.SkipWithError(snapshot.error().debug().c_str());
            break;
        }
        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(config.backup_dir, ec);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(lib.db_path)));
}

// `cp SOURCE DEST` then `sync DEST`: the plain copy, made as durable as the snapshot.
void copy_and_sync(benchmark::State& state, int megabytes) {
    const Library& lib = library(megabytes);
    const fs::path dest = lib.folder / "plain-copy.sqlite";
    for (auto _ : state) {
        if (!run({"cp", lib.db_path.string(), dest.string()}) || !run({"sync", dest.string()})) {
            state.SkipWithError("cp or sync failed");
            break;
        }
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(lib.db_path)));
}

// `sqlite3 SOURCE ".backup DEST"`.
void shell_backup(benchmark::State& state, int megabytes) {
    const Library& lib = library(megabytes);
    const fs::path dest = lib.folder / "shell-copy.sqlite";
    for (auto _ : state) {
        if (!run({"sqlite3", lib.db_path.string(), ".backup " + dest.string()})) {
            state.SkipWithError("sqlite3 .backup failed");
            break;
        }
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(lib.db_path)));
}

sqlite3* open_through_layer(const fs::path& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        qv::sqlite::write_combining_vfs()) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.string());
    }
    return db;
}

// The engine's online copy of `from` into `to` with nothing else: the snapshot's steps and pauses
// into a file without journal or syncs, written through the same layer as a snapshot's copy.
bool step_copy(const fs::path& from, const fs::path& to) {
    sqlite3* source = open_through_layer(from);
    sqlite3* target = open_through_layer(to);
    exec(source, "PRAGMA cache_size=16");
    exec(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=16");
    const int fd = ::open(to.c_str(), O_RDWR | O_CLOEXEC);
    const bool copied = fd >= 0 && qv::sqlite::write_through(target, fd) &&
                        qv::sqlite::copy_database(source, target).has_value();
    sqlite3_close(target);
    sqlite3_close(source);
    if (fd >= 0) ::close(fd);
    return copied;
}

void steps_and_pauses(benchmark::State& state, int megabytes, bool then_check) {
    const Library& lib = library(megabytes);
    const fs::path dest = lib.folder / "stepped-copy.sqlite";
    for (auto _ : state) {
        if (!step_copy(lib.db_path, dest) ||
            (then_check &&
             !qv::backup::verify_database(dest, qv::backup::Reading::mapped).has_value())) {
            state.SkipWithError("the copy or its check failed");
            break;
        }
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
}

// Only the pauses a copy of the library makes between its steps of 256 pages, as punctual as the
// copy's own: the least any snapshot under that rule takes.
void pauses(benchmark::State& state, int megabytes) {
    const Library& lib = library(megabytes);
    sqlite3* db = nullptr;
    sqlite3_open_v2(lib.db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &count, nullptr);
    const auto pages = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
    sqlite3_finalize(count);
    sqlite3_close(db);
    const auto steps = (pages + 255) / 256;
    const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    ::prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    for (auto _ : state) {
        for (std::int64_t i = 1; i < steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ::prctl(PR_SET_TIMERSLACK, slack, 0, 0, 0);
}

void steps_pauses(benchmark::State& state, int megabytes) {
    steps_and_pauses(state, megabytes, false);
}
void steps_pauses_check(benchmark::State& state, int megabytes) {
    steps_and_pauses(state, megabytes, true);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<qv::bench::Comparison> comparisons;
    for (int megabytes : {100, 500}) {
        library(megabytes);  // built before the first timed run
        const std::string size = std::to_string(megabytes) + "MB";
        const std::string ours = "BM_CreateSnapshot/" + size;
        const std::string plain = "BM_CopyAndSync/" + size;
        const std::string shell = "BM_Sqlite3ShellBackup/" + size;
        const std::string paused = "BM_PausesOnly/" + size;
        const std::string stepped = "BM_StepsAndPauses/" + size;
        const std::string checked = "BM_StepsPausesAndCheck/" + size;
        for (auto [name, body] :
             {std::pair{ours, &snapshot}, std::pair{plain, &copy_and_sync},
              std::pair{shell, &shell_backup}, std::pair{paused, &pauses},
              std::pair{stepped, &steps_pauses}, std::pair{checked, &steps_pauses_check}}) {
            benchmark::RegisterBenchmark(name.c_str(), body, megabytes)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(megabytes == 100 ? 5 : 2);
        }
        comparisons.push_back({ours, plain});
        comparisons.push_back({ours, shell});
        for (const auto& floor : {paused, stepped, checked}) comparisons.push_back({floor, plain});
        comparisons.push_back({ours, checked});
    }
    std::printf("load average: ");
    std::fflush(stdout);
    run({"cut", "-d ", "-f1-3", "/proc/loadavg"});
    return qv::bench::run_interleaved(argc, argv, comparisons);
}
