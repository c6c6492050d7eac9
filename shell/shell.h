#pragma once
// The desktop shell as the application sees it: web-view windows found by label, events to their
// pages, the command bridge's invocations, the registry of shared state, the tray, window-state
// persistence and exit. Backends: gtk/ (GTK3 + WebKitGTK) and fake/ (in memory, for tests).
//
// Threads: every method may be called from any thread. Window operations run on the event loop's
// thread; called from another thread they are posted there and waited for (native_handle waits at
// most one second). emit_to and emit_all only queue the event and never wait. Events and replies
// reach a page in the order they were queued, so an event sent while a command runs arrives
// before that command's reply.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/native_window.h"
#include "config/app_context.h"

namespace qv::shell {

using qv::NativeWindow;

// One answer to one page call. Exactly one of resolve or reject is called, once.
class Responder {
  public:
    virtual ~Responder() = default;
    // The reply text, already JSON as one of our writers produced it; passed on unchecked.
    virtual void resolve(std::string json_text) = 0;
    // The same for a text that is kept elsewhere as well (a list kept while the library does not
    // change): a responder that only reads it need not copy it. By default it is copied.
    virtual void resolve_shared(std::shared_ptr<const std::string> json_text) {
        resolve(std::string(*json_text));
    }
    virtual void reject(Json value) = 0;  // the rejection value (usually a string)
    // The tag (see reply_tag) of the reply the caller said it holds for this command, if it did.
    virtual std::optional<std::string> held_tag() const { return std::nullopt; }
    // Answers that the reply the caller holds, tagged `tag` as held_tag() says, is still the
    // current one: its text need not travel, nor be kept to be sent.
    virtual void resolve_held(const std::string& tag) {
        reject(Json("Command answered from a reply its caller does not hold: " + tag));
    }
};

// One call of a page. `args` is the JSON argument object, or a raw byte body.
struct Invocation {
    std::string command;
    std::variant<Json, std::vector<std::uint8_t>> args;
    std::string window_label;  // the calling page's window, as the shell knows it
    std::unique_ptr<Responder> responder;
};

enum class WindowEventKind { CloseRequested, Moved, Resized, Focused, Unfocused, Destroyed };

struct WindowEvent {
    WindowEventKind kind;
    std::int32_t x = 0, y = 0;            // Moved: the new position
    std::uint32_t width = 0, height = 0;  // Resized: the new size
    // CloseRequested: set to true to keep the window open.
    bool prevent_close = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayConfig {
    std::vector<std::uint8_t> icon_rgba;  // width * height * 4 bytes
    std::uint32_t icon_width = 0, icon_height = 0;
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(const std::string& item_id)> on_menu_item;  // runs on the event loop
};

// Which parts of a window's state to save or restore.
enum StateFlags : std::uint32_t {
    kStateSize = 1,
    kStatePosition = 2,
    kStateMaximized = 4,
    kStateVisible = 8,
    kStateDecorations = 16,
    kStateFullscreen = 32,
    kStateAll = 63,
};

// The application handle handed to commands and set-up.
class App {
  public:
    virtual ~App() = default;

    // Windows. A failure is the shell's own error text.
    virtual std::vector<std::string> window_labels() = 0;
    virtual bool has_window(std::string_view label) = 0;
    virtual std::expected<void, std::string> show(std::string_view label) = 0;
    virtual std::expected<void, std::string> hide(std::string_view label) = 0;
    // Raises and focuses a shown window. A hidden window stays hidden (a hide that came after its
    // show wins), and that is no failure.
    virtual std::expected<void, std::string> set_focus(std::string_view label) = 0;
    virtual std::expected<bool, std::string> is_visible(std::string_view label) = 0;
    virtual std::expected<bool, std::string> is_focused(std::string_view label) = 0;
    virtual std::expected<NativeWindow, std::string> native_handle(std::string_view label) = 0;
    // The handler runs on the event loop's thread; handlers of one window run in order added.
    virtual void on_window_event(std::string_view label, WindowEventHandler handler) = 0;

    // Events to pages; only queue, never wait. `payload` null means an event without payload.
    // A failure (no such window, the page is gone) is the shell's error text.
    virtual std::expected<void, std::string> emit_to(std::string_view label, std::string_view event,
                                                     const Json& payload) = 0;
    virtual std::expected<void, std::string> emit_all(std::string_view event,
                                                      const Json& payload) = 0;

    // Registry of shared state, one object per type, registered before the loop runs.
    template <typename T>
    void manage(std::shared_ptr<T> state) {
        manage_state(typeid(T), std::static_pointer_cast<void>(std::move(state)));
    }
    template <typename T>
    std::shared_ptr<T> state() {
        return std::static_pointer_cast<T>(find_state(typeid(T)));
    }
    virtual void manage_state(std::type_index type, std::shared_ptr<void> state) = 0;
    virtual std::shared_ptr<void> find_state(std::type_index type) = 0;

    // Tray icon with its menu; failure text names what could not be created.
    virtual std::expected<void, std::string> create_tray(TrayConfig config) = 0;

    // Window state in the window-state file; saves every window's `flags`. A failure is the
    // window-state store's error in its debug form (shell/window_state: WindowStateError).
    virtual std::expected<void, std::string> save_window_state(std::uint32_t flags) = 0;

    // Opens an http, https, mailto or tel address with the system's handler.
    virtual std::expected<void, std::string> open_url(std::string_view url) = 0;

    // After an install: starts `executable` with this run's arguments once this process has ended,
    // then ends this process with status 0 after flushing standard output. Returns only when the
    // new process cannot be started, with the reason.
    virtual std::expected<void, std::string> restart(const std::filesystem::path& executable) = 0;

    // Ends the process with `code` after flushing standard output. Never returns.
    [[noreturn]] virtual void exit(int code) = 0;
};

// The one handler of every page call that is not one of the shell's own commands. Returns false
// when the name is not a command of the application; the shell then rejects the call with
// "Command {name} not found". Runs on the command thread.
using CommandHandler = std::function<bool(App& app, Invocation& invocation)>;

// The shell's text for a state object that was never registered.
std::string unregistered_state_text(std::string_view key, std::string_view command);

// A call whose argument under `key` cannot be read, as the bridge and the application's dispatcher
// both reject it: "invalid args `{key}` for command `{command}`: {cause}".
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view cause);

// A window operation's failure when no window has `label`: "window not found: {label}".
std::string window_not_found_text(std::string_view label);

// The bridge's rejection of a call that no handler took: "Command {name} not found".
inline std::string command_not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

// Runs once on the event loop's thread when the loop has started and every configured window
// exists. An error ends the process with "Failed to setup app: {error}" and status 101.
using SetupHook = std::function<std::expected<void, std::string>(App& app)>;

// What start-up hands to a shell before its event loop runs. Backends: gtk/ (the real program).
class Builder {
  public:
    virtual ~Builder() = default;

    template <typename T>
    void manage(std::shared_ptr<T> state) {
        manage_state(typeid(T), std::static_pointer_cast<void>(std::move(state)));
    }
    virtual void manage_state(std::type_index type, std::shared_ptr<void> state) = 0;
    virtual void set_command_handler(CommandHandler handler) = 0;
    virtual void set_setup_hook(SetupHook hook) = 0;
    // Runs on whichever thread ends the process, right before it ends (after the last window-state
    // save), for work that must not be left half done; it must not block for long.
    virtual void set_exit_hook(std::function<void()> hook) = 0;

    // Starts what run needs before it creates windows (the toolkit, the web engine) on the thread
    // that will call run, so that other threads can work beside it; run starts it itself when this
    // was not called. Opens no window, loads no page and starts no thread; a failure is kept for
    // run to return.
    virtual void start_engine() {}

    // Creates the windows of `context`, hidden, runs the set-up hook once the loop runs and keeps
    // the calling thread until the process ends. Returns only when the shell cannot be built or
    // run, with the reason.
    virtual std::expected<void, std::string> run(config::AppContext context) = 0;
};

}  // namespace qv::shell
