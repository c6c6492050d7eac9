// A small program on the GTK shell for its end-to-end tests: test pages instead of the embedded
// ones, a permission table like the program's, and a few commands that exercise the bridge.
// Started by WebKitWebDriver with --automation (tests/e2e/shell.test.mjs).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "base/log.h"
#include "config/permissions.h"
#include "shell/gtk/gtk_shell.h"

namespace {

using qv::Json;
using qv::shell::App;
using qv::shell::Invocation;

// Sent with each HTML page by serve() and also set on the context in main(), so both places state
// the same policy.
const char* kPolicy = "default-src 'self'; script-src 'self'";

struct Page {
    const char* mime;
    const char* body;
};

// Keys begin with the slash that serve() looks up. In /child.js, window.result is a promise
// whether or not the frame finds a message handler, so a test can await it in both cases and read
// a reply, an error text or "no handler".
const std::map<std::string, Page, std::less<>> kPages = {
    {"/index.html", {"text/html", "<!doctype html><title>probe main</title><p>main</p>"}},
    {"/palette.html", {"text/html", "<!doctype html><title>probe palette</title><p>palette</p>"}},
    // An inline script under the policy's script-src 'self' must not run.
    {"/csp.html",
     {"text/html", "<!doctype html><script>window.inlineRan = true;</script><p>csp</p>"}},
    {"/frame.html",
     {"text/html",
      "<!doctype html><title>frame</title><iframe id=f src=\"/child.html\"></iframe>"}},
    {"/child.html", {"text/html", "<!doctype html><script src=\"/child.js\"></script>"}},
    // The frame posts a call as the bridge would, and records what came back.
    {"/child.js",
     {"text/javascript",
      "window.hasBridge = typeof window.__QV_BRIDGE__ !== 'undefined';\n"
      "const h = window.webkit && window.webkit.messageHandlers && "
      "window.webkit.messageHandlers.qv;\n"
      "window.result = h ? h.postMessage(JSON.stringify({token: 'guess', cmd: 'echo', args: {}}))\n"
      "  .then(r => r, e => 'error: ' + e) : Promise.resolve('no handler');\n"}},
    {"/links.html",
     {"text/html",
      "<!doctype html><body>"
      "<a id=http href=\"http://example.invalid/a\">http</a> "
      "<a id=https href=\"https://example.invalid/b\">https</a> "
      "<a id=mailto href=\"mailto:someone@example.invalid\">mailto</a> "
      "<a id=tel href=\"tel:+100\">tel</a> "
      "<a id=ftp href=\"ftp://example.invalid/c\">ftp</a> "
      "<a id=file href=\"file:///etc/hostname\">file</a> "
      "<a id=blank href=\"https://example.invalid/new\" target=_blank>new window</a> "
      "<a id=blankfile href=\"file:///etc/hostname\" target=_blank>new window file</a> "
      "<a id=own href=\"/index.html\">own page</a>"
      "</body>"}},
};

// Guards g_opened, which the open_url callback fills and the "opened_urls" command reads; the two
// need not run on the same thread.
std::mutex g_opened_mutex;
// Addresses the shell asked to have opened, in order. They are only recorded, so a test can click
// links without starting a browser or mail program.
std::vector<std::string> g_opened;

// An empty path and "/" both give the index page, and an unknown path gives nothing. Only HTML
// carries the policy; the script is served without one.
std::optional<qv::config::ServedAsset> serve(std::string_view path, std::string_view) {
    std::string key(path.empty() || path == "/" ? "/index.html" : path);
    auto it = kPages.find(key);
    if (it == kPages.end()) return std::nullopt;
    qv::config::ServedAsset asset;
    asset.key = key;
    asset.mime_type = it->second.mime;
    asset.body = it->second.body;
    if (asset.mime_type == "text/html") asset.csp = kPolicy;
    return asset;
}

// Like the program's grant: events and the version for both windows, window queries and the
// maximise toggle; no window setter and no drag request.
std::expected<void, std::string> check(std::string_view label, std::string_view command) {
    // Labels and commands are compared whole. Whatever is not listed here, or comes from a window
    // other than these two, falls through to the refusal at the end.
    static const char* kAllowed[] = {"plugin:event|listen", "plugin:event|unlisten",
                                     "plugin:event|emit", "plugin:app|version",
                                     "plugin:window|internal_toggle_maximize"};
    if (label == "main" || label == "palette") {
        for (const char* allowed : kAllowed) {
            if (command == allowed) return {};
        }
    }
    return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
}

// Runs one command and answers it through the responder. It returns false for a command it does
// not know, without having replied, and true once a branch has answered. resolve() is given
// finished JSON text, which is why values pass through to_compact_json, while reject() is given a
// plain message.
bool handle(App& app, Invocation& call) {
    const Json& args = std::get<Json>(call.args);
    auto& reply = *call.responder;
    if (call.command == "echo") {
        reply.resolve(qv::to_compact_json(args));
    } else if (call.command == "fail") {
        reply.reject(args.value("message", std::string("failed")));
    } else if (call.command == "window_label") {
        reply.resolve(qv::to_compact_json(Json(call.window_label)));
    } else if (call.command == "emit_then_reply") {
        // The event is queued during the command; it must reach the page before the reply.
        (void)app.emit_all("probe-event", args.value("payload", Json(nullptr)));
        // Keeps the command running for 50 ms after the event was queued, so the event has time to
        // go out while the reply is still pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply.resolve(qv::to_compact_json(args.value("reply", Json("replied"))));
    } else if (call.command == "repeat") {
        // A reply as long as asked for: long ones are held for the page to fetch.
        const std::string piece = args.value("text", std::string());
        std::string text;
        // "ab" with times 3 gives "ababab"; zero or less gives an empty text. The reply is longer
        // than the text itself, since JSON adds two quotes and any escapes, which matters when
        // aiming at the size from which replies are held.
        for (int i = 0; i < args.value("times", 1); ++i) text += piece;
        reply.resolve(qv::to_compact_json(Json(text)));
    } else if (call.command == "emit_to") {
        auto sent = app.emit_to(args.value("label", std::string()), "probe-event",
                                args.value("payload", Json(nullptr)));
        if (sent) {
            reply.resolve("null");
        } else {
            reply.reject(sent.error());
        }
    } else if (call.command == "slow") {
        // The tag comes back unchanged, so a test that has several slow calls under way can tell
        // which of them a reply belongs to.
        std::this_thread::sleep_for(std::chrono::milliseconds(args.value("ms", 100)));
        reply.resolve(qv::to_compact_json(args.value("tag", Json(nullptr))));
    } else if (call.command == "window_ops") {
        // Window operations from the command thread are posted to the loop and waited for.
        std::string label = args.value("label", std::string("palette"));
        // The steps build on each other: show, hide, then a focus that comes too late. Each
        // visibility is read right after the step it belongs to, so the order must stay as it is.
        Json out = Json::object();
        out["shown"] = app.show(label).has_value();
        // The fallback is the outcome a test does not want, so a failed query cannot pass for
        // success: false here after a show, and true below after a hide.
        out["visible_after_show"] = app.is_visible(label).value_or(false);
        out["handle"] = app.native_handle(label).value_or(0) != 0;
        out["hidden"] = app.hide(label).has_value();
        out["visible_after_hide"] = app.is_visible(label).value_or(true);
        // The focus step of a show that a hide overtook: the window stays hidden.
        out["focused_late"] = app.set_focus(label).has_value();
        out["visible_after_late_focus"] = app.is_visible(label).value_or(true);
        auto missing = app.show("nowhere");
        // An unknown label should give an error, and its text is reported. An empty text means
        // that the show went through.
        out["missing"] = missing ? "" : missing.error();
        reply.resolve(qv::to_compact_json(out));
    } else if (call.command == "focus_window") {
        std::string label = args.value("label", std::string());
        auto shown = app.show(label);
        // Focus is tried only once the show has worked, and `shown` then carries the result of
        // whichever step came last, so the page gets the first error.
        if (shown) shown = app.set_focus(label);
        if (shown) {
            reply.resolve("null");
        } else {
            reply.reject(shown.error());
        }
    } else if (call.command == "tray") {
        // Without a tray host the indicator falls back on its own and keeps working.
        qv::shell::TrayConfig tray;
        tray.icon_width = tray.icon_height = 32;
        // Four bytes for each of 32 x 32 pixels, 4096 in all. Every byte is 0x80, which makes a
        // half-transparent grey square.
        tray.icon_rgba.assign(32 * 32 * 4, 0x80);
        tray.tooltip = "probe";
        tray.menu = {{"open_main", "Open"}, {"quit", "Quit"}};
        tray.on_menu_item = [](const std::string&) {};
        auto built = app.create_tray(std::move(tray));
        if (built) {
            reply.resolve("null");
        } else {
            reply.reject(built.error());
        }
    } else if (call.command == "opened_urls") {
        // The lock is held while the list is copied into JSON, so an address added at that moment
        // cannot disturb the copy.
        std::lock_guard lock(g_opened_mutex);
        reply.resolve(qv::to_compact_json(Json(g_opened)));
    } else if (call.command == "throw") {
        // Leaves the handler without replying, so any answer the page gets has to come from the
        // code that called the handler.
        throw std::runtime_error("boom");
    } else {
        return false;
    }
    return true;
}

qv::config::WindowConfig window(std::string label, std::string page, bool palette) {
    qv::config::WindowConfig config;
    config.label = std::move(label);
    config.url = std::move(page);
    // Reads config.label, not the parameter, which was moved from two lines above and no longer
    // has a dependable value.
    config.title = "probe " + config.label;
    config.width = palette ? 600 : 800;
    config.height = palette ? 450 : 600;
    // Only the palette gets a minimum size and the frameless, floating look; the main window keeps
    // the defaults of WindowConfig for all of these.
    if (palette) {
        config.min_width = 420;
        config.min_height = 320;
        config.maximizable = config.minimizable = false;
        config.decorations = config.shadow = false;
        config.transparent = config.always_on_top = config.skip_taskbar = true;
    }
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    qv::shell::gtk::Options options;
    // Without the variable the data goes to a "probe" folder under the current directory, so a run
    // that should stay apart from others needs it set.
    const char* data = std::getenv("LOCALAPPDATA");
    options.data_dir =
        data ? std::filesystem::path(data) / "probe" : std::filesystem::path("probe");
    // One matching argument is enough, wherever it stands, and later ones cannot turn it off
    // again. Other arguments are ignored, not reported.
    for (int i = 1; i < argc; ++i) options.automation |= std::strcmp(argv[i], "--automation") == 0;
    options.serve_page = serve;
    // Held from a size the tests can send quickly.
    options.held_reply_min_bytes = 64 * 1024;
    options.check_permission = check;
    options.opener_allows = qv::config::opener_allows_url;
    // Takes the place of a real opener: it records the address and reports success every time.
    options.open_url = [](std::string_view url) -> std::expected<void, std::string> {
        std::lock_guard lock(g_opened_mutex);
        g_opened.emplace_back(url);
        return {};
    };
    // The options are moved away here, so each of them has to be set before this line.
    auto builder = qv::shell::gtk::make_builder(std::move(options));
    builder->set_command_handler(handle);
    // Shows and focuses the main window only; the palette stays as it is until a command shows it.
    // Both results are dropped, so a failure here does not stop the start.
    builder->set_setup_hook([](App& app) -> std::expected<void, std::string> {
        (void)app.show("main");
        (void)app.set_focus("main");
        return {};
    });
    qv::config::AppContext context;
    context.identity.product_name = "quorvinel-probe";
    context.identity.version = "0.5.0";
    context.identity.semver = {0, 5, 0};
    context.csp = kPolicy;
    // These labels are the ones check() grants commands to; a window under another label would
    // have all of them refused.
    context.windows = {window("main", "index.html", false),
                       window("palette", "palette.html", true)};
    // Coming back from run() is treated as a failure: the error is logged and the process ends
    // with status 101.
    auto failed = builder->run(std::move(context));
    qv::log::error("shell probe could not run: {}", failed.error());
    return 101;
}
