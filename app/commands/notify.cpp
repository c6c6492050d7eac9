/*
 * Emits the prompts-data-changed event to windows by label, checking first that the window exists
 * and turning a failed emit into a log line, so callers have no result to handle.
 */
#include "app/commands/notify.h"

#include "base/log.h"
#include "config/events.h"
#include "config/names.h"

namespace qv::commands {

void notify_data_changed(shell::App& app) {
    for (std::string_view label : {config::kPaletteWindow, config::kMainWindow}) {
        // A window that is not open is skipped without a log line, and the loop goes on to the
        // next label.
        if (!app.has_window(label)) continue;
        auto sent = app.emit_to(label, config::kPromptsDataChanged, nullptr);
        if (!sent) log::info("Failed to emit prompts-data-changed to {}: {}", label, sent.error());
    }
}

void notify_palette_data_changed(shell::App& app, std::string_view announcement) {
    if (!app.has_window(config::kPaletteWindow)) {
        log::line("⚠️ Palette window not found, cannot emit prompts-data-changed event");
        return;
    }
    // Reached only once the window is known to exist, so no announcement is printed for an event
    // that is not sent.
    log::line(announcement);
    auto sent = app.emit_to(config::kPaletteWindow, config::kPromptsDataChanged, nullptr);
    if (sent) {
        log::line("✅ Successfully emitted prompts-data-changed event to palette");
    } else {
        log::info("❌ Failed to emit prompts-data-changed event to palette: {}", sent.error());
    }
}

}  // namespace qv::commands
