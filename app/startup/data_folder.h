#pragma once
// Where the program keeps its files: `quorvinel` under LOCALAPPDATA, else under APPDATA, else
// under XDG_DATA_HOME (default ~/.local/share); else the executable's own folder, else the current
// folder, else the empty relative path. A variable counts only when it is set, non-empty and valid
// UTF-8: on purpose an empty LOCALAPPDATA counts as unset, since the empty path would put the
// library in whatever the current folder happens to be.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace qv::startup {

struct Surroundings {
    std::function<std::optional<std::string>(const char* name)> env;
    std::optional<std::filesystem::path> executable;  // the executable's path, when known
    std::optional<std::filesystem::path> current_dir;
};

// The real environment, /proc/self/exe and the current folder.
Surroundings this_process();

std::filesystem::path choose_data_folder(const Surroundings& where);

// The executable's folder joined with `prompts.db`, or just `prompts.db` when it is unknown.
std::filesystem::path old_database_path(const Surroundings& where);

}  // namespace qv::startup
