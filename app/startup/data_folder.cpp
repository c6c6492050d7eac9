/*
 * Reads the process's surroundings into a plain struct and derives paths from it. The choosing
 * functions consult only that struct, so the same input gives the same path, and they create no
 * folders.
 */
#include "app/startup/data_folder.h"

#include <cstdlib>
#include <system_error>

#include "base/unicode.h"

namespace qv::startup {
namespace {

// Folds a missing lookup function, an unset variable, an empty value and invalid UTF-8 into one
// "no value", so callers just move on to the next candidate.
std::optional<std::string> usable(const Surroundings& where, const char* name) {
    auto value = where.env ? where.env(name) : std::nullopt;
    if (!value || value->empty() || !is_utf8(*value)) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> executable_folder(const Surroundings& where) {
    // A bare file name has no parent; reporting nothing lets callers use their own fallback
    // instead of an empty path.
    if (!where.executable || !where.executable->has_parent_path()) return std::nullopt;
    return where.executable->parent_path();
}

}  // namespace

Surroundings this_process() {
    Surroundings where;
    where.env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) where.executable = exe;
    auto cwd = std::filesystem::current_path(error);
    if (!error) where.current_dir = cwd;
    return where;
}

std::filesystem::path choose_data_folder(const Surroundings& where) {
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME"}) {
        // The first usable variable wins: with only XDG_DATA_HOME=/data set, the result is
        // /data/quorvinel.
        if (auto base = usable(where, name)) return std::filesystem::path(*base) / "quorvinel";
    }
    if (auto home = usable(where, "HOME")) {
        return std::filesystem::path(*home) / ".local" / "share" / "quorvinel";
    }
    if (auto folder = executable_folder(where)) return *folder;
    if (where.current_dir) return *where.current_dir;
    return {};
}

std::filesystem::path old_database_path(const Surroundings& where) {
    if (auto folder = executable_folder(where)) return *folder / "prompts.db";
    return "prompts.db";
}

}  // namespace qv::startup
