#pragma once
// The window-state file: per window label, the saved size, position, maximized, visible,
// decorations and full-screen state, as one JSON object. A save writes only the kinds it is asked
// for and keeps what the file already holds for the others.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::shell::gtk {

struct WindowStateRecord {
    std::string label;
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false, visible = false, decorated = true, fullscreen = false;
};

// The file's object; null when it is missing or unreadable (then nothing is restored).
Json read_window_state(const std::filesystem::path& file);

// Merges `records` (the kinds in `flags`, see StateFlags) into the file, creating its folder.
// Written through a temporary file and a rename, so a failed save leaves the old file whole.
std::expected<void, std::string> write_window_state(const std::filesystem::path& file,
                                                    const std::vector<WindowStateRecord>& records,
                                                    std::uint32_t flags);

}  // namespace qv::shell::gtk
