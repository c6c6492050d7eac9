// The yardstick for the launch benchmark: a bare GTK program with two windows, one web view each,
// loading the same embedded pages through a custom scheme, with no bridge, no database and no
// application around them. Drivable by WebKitWebDriver (--automation) like the program. The pages
// talk to a scripted bridge holding the program's first-start library, so both sides show (and
// count the tokens of) the same three prompts.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/commands/sample_prompts.h"
#include "base/json.h"
#include "config/app_context.h"
#include "config/assets.h"

namespace {

// Set by main before the scheme is registered, since serve reads it as the base policy of each
// request; an earlier load would get an empty one.
std::string g_csp;
std::vector<WebKitWebView*> g_views;
// Index of the next view to hand out. It only grows, so no view is given out twice, and a later
// session goes on where the previous one stopped.
std::size_t g_handed = 0;

void serve(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = qv::config::serve_asset(path ? path : "/", g_csp);
    if (!asset) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // WebKit reads the stream after this function has returned, so the body moves to the heap. The
    // GBytes points into that string without copying it, and deletes it when the last reference
    // goes.
    auto* body = new std::string(std::move(asset->body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    // The response takes ownership of the headers, so they are not released below with the other
    // objects.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (asset->csp)
        soup_message_headers_append(headers, "Content-Security-Policy", asset->csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// A bridge answered in the page itself from a fixed library: the program's first-start prompts,
// their tags and categories; any other command answers null.
std::string scripted_bridge(const std::string& label) {
    qv::Json prompts = qv::Json::array();
    // Sets, so that a tag or category shared by several prompts is listed once, in sorted order.
    std::set<std::string_view> tags, categories;
    int n = 0;
    for (const auto& sample : qv::commands::sample_prompts()) {
        prompts.push_back({{"id", "bare-" + std::to_string(++n)},
                           {"title", sample.title},
                           {"content", sample.content},
                           {"category", sample.category},
                           {"tags", sample.tags},
                           {"favorite", false},
                           {"usage_count", 0},
                           {"created_at", "2025-01-01T00:00:00.000Z"},
                           {"updated_at", "2025-01-01T00:00:00.000Z"}});
        tags.insert(sample.tags.begin(), sample.tags.end());
        categories.insert(sample.category);
    }
    // Keyed by command name alone: the bridge ignores arguments, so the paginated and search
    // commands return the full list whatever page or text is asked for.
    const qv::Json answers = {
        {"list_prompts", prompts},
        {"list_prompts_paginated", prompts},
        {"search_prompts", prompts},
        {"count_prompts", prompts.size()},
        {"get_all_tags", tags},
        {"get_all_categories", categories},
        {"get_current_hotkey", {{"ctrl", true}, {"shift", true}, {"alt", false}, {"vk", 32}}},
    };
    return "(() => { const answers = " + qv::to_compact_json(answers) +
           "; window.__QV_BRIDGE__ = { label: " + qv::to_compact_json(qv::Json(label)) +
           ", call: (cmd) => Promise.resolve(JSON.stringify({ ok: true, value: "
           "answers[cmd] ?? null })), setEventSink() {} }; })();";
}

// Views go out in the order main created them: first the main window's, then the palette's, and
// null for a third request.
WebKitWebView* hand_view(WebKitAutomationSession*, gpointer) {
    return g_handed < g_views.size() ? g_views[g_handed++] : nullptr;
}

void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "bare-webviews");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    // Read before gtk_init, which may remove arguments it recognises and shift the rest. The
    // switch counts only as the first argument.
    bool automation = argc > 1 && std::strcmp(argv[1], "--automation") == 0;
    gtk_init(&argc, &argv);
    qv::config::AppContext context = qv::config::build_app_context();
    g_csp = context.csp;
    WebKitWebContext* web = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(web, "qv", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(web), "qv");
    if (automation) {
        webkit_web_context_set_automation_allowed(web, TRUE);
        g_signal_connect(web, "automation-started", G_CALLBACK(automation_started), nullptr);
    }
    for (const auto& config : context.windows) {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        WebKitUserContentManager* content = webkit_user_content_manager_new();
        // Injected at document start so that window.__QV_BRIDGE__ exists before the page's own
        // scripts look for it.
        WebKitUserScript* script = webkit_user_script_new(
            scripted_bridge(config.label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
        gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(config.width),
                                    static_cast<int>(config.height));
        // These properties can be set only at construction, hence g_object_new. The view keeps its
        // own reference to the content manager, so the local one is dropped afterwards.
        auto* view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                         "is-controlled-by-automation", automation, nullptr));
        g_object_unref(content);
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        webkit_web_view_load_uri(view, ("qv://localhost/" + config.url).c_str());
        g_views.push_back(view);
        gtk_widget_show_all(window);
        // Showing everything first leaves the view inside marked visible; only the window is
        // hidden, so showing the window again is enough.
        if (config.label != "main") gtk_widget_hide(window);
    }
    gtk_main();
    return 0;
}
