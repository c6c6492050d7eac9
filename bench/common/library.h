#pragma once
// The library the benchmarks read: one fixed set of prompts, tags and categories in a library file
// of a temporary folder, so that every benchmark measures the same rows.
#include <filesystem>

#include "app/db/database.h"

namespace qv::bench {

inline constexpr int kLibraryPrompts = 10'000;

// Writes `prompts` prompts into an empty library in one transaction: "Prompt number <i>"
// with 400 bytes of content, one of ten categories, every seventh a favourite, each updated 61 s
// after the one before and linked to three of fifty tags. Aborts on any failure: a benchmark of a
// half-filled library would mislead.
void fill_library(qv::db::Database& db, int prompts = kLibraryPrompts);

// A fresh folder under the system's temporary folder, removed with everything in it.
struct LibraryFolder {
    LibraryFolder();
    ~LibraryFolder();
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    std::filesystem::path dir;
    std::filesystem::path file;  // dir / "prompts.db", left for the benchmark to create
};

}  // namespace qv::bench
