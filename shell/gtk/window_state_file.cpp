/*
 * Reads and updates one JSON object keyed by window label. A save starts from the same reader a
 * restore uses, overlays the flagged fields of each record and writes the whole object back.
 * Labels without a record therefore keep their entries, and a missing or malformed file counts as
 * an empty object.
 */
#include "shell/gtk/window_state_file.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "shell/shell.h"

namespace qv::shell::gtk {

Json read_window_state(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nullptr;
    // With exceptions off, malformed text gives a discarded value, which is no object and so
    // becomes null below.
    Json value = Json::parse(in, nullptr, false);
    return value.is_object() ? value : Json(nullptr);
}

std::expected<void, std::string> write_window_state(const std::filesystem::path& file,
                                                    const std::vector<WindowStateRecord>& records,
                                                    std::uint32_t flags) {
    Json all = read_window_state(file);
    if (!all.is_object()) all = Json::object();
    for (const auto& record : records) {
        Json& entry = all[record.label];
        if (!entry.is_object()) entry = Json::object();
        // Flags 3 (size 1 + position 2) update width, height, x and y and leave a stored
        // "maximized" alone.
        if (flags & kStateSize) {
            entry["width"] = record.width;
            entry["height"] = record.height;
        }
        if (flags & kStatePosition) {
            entry["x"] = record.x;
            entry["y"] = record.y;
        }
        if (flags & kStateMaximized) entry["maximized"] = record.maximized;
        if (flags & kStateVisible) entry["visible"] = record.visible;
        if (flags & kStateDecorations) entry["decorated"] = record.decorated;
        if (flags & kStateFullscreen) entry["fullscreen"] = record.fullscreen;
    }
    std::error_code error;
    // A failure here surfaces below, when the temporary file cannot be opened and the flush check
    // fails.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), error);
    auto temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << to_indented_json(all);
        if (!out.flush()) {
            return std::unexpected(fmt::format("cannot write {}", temporary.string()));
        }
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        // Copied first, because the remove below reuses `error`.
        std::string reason = error.message();
        std::filesystem::remove(temporary, error);
        return std::unexpected(fmt::format("cannot replace {}: {}", file.string(), reason));
    }
    return {};
}

}  // namespace qv::shell::gtk
