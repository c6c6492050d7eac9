#pragma once
// The GTK shell's application object: owns the web context, the windows and both queues. One per
// process; it lives until the process ends (exit ends the process without destroying it).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <expected>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "shell/event_listeners.h"
#include "shell/gtk/command_thread.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/held_replies.h"
#include "shell/gtk/list_delta.h"
#include "shell/gtk/main_loop_queue.h"
#include "shell/gtk/page_call.h"
#include "shell/gtk/web_window.h"
#include "shell/restart.h"
#include "shell/state_registry.h"
#include "shell/window_state/window_state_store.h"
#include "shell/window_state/work_area.h"

namespace qv::shell::gtk {

// A page call's pending reply: answered once, on the main thread.
struct PendingReply {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    const void* view = nullptr;  // the view that called, which alone may fetch a held reply
};

class GtkApp final : public App, public Builder, public WindowHost {
  public:
    explicit GtkApp(Options options);

    // Builder.
    void manage_state(std::type_index type, std::shared_ptr<void> state) override;
    void set_command_handler(CommandHandler handler) override;
    void set_setup_hook(SetupHook hook) override;
    void set_exit_hook(std::function<void()> hook) override;
    void start_engine() override;
    std::expected<void, std::string> run(config::AppContext context) override;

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
    std::shared_ptr<void> find_state(std::type_index type) override;
    std::expected<void, std::string> create_tray(TrayConfig config) override;
    std::expected<void, std::string> save_window_state(std::uint32_t flags) override;
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> restart(const std::filesystem::path& executable) override;
    [[noreturn]] void exit(int code) override;

    // WindowHost (main thread).
    void receive_call(WebWindow& window, JSCValue* message,
                      WebKitScriptMessageReply* reply) override;
    void fire(WebWindow& window, WindowEvent& event) override;
    void page_committed(WebWindow& window) override;
    void page_loaded(WebWindow& window) override;
    void gained_focus(WebWindow& window) override;
    void window_destroyed(WebWindow& window) override;
    std::expected<void, std::string> open_link(std::string_view uri) override {
        return open_url(uri);
    }
    OpenerScope opener_allows() override { return options_.opener_allows; }

    void post(std::function<void()> work) { main_queue_.post(std::move(work)); }
    void send_reply(const std::shared_ptr<PendingReply>& pending, std::string text);
    SentLists& sent_lists() { return sent_lists_; }

  private:
    std::expected<void, std::string> start_toolkit_and_web_engine();
    void create_window(const config::WindowConfig& config);
    void load_later_pages();
    WebWindow* find(std::string_view label);
    WebKitWebView* view_for_automation();
    void run_shell_command(WebWindow& window, PageCall call,
                           const std::shared_ptr<PendingReply>& pending);
    void deliver(WebWindow& window, std::string_view event, const Json& payload);
    void forget_page(WebWindow& window);
    void drop_expired_replies_later();
    [[noreturn]] void finish(int code);

    // Runs `work` on the main loop and returns its result; waits for it when called elsewhere.
    template <typename F>
    auto on_main(F work) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (std::this_thread::get_id() == main_thread_) return work();
        auto done = std::make_shared<std::promise<R>>();
        auto result = done->get_future();
        post([done, work = std::move(work)]() mutable {
            if constexpr (std::is_void_v<R>) {
                work();
                done->set_value();
            } else {
                done->set_value(work());
            }
        });
        return result.get();
    }

    // What a window call returns: the work's own result when that is already an expected with a
    // text error, else the work's result or that text.
    template <typename T>
    struct WindowResult {
        using type = std::expected<T, std::string>;
    };
    template <typename T>
    struct WindowResult<std::expected<T, std::string>> {
        using type = std::expected<T, std::string>;
    };

    // A call that runs `work` on the window labelled `label` and returns what it returns, or the
    // window-not-found text when there is no such window. The call is to run on the main loop.
    template <typename F>
    auto window_call(std::string_view label, F work) {
        using T = std::invoke_result_t<const F&, WebWindow&>;
        return [this, label = std::string(label), work = std::move(work)]() ->
               typename WindowResult<T>::type {
                   WebWindow* window = find(label);
                   if (!window) return std::unexpected(window_not_found_text(label));
                   if constexpr (std::is_void_v<T>) {
                       work(*window);
                       return {};
                   } else {
                       return work(*window);
                   }
               };
    }
    // window_call run on the main loop, waiting for it.
    template <typename F>
    auto on_window(std::string_view label, F work) {
        return on_main(window_call(label, std::move(work)));
    }

    Options options_;
    config::AppContext context_;
    // Read at start: once an update has replaced the file, the process's link names a deleted one.
    std::filesystem::path executable_ = this_process_executable();
    std::thread::id main_thread_;
    MainLoopQueue main_queue_;
    std::unique_ptr<CommandThread> commands_;
    CommandHandler handler_;
    SetupHook setup_;
    std::function<void()> exit_hook_;
    std::string token_;
    std::optional<std::expected<void, std::string>> engine_;  // once started

    StateRegistry states_;

    std::mutex labels_mutex_;
    std::vector<std::string> labels_;  // the live windows, mirrored for other threads
    std::map<std::string, NativeWindow, std::less<>> native_ids_;  // as first asked for

    std::vector<std::unique_ptr<WebWindow>> windows_;  // main thread only
    bool later_pages_loading_ = false;                 // main thread only
    WebKitWebContext* web_context_ = nullptr;
    EventListeners listeners_;
    SentLists sent_lists_;
    HeldReplies held_replies_;       // main thread only
    bool expiry_pending_ = false;    // main thread only
    WindowStateStore window_state_;  // after options_, whose data folder it uses
    GObject* tray_ = nullptr;
};

}  // namespace qv::shell::gtk
