#include "shell/gtk/automation.h"

#include "shell/gtk/gtk_app.h"

namespace qv::shell::gtk {
namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkApp*>(data)->view_for_automation();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* app = static_cast<GtkApp*>(data);
    const auto& identity = app->context().identity;
    // The driver matches the session's browserName against this name.
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, identity.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(identity.semver.major),
                                        static_cast<guint64>(identity.semver.minor),
                                        static_cast<guint64>(identity.semver.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), app);
}

}  // namespace

void enable_automation(GtkApp& app, WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &app);
}

}  // namespace qv::shell::gtk
