#pragma once
// An in-memory desktop shell for tests and the headless runner. It holds a scripted set of windows
// (labels only), records every window operation and every event in the order they happen, and can
// be told to fail any operation on any window with a given text. Events are delivered at once to
// a listener (when one is set) and recorded as deliveries: one per page that receives the event.
//
// Threads: every method may be called from any thread; one mutex serialises them. The delivery
// listener runs while that mutex is held, so it must not call back into the FakeApp.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/names.h"
#include "shell/shell.h"
#include "shell/state_registry.h"

namespace qv::shell::fake {

// One call of the App interface. `label` is the window it names (empty when none); `detail` is the
// event name of an emit, the address of open_url, the flags of save_window_state or the code of
// exit, the executable of restart; `payload` is the payload of an emit (null otherwise).
struct Operation {
    std::string name;
    std::string label;
    std::string detail;
    Json payload;
    bool operator==(const Operation&) const = default;
};

// One event as one page received it.
struct Delivery {
    std::string label;
    std::string event;
    Json payload;
    bool operator==(const Delivery&) const = default;
};

// Thrown by FakeApp::exit, which must not return; the runner or the test catches it.
struct ExitRequested {
    int code;
};

class FakeApp : public App {
  public:
    explicit FakeApp(std::vector<std::string> labels = {std::string(config::kMainWindow),
                                                        std::string(config::kPaletteWindow)});

    // Scripting.
    void add_window(std::string label);
    void remove_window(std::string_view label);
    // Every later call of `operation` (an Operation name) on window `label` ("" for emit_all,
    // create_tray, save_window_state, open_url, restart) fails with `error` until cleared.
    void fail(std::string operation, std::string label, std::string error);
    void clear_failures();
    void set_delivery_listener(std::function<void(const Delivery&)> listener);
    // Runs the window's event handlers in the order they were added; returns the event as they
    // left it (prevent_close). Runs on the caller's thread.
    WindowEvent fire_window_event(std::string_view label, WindowEvent event);
    // Runs the tray's menu callback as a click on item `id` would.
    void click_tray_item(const std::string& id);

    // Records.
    std::vector<Operation> operations() const;
    std::vector<Delivery> deliveries() const;
    void clear_records();
    bool visible(std::string_view label) const;
    bool focused(std::string_view label) const;
    std::optional<TrayConfig> tray() const;

    // App.
    std::vector<std::string> window_labels() override;
    bool has_window(std::string_view label) override;
    std::expected<void, std::string> show(std::string_view label) override;
    std::expected<void, std::string> hide(std::string_view label) override;
    std::expected<void, std::string> set_focus(std::string_view label) override;
    std::expected<bool, std::string> is_visible(std::string_view label) override;
    std::expected<bool, std::string> is_focused(std::string_view label) override;
    std::expected<NativeWindow, std::string> native_handle(std::string_view label) override;
    void on_window_event(std::string_view label, WindowEventHandler handler) override;
    std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                             const Json& payload) override;
    std::expected<void, std::string> emit_all(std::string_view event, const Json& payload) override;
    void manage_state(std::type_index type, std::shared_ptr<void> state) override;
    std::shared_ptr<void> find_state(std::type_index type) override;
    std::expected<void, std::string> create_tray(TrayConfig config) override;
    std::expected<void, std::string> save_window_state(std::uint32_t flags) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    // Records the restart, then ends like exit(0) (throws ExitRequested{0}); fails as scripted.
    std::expected<void, std::string> restart(const std::filesystem::path& executable) override;
    [[noreturn]] void exit(int code) override;

  private:
    struct Window {
        std::string label;
        bool visible = false;
        bool focused = false;
        NativeWindow handle = 0;
        std::vector<WindowEventHandler> handlers;
    };

    // Record the operation and return the scripted failure, if any. Caller holds mutex_.
    std::optional<std::string> begin(std::string name, std::string_view label,
                                     std::string detail = {}, Json payload = nullptr);
    Window* find(std::string_view label);
    const Window* find(std::string_view label) const;
    void deliver(const Window& window, std::string_view event, const Json& payload);

    mutable std::mutex mutex_;
    std::vector<Window> windows_;
    NativeWindow next_handle_ = 0x1000;
    std::map<std::pair<std::string, std::string>, std::string> failures_;
    std::function<void(const Delivery&)> listener_;
    std::vector<Operation> operations_;
    std::vector<Delivery> deliveries_;
    StateRegistry states_;
    std::optional<TrayConfig> tray_;
};

}  // namespace qv::shell::fake
