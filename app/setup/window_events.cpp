/*
 * Turns window events into delayed state saves and into hides. Geometry events each start a timer
 * tagged with a number, and when it fires only the timer with the newest number writes. Close
 * requests of both windows go through one shared routine that differs only in label and log texts.
 */
#include "app/setup/window_events.h"

#include <asio/steady_timer.hpp>

#include "base/debug_text.h"
#include "base/log.h"
#include "config/names.h"

namespace qv::setup {

std::shared_ptr<WindowStateDebounce> WindowStateDebounce::create(shell::App& app,
                                                                 asio::any_io_executor executor) {
    // The constructor is private, so make_shared cannot reach it; shared ownership is needed from
    // the start because shared_from_this is used later.
    return std::shared_ptr<WindowStateDebounce>(new WindowStateDebounce(app, std::move(executor)));
}

WindowStateDebounce::WindowStateDebounce(shell::App& app, asio::any_io_executor executor)
    : app_(app), executor_(std::move(executor)) {}

void WindowStateDebounce::handle_window_geometry_event(const shell::WindowEvent& event) {
    if (event.kind != shell::WindowEventKind::Moved &&
        event.kind != shell::WindowEventKind::Resized) {
        return;
    }
    // fetch_add returns the old value, so adding one gives this event's own number: the first
    // event gets 1, the next 2.
    const std::uint64_t generation = window_state_generation_.fetch_add(1) + 1;
    auto timer = std::make_shared<asio::steady_timer>(executor_, kWindowStateQuiet);
    // The handler keeps both the debounce and its timer alive until the wait ends; earlier timers
    // are not cancelled, they just find themselves outdated.
    timer->async_wait([self = shared_from_this(), timer, generation](const std::error_code& error) {
        if (!error) self->save_window_state_debounced(generation);
    });
}

void WindowStateDebounce::save_window_state_debounced(std::uint64_t generation) {
    // With events at 0 and 200 ms, the timer firing at 500 holds 1, sees 2 and returns; the one
    // firing at 700 matches and saves.
    if (window_state_generation_.load() != generation) return;  // a later event will save
    if (auto saved = app_.save_window_state(shell::kStateSize | shell::kStatePosition)) {
        log::info("Saved window state (size/position)");
    } else {
        log::info("Failed to save window state: {}", saved.error());
    }
}

namespace {

struct CloseTexts {
    std::string_view label;
    const char* requested;
    const char* hidden;
    const char* failed;
};

void hide_on_close(shell::App& app, shell::WindowEvent& event, const CloseTexts& texts) {
    if (event.kind != shell::WindowEventKind::CloseRequested) return;
    log::line(texts.requested);
    // Set before the hide is tried, so the window is kept even when hiding fails.
    event.prevent_close = true;
    if (auto hidden = app.hide(texts.label)) {
        log::line(texts.hidden);
    } else {
        log::line(texts.failed + debug_quote(hidden.error()));
    }
}

}  // namespace

void handle_main_window_close(shell::App& app, shell::WindowEvent& event) {
    hide_on_close(
        app, event,
        {config::kMainWindow, "Main window close requested; hiding to tray instead of quitting.",
         "Main window hidden on close request", "Failed to hide main window on close request: "});
}

void handle_palette_close(shell::App& app, shell::WindowEvent& event) {
    hide_on_close(app, event,
                  {config::kPaletteWindow, "Palette close requested; hiding instead of closing.",
                   "Palette hidden on close request", "Failed to hide palette on close request: "});
}

}  // namespace qv::setup
