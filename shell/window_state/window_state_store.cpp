/*
 * Keeps the saved state of each window in memory under its label and mirrors it in a JSON file.
 * load, saved and save take mutex_ and then call load_locked or write_locked, which rely on it
 * being held. Whichever of the three comes first reads the file; save then merges the captured
 * windows into windows_ through record and writes out the whole map. A kind that was never saved
 * is an absent key in the file and an empty optional in memory.
 */
#include "shell/window_state/window_state_store.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "base/debug_text.h"
#include "base/json.h"
#include "base/whole_file.h"
#include "shell/shell.h"

namespace qv::shell {
namespace {

WindowStateError io_error(std::string what, const std::filesystem::path& path, int error) {
    return {.kind = WindowStateError::Kind::Io,
            .message = fmt::format("{} {}: {}", what, path.string(), std::strerror(error))};
}

// A missing key, another type or a number outside the range of int gives nullopt, so 800.0 and
// 4294967296 both count as not saved.
std::optional<int> read_int(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
    // Unsigned values are compared as unsigned, since one above the int64 range, such as
    // 9223372036854775808, would turn negative if read as int64.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(INT_MAX)) return std::nullopt;
        return static_cast<int>(value);
    }
    const auto value = it->get<std::int64_t>();
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

std::optional<bool> read_bool(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

SavedWindowState read_entry(const Json& entry) {
    SavedWindowState state;
    state.width = read_int(entry, "width");
    state.height = read_int(entry, "height");
    state.x = read_int(entry, "x");
    state.y = read_int(entry, "y");
    // Size and position are only ever written in pairs; half of one restores nothing.
    if (!state.width || !state.height) state.width = state.height = std::nullopt;
    if (!state.x || !state.y) state.x = state.y = std::nullopt;
    state.maximized = read_bool(entry, "maximized");
    state.visible = read_bool(entry, "visible");
    state.decorated = read_bool(entry, "decorated");
    state.fullscreen = read_bool(entry, "fullscreen");
    return state;
}

Json entry_json(const SavedWindowState& state) {
    Json entry = Json::object();
    // An empty optional writes no key, so reading the entry back gives an empty optional again.
    auto put = [&](const char* key, const auto& value) {
        if (value) entry[key] = *value;
    };
    put("width", state.width);
    put("height", state.height);
    put("x", state.x);
    put("y", state.y);
    put("maximized", state.maximized);
    put("visible", state.visible);
    put("decorated", state.decorated);
    put("fullscreen", state.fullscreen);
    return entry;
}

// Merges one captured window into its saved state, touching only the kinds named in flags. With
// 800x600 saved, a window captured maximized at 1920x1080 keeps 800x600; with no size saved yet,
// 1920x1080 is recorded because nothing better is known.
void record(SavedWindowState& saved, std::uint32_t flags, const WindowStateRecord& window) {
    const bool normal_geometry = !window.maximized && !window.fullscreen;
    // Testing width alone is enough, as width and height are set together here and read_entry
    // drops half a pair; the same holds for x and y.
    if ((flags & kStateSize) && (normal_geometry || !saved.width)) {
        saved.width = window.width;
        saved.height = window.height;
    }
    if ((flags & kStatePosition) && (normal_geometry || !saved.x)) {
        saved.x = window.x;
        saved.y = window.y;
    }
    if (flags & kStateMaximized) saved.maximized = window.maximized;
    if (flags & kStateVisible) saved.visible = window.visible;
    if (flags & kStateDecorations) saved.decorated = window.decorated;
    if (flags & kStateFullscreen) saved.fullscreen = window.fullscreen;
}

// The failure of the durable replace of `file` through `temporary`, worded by its step.
WindowStateError replace_error(const FileError& error, const std::filesystem::path& file,
                               const std::filesystem::path& temporary) {
    // A rename failure names the target file; the other steps concern the temporary one, so the
    // message names that.
    switch (error.step) {
        case FileError::Step::Open:
            return io_error("cannot create", temporary, error.error_number);
        case FileError::Step::Rename:
            return io_error("cannot replace", file, error.error_number);
        default:
            return io_error("cannot write", temporary, error.error_number);
    }
}

}  // namespace

std::string WindowStateError::debug_form() const {
    const char* name = kind == Kind::Io ? "Io" : "Json";
    return fmt::format("{}({})", name, debug_quote(message));
}

WindowStateStore::WindowStateStore(const std::filesystem::path& data_dir)
    : file_(data_dir / kFileName) {}

std::expected<void, WindowStateError> WindowStateStore::load() {
    std::lock_guard lock(mutex_);
    return load_locked();
}

std::optional<SavedWindowState> WindowStateStore::saved(std::string_view label) {
    std::lock_guard lock(mutex_);
    // A failed load leaves windows_ empty, so the caller then gets nullopt rather than the error.
    if (!loaded_) (void)load_locked();
    const auto it = windows_.find(label);
    if (it == windows_.end()) return std::nullopt;
    return it->second;
}

std::expected<void, WindowStateError> WindowStateStore::save(
    std::uint32_t flags, std::span<const WindowStateRecord> windows) {
    std::lock_guard lock(mutex_);
    if (!loaded_) (void)load_locked();  // a damaged file is replaced, not kept
    // operator[] adds an entry for a label not seen before. A label listed twice is recorded
    // twice, in order, into the same entry.
    for (const auto& window : windows) record(windows_[window.label], flags, window);
    // windows_ keeps the new values even if the write fails, so a later save writes them too.
    return write_locked();
}

std::expected<void, WindowStateError> WindowStateStore::load_locked() {
    // Set before reading, so that saved and save do not retry a failed read; only load reads the
    // file again. Clearing the map here makes each error return below leave the record empty.
    loaded_ = true;
    windows_.clear();
    // Read without waiting: a named pipe (or anything else that is not a regular file) under the
    // name would hold the start until some program wrote into it.
    auto text = read_file(file_);
    if (!text) {
        if (text.error().step == FileError::Step::NotRegular) {
            const auto kind = irregular_entry(file_, /*follow_links=*/true);
            return std::unexpected(WindowStateError{
                .kind = WindowStateError::Kind::Io,
                .message = fmt::format("cannot read {}: it is {}, not a regular file",
                                       file_.string(), kind.value_or("no regular file"))});
        }
        // No file yet, as on a first start, is a successful load of nothing.
        if (text.error().error_number == ENOENT) return {};
        return std::unexpected(io_error("cannot read", file_, text.error().error_number));
    }
    Json all;
    try {
        all = Json::parse(*text);
    } catch (const Json::exception& failure) {
        return std::unexpected(
            WindowStateError{.kind = WindowStateError::Kind::Json,
                             .message = fmt::format("{}: {}", file_.string(), failure.what())});
    }
    if (!all.is_object()) {
        return std::unexpected(
            WindowStateError{.kind = WindowStateError::Kind::Json,
                             .message = fmt::format("{}: not an object", file_.string())});
    }
    // An entry that is not an object never enters windows_, so the next save drops it from the
    // file as well.
    for (const auto& [label, entry] : all.items()) {
        if (entry.is_object()) windows_[label] = read_entry(entry);
    }
    return {};
}

std::expected<void, WindowStateError> WindowStateStore::write_locked() {
    std::string text;
    // The whole text is built before the disk is touched, so a Json exception leaves both folder
    // and file alone.
    try {
        Json all = Json::object();
        for (const auto& [label, state] : windows_) all[label] = entry_json(state);
        text = to_indented_json(all);
    } catch (const Json::exception& failure) {
        return std::unexpected(
            WindowStateError{.kind = WindowStateError::Kind::Json, .message = failure.what()});
    }
    std::error_code error;
    // With an empty data_dir, file_ is a bare name and there is no folder to create.
    if (file_.has_parent_path()) {
        std::filesystem::create_directories(file_.parent_path(), error);
        if (error) {
            return std::unexpected(WindowStateError{
                .kind = WindowStateError::Kind::Io,
                .message = fmt::format("cannot create folder {}: {}", file_.parent_path().string(),
                                       error.message())});
        }
    }
    // The temporary file sits in the same folder, so the rename stays within one file system. The
    // process id keeps two processes from writing the same one: process 4242 uses
    // .window-state.json.4242.tmp.
    auto temporary = file_;
    temporary += fmt::format(".{}.tmp", ::getpid());
    if (auto replaced = replace_file_durably(file_, temporary, text); !replaced) {
        return std::unexpected(replace_error(replaced.error(), file_, temporary));
    }
    return {};
}

}  // namespace qv::shell
