#pragma once
// The tray icon with its menu (libayatana-appindicator, which falls back to a status icon and keeps
// working without a tray host). Main thread only.
#include <glib-object.h>

#include <expected>
#include <string>

#include "shell/shell.h"

namespace qv::shell::gtk {

// Builds the icon; `icon_dir` receives a temporary folder holding the icon image (the indicator
// takes images by file), `tray` the indicator, which lives until the process ends.
std::expected<void, std::string> build_tray(TrayConfig& config, std::string& icon_dir,
                                            GObject*& tray);
void remove_tray_files(const std::string& icon_dir);

}  // namespace qv::shell::gtk
