#pragma once
// The window-state store: for each window label, the saved size, position, maximized, visible,
// decorations and full-screen state, kept in one JSON file (`.window-state.json` in the data
// folder). The shell restores from it when it creates its windows and saves into it on request
// and when its event loop ends. Pure file work: the caller captures and applies the windows'
// state on its own thread.
//
// Threads: every method may be called from any thread and by several callers at once; saves are
// serialised, and each writes the whole record through a temporary file and a rename, so the file
// is always either the old record or the new one.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::shell {

// One window's state as the shell captured it just now.
struct WindowStateRecord {
    std::string label;
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false, visible = false, decorated = true, fullscreen = false;
};

// What the file holds for one window: only the kinds that were ever saved for it.
struct SavedWindowState {
    std::optional<int> width, height, x, y;
    std::optional<bool> maximized, visible, decorated, fullscreen;
    bool operator==(const SavedWindowState&) const = default;
};

struct WindowStateError {
    enum class Kind { Io, Json };
    Kind kind;
    std::string message;

    // The form log lines show, e.g. Io("cannot create /x/.window-state.json: Permission denied").
    std::string debug_form() const;
};

class WindowStateStore {
  public:
    static constexpr std::string_view kFileName = ".window-state.json";

    // The store of `data_dir`/.window-state.json. Reads nothing yet.
    explicit WindowStateStore(const std::filesystem::path& data_dir);

    const std::filesystem::path& file() const { return file_; }

    // Reads the file, replacing what the store holds. A missing file is an empty record. An
    // unreadable or malformed file is an error and leaves the record empty, so nothing is
    // restored and the next save writes a fresh file; an entry of the wrong shape is skipped.
    std::expected<void, WindowStateError> load();

    // The saved state of `label` (loading the file first if it was never loaded).
    std::optional<SavedWindowState> saved(std::string_view label);

    // Records the kinds in `flags` (StateFlags) of each of `windows` and writes the whole record,
    // creating the folder when needed; windows not listed keep what they had. A maximized or
    // full-screen window keeps its earlier size and position, so a restore brings back the normal
    // geometry under the maximized one. A failed write leaves the file as it was.
    std::expected<void, WindowStateError> save(std::uint32_t flags,
                                               std::span<const WindowStateRecord> windows);

  private:
    std::expected<void, WindowStateError> load_locked();
    std::expected<void, WindowStateError> write_locked();

    std::filesystem::path file_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::map<std::string, SavedWindowState, std::less<>> windows_;
};

}  // namespace qv::shell
