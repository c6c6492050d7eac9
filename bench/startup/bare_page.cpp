// The yardstick of the start-up and memory benchmark: a bare GTK program with one window and one
// web view that loads one local page through the program's own page scheme and calls the native
// side once; no application, no database. The call prints "CALLED" on standard output and is
// answered with null. The page shows a line of text.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "config/assets.h"
#include "shell/gtk/page_scheme.h"

namespace {

constexpr std::string_view kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title>"
    "<script src=\"call.js\"></script></head><body><p>A bare page</p></body></html>";
constexpr std::string_view kScript =
    "window.webkit.messageHandlers.call.postMessage('init_app')"
    ".then(() => document.body.append(' called'));";

std::optional<qv::config::ServedAsset> serve(std::string_view path) {
    qv::config::ServedAsset asset;
    if (path == "/" || path == "/index.html") {
        asset.body = std::string(kPage);
        asset.mime_type = "text/html";
    } else if (path == "/call.js") {
        asset.body = std::string(kScript);
        asset.mime_type = "text/javascript";
    } else {
        return std::nullopt;
    }
    return asset;
}

gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                 gpointer) {
    std::puts("CALLED");
    std::fflush(stdout);
    JSCValue* answer = jsc_value_new_null(jsc_value_get_context(message));
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* web = webkit_web_context_new();
    qv::shell::gtk::register_page_scheme(web, serve);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "call",
                                                                           nullptr);
    g_signal_connect(content, "script-message-with-reply-received::call", G_CALLBACK(on_call),
                     nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "bare page");
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 700);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web,
                                              "user-content-manager", content, nullptr));
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_uri(view, "qv://localhost/index.html");
    gtk_widget_show_all(window);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_main();
    return 0;
}
