/*
 * Names each WebKit automation session and answers its requests for views. enable_automation puts
 * copies of the identity and the callback in one heap object, and that pointer travels as signal
 * data from the context to each session.
 */
#include "shell/gtk/automation.h"

namespace qv::shell::gtk {
namespace {

struct Automation {
    config::Identity identity;
    NextView next_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Automation*>(data)->next_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* automation = static_cast<Automation*>(data);
    const auto& identity = automation->identity;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, identity.product_name.c_str());
    webkit_application_info_set_version(info, static_cast<guint64>(identity.semver.major),
                                        static_cast<guint64>(identity.semver.minor),
                                        static_cast<guint64>(identity.semver.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Each session gets the same object, so a later session continues with whatever next_view has
    // left.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), automation);
}

}  // namespace

void enable_automation(WebKitWebContext* context, const config::Identity& identity,
                       NextView next_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Lives as long as the context, which lives until the process ends.
    auto* automation = new Automation{.identity = identity, .next_view = std::move(next_view)};
    // The closure owns the object: GLib runs the deleting lambda when the handler goes away, so
    // nothing else may free it.
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(on_automation_started), automation,
        [](gpointer owned, GClosure*) { delete static_cast<Automation*>(owned); }, GConnectFlags{});
}

}  // namespace qv::shell::gtk
