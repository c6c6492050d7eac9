/*
 * Plays the App interface in memory: calls change a list of windows and leave records for a test
 * to read. The operations that can fail take the mutex and go through begin(), which logs the call
 * and looks up a scripted failure, before they touch any state. Events pass through deliver(), to
 * the listener first and then to the delivery list. Window handlers and the tray callback are
 * copied out under the mutex and run without it, while exit() and a restart() that succeeds end by
 * throwing ExitRequested.
 */
#include "shell/fake/fake_app.h"

#include <fmt/format.h>

#include <algorithm>

namespace qv::shell::fake {

FakeApp::FakeApp(std::vector<std::string> labels) {
    for (auto& label : labels) add_window(std::move(label));
}

void FakeApp::add_window(std::string label) {
    std::lock_guard lock(mutex_);
    // A repeated label is ignored: the window already there keeps its handle, flags and handlers.
    if (find(label)) return;
    Window window;
    window.label = std::move(label);
    // Handles count up from 0x1000 and are not reused: two windows get 0x1000 and 0x1001, and if
    // the second is removed and added again it gets 0x1002.
    window.handle = next_handle_++;
    windows_.push_back(std::move(window));
}

void FakeApp::remove_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const Window& w) { return w.label == label; });
}

void FakeApp::fail(std::string operation, std::string label, std::string error) {
    std::lock_guard lock(mutex_);
    // Scripting the same operation and label again replaces the earlier text. The label need not
    // belong to a window yet.
    failures_[{std::move(operation), std::move(label)}] = std::move(error);
}

void FakeApp::clear_failures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

void FakeApp::set_delivery_listener(std::function<void(const Delivery&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

// The handlers run on a copy of the list with the mutex free, so one of them may call show(),
// hide() or even on_window_event() without deadlock; a handler added that way first runs at the
// next event. An unknown label runs nothing and returns the event unchanged.
WindowEvent FakeApp::fire_window_event(std::string_view label, WindowEvent event) {
    std::vector<WindowEventHandler> handlers;
    {
        std::lock_guard lock(mutex_);
        if (const Window* window = find(label)) handlers = window->handlers;
    }
    for (auto& handler : handlers) handler(event);
    return event;
}

void FakeApp::click_tray_item(const std::string& id) {
    std::function<void(const std::string&)> callback;
    {
        std::lock_guard lock(mutex_);
        if (tray_) callback = tray_->on_menu_item;
    }
    // Called after the lock is released, since the callback may use this FakeApp and the mutex is
    // not recursive. Without a tray or a callback the click does nothing.
    if (callback) callback(id);
}

std::vector<Operation> FakeApp::operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

std::vector<Delivery> FakeApp::deliveries() const {
    std::lock_guard lock(mutex_);
    return deliveries_;
}

void FakeApp::clear_records() {
    std::lock_guard lock(mutex_);
    // Only the two logs are emptied; windows, handlers, the tray and scripted failures stay, so a
    // test can clear between steps.
    operations_.clear();
    deliveries_.clear();
}

// A look from the test's side: unlike is_visible(), it records no operation, ignores scripted
// failures and reads an unknown label as false.
bool FakeApp::visible(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const Window* window = find(label);
    return window && window->visible;
}

bool FakeApp::focused(std::string_view label) const {
    std::lock_guard lock(mutex_);
    const Window* window = find(label);
    return window && window->focused;
}

std::optional<TrayConfig> FakeApp::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

std::vector<std::string> FakeApp::window_labels() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> labels;
    for (const auto& window : windows_) labels.push_back(window.label);
    return labels;
}

bool FakeApp::has_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    return find(label) != nullptr;
}

std::expected<void, std::string> FakeApp::show(std::string_view label) {
    std::lock_guard lock(mutex_);
    // The call is recorded before the window is looked up, so one on an absent window still shows
    // in operations(), and a scripted failure wins over the not-found text.
    if (auto error = begin("show", label)) return std::unexpected(*error);
    Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    window->visible = true;
    return {};
}

std::expected<void, std::string> FakeApp::hide(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("hide", label)) return std::unexpected(*error);
    Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    window->visible = false;
    // A hidden window also loses the focus, and no other window gains it; show() does not give it
    // back.
    window->focused = false;
    return {};
}

std::expected<void, std::string> FakeApp::set_focus(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("set_focus", label)) return std::unexpected(*error);
    Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    // Clearing all the flags first keeps at most one window focused. This happens only after the
    // target is found, so a failed call leaves the focus where it was.
    for (auto& other : windows_) other.focused = false;
    window->focused = true;
    return {};
}

std::expected<bool, std::string> FakeApp::is_visible(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("is_visible", label)) return std::unexpected(*error);
    const Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    return window->visible;
}

std::expected<bool, std::string> FakeApp::is_focused(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("is_focused", label)) return std::unexpected(*error);
    const Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    return window->focused;
}

std::expected<NativeWindow, std::string> FakeApp::native_handle(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("native_handle", label)) return std::unexpected(*error);
    const Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    return window->handle;
}

void FakeApp::on_window_event(std::string_view label, WindowEventHandler handler) {
    std::lock_guard lock(mutex_);
    begin("on_window_event", label);
    if (Window* window = find(label)) window->handlers.push_back(std::move(handler));
}

std::expected<void, std::string> FakeApp::emit_to(std::string_view label, std::string_view event,
                                                  const Json& payload) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("emit_to", label, std::string(event), payload)) {
        return std::unexpected(*error);
    }
    const Window* window = find(label);
    if (!window) return std::unexpected(window_not_found_text(label));
    deliver(*window, event, payload);
    return {};
}

std::expected<void, std::string> FakeApp::emit_all(std::string_view event, const Json& payload) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("emit_all", "", std::string(event), payload)) {
        return std::unexpected(*error);
    }
    // One operation with an empty label is recorded, followed by one delivery per window in the
    // order they were added: with two windows, one Operation and two Deliveries.
    for (const auto& window : windows_) deliver(window, event, payload);
    return {};
}

void FakeApp::manage_state(std::type_index type, std::shared_ptr<void> state) {
    states_.put(type, std::move(state));
}

std::shared_ptr<void> FakeApp::find_state(std::type_index type) { return states_.find(type); }

std::expected<void, std::string> FakeApp::create_tray(TrayConfig config) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("create_tray", "")) return std::unexpected(*error);
    // A second call replaces the first configuration, while a scripted failure leaves the earlier
    // one in place.
    tray_ = std::move(config);
    return {};
}

std::expected<void, std::string> FakeApp::save_window_state(std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("save_window_state", "", std::to_string(flags))) {
        return std::unexpected(*error);
    }
    return {};
}

std::expected<void, std::string> FakeApp::open_url(std::string_view url) {
    std::lock_guard lock(mutex_);
    if (auto error = begin("open_url", "", std::string(url))) return std::unexpected(*error);
    return {};
}

std::expected<void, std::string> FakeApp::restart(const std::filesystem::path& executable) {
    {
        std::lock_guard lock(mutex_);
        // A scripted failure is the only way this returns to its caller; otherwise the throw below
        // ends the call.
        if (auto error = begin("restart", "", executable.string())) return std::unexpected(*error);
    }
    throw ExitRequested{0};
}

void FakeApp::exit(int code) {
    {
        std::lock_guard lock(mutex_);
        begin("exit", "", std::to_string(code));
    }
    throw ExitRequested{code};
}

std::optional<std::string> FakeApp::begin(std::string name, std::string_view label,
                                          std::string detail, Json payload) {
    // The lookup has to come before the push, which moves `name` away. Both parts of the key must
    // match exactly, so a failure set for "show" on one window leaves the others working.
    auto it = failures_.find({name, std::string(label)});
    operations_.push_back(Operation{.name = std::move(name),
                                    .label = std::string(label),
                                    .detail = std::move(detail),
                                    .payload = std::move(payload)});
    if (it == failures_.end()) return std::nullopt;
    // The text is copied and the entry stays, so the same call keeps failing until
    // clear_failures().
    return it->second;
}

// The pointer goes into windows_, where adding or removing a window can invalidate it, so it is
// used only while the caller holds mutex_.
FakeApp::Window* FakeApp::find(std::string_view label) {
    auto it = std::ranges::find(windows_, label, &Window::label);
    return it == windows_.end() ? nullptr : &*it;
}

const FakeApp::Window* FakeApp::find(std::string_view label) const {
    auto it = std::ranges::find(windows_, label, &Window::label);
    return it == windows_.end() ? nullptr : &*it;
}

void FakeApp::deliver(const Window& window, std::string_view event, const Json& payload) {
    Delivery delivery{window.label, std::string(event), payload};
    // The listener runs before the event is logged and before emit_to() or emit_all() returns. If
    // it throws, this delivery is not recorded, though the operation already is.
    if (listener_) listener_(delivery);
    deliveries_.push_back(std::move(delivery));
}

}  // namespace qv::shell::fake
