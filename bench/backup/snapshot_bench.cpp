// A snapshot of a 100 MB library beside the sqlite3 shell's ".backup" of the same file, the two
// sides' runs interleaved and their medians compared. The snapshot also verifies the copy, hashes
// it and writes its sidecar; the shell only copies.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "backup/snapshot.h"
#include "bench/common/interleaved.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 68'000;
constexpr int kContentBytes = 1'000;

void exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

// A library shaped like the application's: WAL, a prompts table, about 100 MB.
class Library {
  public:
    Library() {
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
        for (int i = 0; i < kRows; ++i) {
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

Library& library() {
    static Library lib;
    return lib;
}

void BM_CreateSnapshot(benchmark::State& state) {
    const qv::backup::BackupConfig config{library().db_path, library().folder / "backups"};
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
                            static_cast<std::int64_t>(fs::file_size(library().db_path)));
}

// `sqlite3 SOURCE ".backup DEST"`, started without a shell.
void BM_Sqlite3ShellBackup(benchmark::State& state) {
    const fs::path dest = library().folder / "shell-copy.sqlite";
    const std::string command = ".backup " + dest.string();
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>("sqlite3"), const_cast<char*>(library().db_path.c_str()),
                        const_cast<char*>(command.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "sqlite3", nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start sqlite3");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("sqlite3 .backup failed");
            break;
        }
        state.PauseTiming();
        fs::remove(dest);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(library().db_path)));
}

BENCHMARK(BM_CreateSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Sqlite3ShellBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    library();  // built before the first timed run
    return qv::bench::run_interleaved(argc, argv, {{"BM_CreateSnapshot", "BM_Sqlite3ShellBackup"}});
}
