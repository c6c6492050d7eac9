/*
 * Runs the desktop shell: starts GTK and the web engine, builds the windows, answers calls from
 * their pages and ends the process. GTK work happens on the main thread, and calls from other
 * threads reach it through a queue, usually waiting for the result. A page call is checked in
 * receive_call; a command with the plugin: prefix runs there and then, others go to the command
 * thread, and both kinds of answer return through the queue to send_reply. Labels and native ids
 * are mirrored under a mutex so other threads can read them without the main loop. Hooks are to be
 * set before run, which does not return once the loop has started.
 */
#include "shell/gtk/gtk_app.h"

#include <gdk/gdkx.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/log.h"
#include "config/build_settings.h"
#include "config/events.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/bus_flush.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/first_paint.h"
#include "shell/gtk/free_memory.h"
#include "shell/gtk/gpu_rendering.h"
#include "shell/gtk/link_policy.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/random_hex.h"
#include "shell/gtk/tray.h"
#include "shell/gtk/web_window.h"
#include "shell/restart.h"
#include "shell/shell_commands.h"

namespace qv::shell::gtk {
namespace {

constexpr guint kLaterPagesAfterSeconds = 5;

// Answers one page call: an invocation's responder, used on the command thread.
class BridgeResponder final : public Responder {
  public:
    BridgeResponder(GtkApp& app, std::shared_ptr<PendingReply> pending, std::string command,
                    std::string label, std::optional<std::string> known)
        : app_(app),
          pending_(std::move(pending)),
          command_(std::move(command)),
          label_(std::move(label)),
          known_(std::move(known)) {}
    // A call dropped without an answer still gets a failure, so the page is not left waiting. The
    // command name is kept here as a copy for that text.
    ~BridgeResponder() override {
        if (!answered_) {
            send(failure_reply(fmt::format("Command {} ended without a reply", command_)));
        }
    }
    void resolve(std::string json_text) override { answer(json_text); }
    void resolve_shared(std::shared_ptr<const std::string> json_text) override {
        answer(*json_text);
    }
    void reject(Json value) override { send(failure_reply(value)); }
    std::optional<std::string> held_tag() const override { return known_; }
    void resolve_held(const std::string& tag) override { send(held_reply(tag)); }

  private:
    // When the call came with a tag, sent_lists builds the reply from that tag, the window, the
    // command and the new text. Without a tag the text goes out whole as a plain success.
    void answer(std::string_view json_text) {
        send(known_ ? app_.sent_lists().reply(label_, command_, json_text, *known_)
                    : success_reply(json_text));
    }
    // The first answer wins. A handler that resolves and then throws also gets a reject from
    // receive_call, and the flag makes that second answer do nothing.
    void send(std::string text) {
        if (answered_) return;
        answered_ = true;
        // The queued work holds the app, the pending reply and the text but not this responder,
        // which may be destroyed before the main loop gets to it.
        app_.post([&app = app_, pending = pending_, text = std::move(text)]() mutable {
            app.send_reply(pending, std::move(text));
        });
    }
    GtkApp& app_;
    std::shared_ptr<PendingReply> pending_;
    std::string command_;
    std::string label_;
    std::optional<std::string> known_;
    bool answered_ = false;
};

}  // namespace

// The store reads the folder from options_, not from the parameter, which has been moved from by
// then.
GtkApp::GtkApp(Options options) : options_(std::move(options)), window_state_(options_.data_dir) {}

void GtkApp::manage_state(std::type_index type, std::shared_ptr<void> state) {
    states_.put(type, std::move(state));
}

std::shared_ptr<void> GtkApp::find_state(std::type_index type) { return states_.find(type); }

// To be set before run: the command thread reads handler_ without a lock, and the queued setup
// step looks at setup_ once.
void GtkApp::set_command_handler(CommandHandler handler) { handler_ = std::move(handler); }
void GtkApp::set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }

void GtkApp::set_exit_hook(std::function<void()> hook) { exit_hook_ = std::move(hook); }

// May be called ahead of run to start the engine early. The outcome is kept, failure included, so
// run's own call does not start it twice and can still report the first error.
void GtkApp::start_engine() {
    if (engine_) return;
    engine_ = start_toolkit_and_web_engine();
}

std::expected<void, std::string> GtkApp::start_toolkit_and_web_engine() {
    // The windows' class (WM_CLASS; the application id on Wayland) is the application id, which
    // the installed desktop entry names as its StartupWMClass. GTK's start derives the class from
    // the name, capitalised, so it is set once GTK has started.
    const std::string app_id(config::build::kAppId);
    g_set_prgname(app_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    gdk_set_program_class(app_id.c_str());
    if (!gpu_available()) {
        // Without a GPU every frame is drawn in software: overlay scroll bars fade in and out on
        // every change of the list, and each blink of a text caret composites its whole window
        // again (about a tenth of a processor while the palette is open).
        g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, "gtk-cursor-blink",
                     FALSE, nullptr);
    }
    // on_main, native_handle and exit compare against this id to choose between running directly
    // and queueing, so this has to be the thread that later runs gtk_main.
    main_thread_ = std::this_thread::get_id();
    // The same token goes into each window's bridge script and into parse_page_call, so it must
    // exist before the first window is built.
    token_ = random_hex(24);

    std::string web_dir = (options_.data_dir / "webview").string();
    std::string cache_dir = (options_.data_dir / "webview" / "cache").string();
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", web_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    web_context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // A download is reported to the window that owns its view. A destroyed window has a null view,
    // so it matches nothing and the event is dropped.
    watch_downloads(web_context_,
                    [this](WebKitWebView* view, std::string_view event, const Json& payload) {
                        for (auto& window : windows_) {
                            if (window->view == view)
                                (void)emit_to(window->config.label, event, payload);
                        }
                    });
    // The policy is read from context_ at each request rather than captured now, because
    // start_engine may run before run has stored the context.
    register_page_scheme(
        web_context_,
        [this](std::string_view path) { return options_.serve_page(path, context_.csp); },
        [this](WebKitWebView* view, std::string_view name) {
            return held_replies_.take(view, name);
        });
    return {};
}

std::expected<void, std::string> GtkApp::run(config::AppContext context) {
    context_ = std::move(context);
    // Checked before the engine starts, since the scheme handler calls serve_page without testing
    // it.
    if (!options_.serve_page) return std::unexpected("no page server configured");
    start_engine();
    if (!*engine_) return std::unexpected(engine_->error());
    // Must exist before any window: receive_call posts to it as soon as a page calls.
    commands_ = std::make_unique<CommandThread>();
    if (options_.automation) {
        enable_automation(web_context_, context_.identity,
                          [this] { return view_for_automation(); });
    }

    // An unreadable file restores nothing; the next save replaces it.
    if (auto loaded = window_state_.load(); !loaded) {
        log::error("Window state not restored: {}", loaded.error().debug_form());
    }
    // The order of the configuration matters: the first window created is the one whose page loads
    // first.
    for (const auto& config : context_.windows) create_window(config);
    // Should the first page never call (it failed to load), the others load all the same.
    if (options_.first_page_first) {
        g_timeout_add_seconds(
            kLaterPagesAfterSeconds,
            [](gpointer self) {
                static_cast<GtkApp*>(self)->load_later_pages();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    // Queued rather than called, so setup runs inside the main loop, when all configured windows
    // exist and work it posts can be served.
    post([this] {
        if (!setup_) return;
        auto done = setup_(*this);
        if (!done) {
            log::error("Failed to setup app: {}", done.error());
            finish(101);
        }
    });
    // Returns once window_destroyed finds no window left. finish then ends the process, so run
    // gives its caller a value only for the early errors above.
    gtk_main();
    finish(0);
}

void GtkApp::create_window(const config::WindowConfig& config) {
    auto window = std::make_unique<WebWindow>();
    window->host = this;
    window->config = config;
    build_web_window(*window, web_context_,
                     bridge_script(token_, config.label, context_.website_origin),
                     context_.default_icon, options_.automation);
    // Saved state is applied before the page starts to load.
    if (auto saved = window_state_.saved(config.label)) {
        window->shown = apply_window_state(window->window, *saved, options_.window_state_flags);
    }
    // The window is added to windows_ only at the end, so an empty list means this is the first
    // one. With three windows and first_page_first set, the first loads here, and the second and
    // third wait for load_later_pages.
    if (windows_.empty() || !options_.first_page_first) {
        webkit_web_view_load_uri(window->view, page_uri(config.url).c_str());
    }
    {
        std::lock_guard lock(labels_mutex_);
        labels_.push_back(config.label);
    }
    // The list holds pointers, so a WebWindow keeps its address when the list grows.
    windows_.push_back(std::move(window));
}

// Reached from each page call that passes the origin check and from the timer in run; the flag
// lets only the first of them start the loads. Index 0 is skipped because create_window has
// already loaded it.
void GtkApp::load_later_pages() {
    if (!options_.first_page_first || later_pages_loading_) return;
    later_pages_loading_ = true;
    for (std::size_t i = 1; i < windows_.size(); ++i) {
        WebWindow& window = *windows_[i];
        // A window closed in the meantime keeps its entry but has no view.
        if (window.view) webkit_web_view_load_uri(window.view, page_uri(window.config.url).c_str());
    }
}

// Main thread only. Entries of destroyed windows stay in windows_ with null pointers, so a
// matching label alone is not enough.
WebWindow* GtkApp::find(std::string_view label) {
    for (auto& window : windows_) {
        if (window->config.label == label && window->window) return window.get();
    }
    return nullptr;
}

std::vector<std::string> GtkApp::window_labels() {
    std::lock_guard lock(labels_mutex_);
    return labels_;
}

// Answers from the mirror on any thread without waiting for the main loop. The window may be gone
// by the time the caller acts, so queued work looks it up again with find.
bool GtkApp::has_window(std::string_view label) {
    std::lock_guard lock(labels_mutex_);
    return std::find(labels_.begin(), labels_.end(), label) != labels_.end();
}

// A window whose page is being painted unseen counts as hidden: a show ends that paint first, and
// a hide or a focus leaves it to end by itself.
std::expected<void, std::string> GtkApp::show(std::string_view label) {
    return on_window(label, [](WebWindow& window) {
        end_unseen_paint(window);
        window.first_paint_done = true;
        gtk_widget_show(window.window);
    });
}

std::expected<void, std::string> GtkApp::hide(std::string_view label) {
    return on_window(label, [](WebWindow& window) {
        if (!window.painting_unseen) gtk_widget_hide(window.window);
    });
}

std::expected<void, std::string> GtkApp::set_focus(std::string_view label) {
    return on_window(label, [](WebWindow& window) {
        if (!window.painting_unseen) present_window(window.window);
    });
}

std::expected<bool, std::string> GtkApp::is_visible(std::string_view label) {
    return on_window(label, [](WebWindow& window) {
        return gtk_widget_get_visible(window.window) && !window.painting_unseen;
    });
}

std::expected<bool, std::string> GtkApp::is_focused(std::string_view label) {
    return on_window(label, [](WebWindow& window) {
        return static_cast<bool>(gtk_window_is_active(GTK_WINDOW(window.window)));
    });
}

std::expected<NativeWindow, std::string> GtkApp::native_handle(std::string_view label) {
    {
        // A window keeps its X window for its life: the hotkey press asks for both windows' ids
        // before it shows the palette, and each trip through the main loop delays the palette.
        std::lock_guard lock(labels_mutex_);
        if (auto known = native_ids_.find(label); known != native_ids_.end()) return known->second;
    }
    // Only a successful lookup is remembered, so a failed one is tried again at the next call. The
    // lock is taken anew here because the query runs later and perhaps on another thread.
    auto query = window_call(label, [this](WebWindow& window) {
        auto id = x11_window_id(window.window);
        if (id) {
            std::lock_guard lock(labels_mutex_);
            native_ids_.insert_or_assign(window.config.label, *id);
        }
        return id;
    });
    // Queueing and waiting on the main thread would block the very loop that has to run the query.
    if (std::this_thread::get_id() == main_thread_) return query();
    // The one window operation with a bounded wait: the hotkey thread asks for it.
    using Result = std::expected<NativeWindow, std::string>;
    // The promise is shared because the wait may end first. The query can then still run later,
    // set a value nobody reads and leave the id remembered for the next call.
    auto done = std::make_shared<std::promise<Result>>();
    auto result = done->get_future();
    post([done, query = std::move(query)] { done->set_value(query()); });
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        return std::unexpected(fmt::format("timed out asking for the native handle of {}", label));
    }
    return result.get();
}

void GtkApp::on_window_event(std::string_view label, WindowEventHandler handler) {
    // Handlers are added on the main thread, where fire reads them, so the list needs no lock. A
    // label without a live window drops the handler.
    on_main([this, label = std::string(label), handler = std::move(handler)]() mutable {
        if (WebWindow* window = find(label)) window->handlers.push_back(std::move(handler));
    });
}

void GtkApp::fire(WebWindow& window, WindowEvent& event) {
    auto handlers = window.handlers;  // a handler may add another
    for (auto& handler : handlers) handler(event);
}

std::expected<void, std::string> GtkApp::emit_to(std::string_view label, std::string_view event,
                                                 const Json& payload) {
    // An unknown label fails at once on the calling thread. Success means only that the event is
    // queued: if the window closes before its turn, find returns null and the event is dropped.
    if (!has_window(label)) return std::unexpected(window_not_found_text(label));
    post([this, label = std::string(label), event = std::string(event), payload] {
        if (WebWindow* window = find(label)) deliver(*window, event, payload);
    });
    return {};
}

std::expected<void, std::string> GtkApp::emit_all(std::string_view event, const Json& payload) {
    // The payload and name are copied into the queued work, as the caller's views may end before
    // it runs.
    post([this, event = std::string(event), payload] {
        for (auto& window : windows_) {
            if (window->window) deliver(*window, event, payload);
        }
    });
    return {};
}

void GtkApp::deliver(WebWindow& window, std::string_view event, const Json& payload) {
    static const std::string body = event_dispatch_body();
    // Each listener id registered for this window and event gets its own call; with none
    // registered no script runs.
    for (std::uint64_t id : listeners_.ids(window.config.label, event)) {
        // The message travels as a call argument, never as script text.
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        std::string message = event_message(event, id, payload);
        g_variant_dict_insert(&args, "message", "s", message.c_str());
        // The length of -1 tells the engine that the body ends at its NUL. No callback is given,
        // so a failure inside the page's listener is not seen here.
        webkit_web_view_call_async_javascript_function(window.view, body.c_str(), -1,
                                                       g_variant_dict_end(&args), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
    }
}

void GtkApp::receive_call(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
    auto pending = std::make_shared<PendingReply>();
    // The answer may come long after this call returns, so the reply and its context are each held
    // by a reference, which send_reply gives back.
    pending->reply = webkit_script_message_reply_ref(reply);
    pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    pending->view = window.view;

    // Calls come only from the top frame of our own pages: the bridge script there holds the
    // view's token, and nothing else is ever loaded into the view.
    const char* uri = webkit_web_view_get_uri(window.view);
    if (!uri || !is_page_uri(uri) || !jsc_value_is_string(message)) {
        send_reply(pending, failure_reply(kCallRefused));
        return;
    }
    // Placed before parsing, so even a call that is then refused as malformed shows that the first
    // page is running and releases the others.
    load_later_pages();
    char* text = jsc_value_to_string(message);
    auto call = parse_page_call(text, token_);
    g_free(text);
    if (!call) {
        send_reply(pending, failure_reply(call.error().reply));
        return;
    }
    // Shell commands act on the window itself and so run here on the main thread; the program's
    // own commands go to the command thread and do not hold up the loop.
    if (call->command.starts_with("plugin:")) {
        run_shell_command(window, std::move(*call), pending);
        return;
    }
    auto invocation = std::make_shared<Invocation>();
    invocation->command = std::move(call->command);
    invocation->args = std::move(call->args);
    invocation->window_label = window.config.label;
    invocation->responder = std::make_unique<BridgeResponder>(
        *this, pending, invocation->command, window.config.label, std::move(call->known));
    // The work shares ownership of the invocation, which outlives this function. If it ends
    // without any answer, the responder's destructor sends one.
    commands_->post([this, invocation] {
        bool handled = false;
        try {
            // With no handler set this is false, and the page is told the command was not found.
            handled = handler_ && handler_(*this, *invocation);
        } catch (const std::exception& failure) {
            // The command ended abnormally; any lock it held stays poisoned.
            invocation->responder->reject(
                fmt::format("Command {} failed: {}", invocation->command, failure.what()));
            return;
        }
        if (!handled) {
            invocation->responder->reject(command_not_found_text(invocation->command));
        }
    });
}

// Main thread only. A reply already sent has a null pointer, so a second call for it returns at
// once.
void GtkApp::send_reply(const std::shared_ptr<PendingReply>& pending, std::string text) {
    if (!pending->reply) return;
    // A long text stays behind in held_replies_, tied to the view that called, and the page gets a
    // short notice with which to fetch it through the page scheme. A text exactly at the limit is
    // held too.
    if (text.size() >= options_.held_reply_min_bytes) {
        text = held_reply_notice(held_replies_.hold(pending->view, std::move(text)));
        drop_expired_replies_later();
    }
    // Made from the text's bytes and length, which takes the engine a fifth of the time that a C
    // string does on a list of some megabytes (a reply has no NUL byte: JSON escapes it).
    GBytes* bytes = g_bytes_new_static(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(pending->context, bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
    // Gives back the references taken in receive_call. The pointers are cleared so that a later
    // call cannot release them again.
    webkit_script_message_reply_unref(pending->reply);
    g_object_unref(pending->context);
    pending->reply = nullptr;
    pending->context = nullptr;
    // A held text has been swapped for its notice by now, so this measures what was returned
    // directly.
    if (text.size() >= kReturnedTextMinBytes) return_free_memory_soon();
}

void GtkApp::run_shell_command(WebWindow& window, PageCall call,
                               const std::shared_ptr<PendingReply>& pending) {
    // Replies go through the main-loop queue like every other reply, after queued events.
    auto answer = [this, pending](std::string text) {
        post([this, pending, text = std::move(text)]() mutable {
            send_reply(pending, std::move(text));
        });
    };
    const std::string& name = call.command;
    // Asked before anything is dispatched, so a refused command has no effect on the window.
    if (options_.check_permission) {
        auto allowed = options_.check_permission(window.config.label, name);
        if (!allowed) return answer(failure_reply(allowed.error()));
    }
    const ShellCommandContext shared{
        .app = *this, .listeners = listeners_, .version = context_.identity.version};
    // An empty result means the command is not a shared one and the names below are tried.
    // Otherwise the inner value is the reply's JSON text or its error.
    if (auto reply = run_shared_shell_command(shared, window.config.label, name, call.args)) {
        return answer(*reply ? success_reply(**reply) : failure_reply(reply->error()));
    }
    auto bad_args = [&](const char* key) {
        answer(failure_reply(shell_invalid_args_text(key, name)));
    };
    if (name == "plugin:window|internal_toggle_maximize") {
        // A window configured as not maximizable or not resizable is left as it is, and the page
        // still gets a success.
        if (window.config.maximizable && window.config.resizable) toggle_maximize(window.window);
        return answer(success_reply("null"));
    }
    if (name == "plugin:window|start_dragging") {
        start_window_drag(window.window);
        return answer(success_reply("null"));
    }
    if (name == "plugin:window|set_resizable") {
        auto value = call.args.find("value");
        if (value == call.args.end() || !value->is_boolean()) return bad_args("value");
        gtk_window_set_resizable(GTK_WINDOW(window.window), value->get<bool>());
        return answer(success_reply("null"));
    }
    if (name == "plugin:window|set_min_size") {
        auto value = call.args.find("value");
        // The object test comes first because the lookups by key need one. A missing key reads as
        // null, which is not a number, so {"width": 400} is refused for its height just as a text
        // height would be.
        if (value == call.args.end() || !value->is_object() ||
            !value->value("width", Json()).is_number() ||
            !value->value("height", Json()).is_number()) {
            return bad_args("value");
        }
        set_min_size(window.window, (*value)["width"].get<double>(),
                     (*value)["height"].get<double>());
        return answer(success_reply("null"));
    }
    answer(failure_reply(command_not_found_text(name)));
}

// Keeps at most one timer running, however many replies are held. It fires a second after the
// lifetime, so with a lifetime of 30 seconds it would fire after 31, when the reply that started
// it has expired; it starts again while drop_expired returns true.
void GtkApp::drop_expired_replies_later() {
    if (expiry_pending_) return;
    expiry_pending_ = true;
    g_timeout_add_seconds(
        static_cast<guint>(kHeldReplyLifetime.count()) + 1,
        [](gpointer self) {
            auto& app = *static_cast<GtkApp*>(self);
            // Cleared before the call below, which would otherwise see a pending timer and return
            // without starting one.
            app.expiry_pending_ = false;
            if (app.held_replies_.drop_expired()) app.drop_expired_replies_later();
            return G_SOURCE_REMOVE;
        },
        this);
}

void GtkApp::forget_page(WebWindow& window) {
    listeners_.forget_window(window.config.label);
    held_replies_.forget(window.view);
}

// A new page has none of the old one's listeners, replies or lists. Forgetting the sent lists too
// keeps a later reply from building on a list that the new page never received.
void GtkApp::page_committed(WebWindow& window) {
    forget_page(window);
    sent_lists_.forget(window.config.label);
}

void GtkApp::page_loaded(WebWindow& window) { paint_unseen(window, options_.shape_to_nothing); }

void GtkApp::gained_focus(WebWindow& window) {
    (void)emit_to(window.config.label, config::kWindowFocusEvent, nullptr);
}

// The order matters: handlers run while the window and view pointers are still set, and
// forget_page needs the view as its key, so the pointers are cleared last. The entry itself stays
// in windows_.
void GtkApp::window_destroyed(WebWindow& window) {
    WindowEvent event{.kind = WindowEventKind::Destroyed};
    fire(window, event);
    {
        // The label and the native id go under one lock, so no other thread can see the label gone
        // and still be given the old id.
        std::lock_guard lock(labels_mutex_);
        std::erase(labels_, window.config.label);
        native_ids_.erase(window.config.label);
    }
    forget_page(window);
    window.window = nullptr;
    window.view = nullptr;
    bool any_left = false;
    for (auto& other : windows_) any_left = any_left || other->window != nullptr;
    if (!any_left) gtk_main_quit();
}

// Hands out each live window once, in order of creation, and null when none is left.
WebKitWebView* GtkApp::view_for_automation() {
    for (auto& window : windows_) {
        if (window->window && !window->handed_to_automation) {
            window->handed_to_automation = true;
            return window->view;
        }
    }
    return nullptr;
}

std::expected<void, std::string> GtkApp::create_tray(TrayConfig config) {
    return on_main([this, config = std::move(config)]() mutable {
        return build_tray(config, tray_icon_folder(options_.data_dir), tray_);
    });
}

std::expected<void, std::string> GtkApp::save_window_state(std::uint32_t flags) {
    // The windows are read on the main thread, but the file is written on the calling thread, so a
    // save asked for elsewhere does not hold up the loop with disk work.
    auto records = on_main([this] {
        std::vector<WindowStateRecord> captured;
        for (auto& window : windows_) {
            if (window->window) captured.push_back(capture_window_state(*window));
        }
        return captured;
    });
    if (auto saved = window_state_.save(flags, records); !saved) {
        return std::unexpected(saved.error().debug_form());
    }
    return {};
}

std::expected<void, std::string> GtkApp::open_url(std::string_view url) {
    // The scope is tested before either way of opening, so a configured open_url never sees a
    // refused address. Clicked links come through here as well, by open_link.
    if (!options_.opener_allows || !options_.opener_allows(url)) {
        return std::unexpected(fmt::format("not allowed to open {}", url));
    }
    if (options_.open_url) return options_.open_url(url);
    GError* error = nullptr;
    // GLib needs a NUL at the end, which a string_view does not promise.
    std::string address(url);
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        // The message is copied out before the error that owns it is freed.
        std::string text = error ? error->message : "no handler";
        g_clear_error(&error);
        return std::unexpected(text);
    }
    return {};
}

std::expected<void, std::string> GtkApp::restart(const std::filesystem::path& executable) {
    // The successor is started first: if that fails, the error is returned and this process
    // carries on. On success this function does not return.
    auto started = start_after_this_process(executable, this_process_arguments());
    if (!started) return std::unexpected(std::move(started.error()));
    log::info("Restarting with the installed update (process {})", *started);
    exit(0);
}

void GtkApp::exit(int code) {
    // finish does not return, so the lines below are for other threads only.
    if (std::this_thread::get_id() == main_thread_) finish(code);
    post([this, code] { finish(code); });
    // Should the loop not take the request in time, end here all the same.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (exit_hook_) exit_hook_();
    std::fflush(stdout);
    std::_Exit(code);
}

void GtkApp::finish(int code) {
    // The last save of the run, with every kind of state; a failure changes nothing.
    if (!windows_.empty()) (void)save_window_state(options_.window_state_flags);
    if (exit_hook_) exit_hook_();
    flush_session_bus(std::chrono::milliseconds(500));
    // _Exit does not flush the C streams, so text still in their buffers would be lost without
    // these calls.
    std::fflush(stdout);
    std::fflush(stderr);
    // No static destructors while other threads still run.
    std::_Exit(code);
}

std::unique_ptr<Builder> make_builder(Options options) {
    return std::make_unique<GtkApp>(std::move(options));
}

}  // namespace qv::shell::gtk
