#pragma once
// The tray icon with its menu (libayatana-appindicator, which falls back to a status icon and keeps
// working without a tray host). Main thread only.
#include <glib-object.h>

#include <expected>
#include <filesystem>
#include <string>

#include "shell/shell.h"

namespace qv::shell::gtk {

// The folder of the icon image (the indicator takes images by file): "quorvinel-tray" in the
// user's runtime folder (XDG_RUNTIME_DIR, emptied at logout), else in `data_dir`. One name for
// every run, so a run that never reached its clean-up leaves nothing that piles up; it is not
// removed on quit, since another copy of the program (on another data folder) may show it.
std::filesystem::path tray_icon_folder(const std::filesystem::path& data_dir);

// Builds the icon, writing its image into `icon_dir` afresh (what an earlier run left there is
// removed first); `tray` receives the indicator, which lives until the process ends. An indicator
// that has not registered with a tray host on the bus a few seconds later is replaced in `tray`
// by a new one, so `tray` must stay where it is for the life of the process.
std::expected<void, std::string> build_tray(TrayConfig& config,
                                            const std::filesystem::path& icon_dir, GObject*& tray);

}  // namespace qv::shell::gtk
