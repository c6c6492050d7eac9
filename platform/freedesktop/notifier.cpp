/*
 * Sends a desktop notification over the session bus in asynchronous steps: notify copies the texts
 * and asks for the bus, on_bus makes the Notify call, and on_reply takes the answer. Failures at
 * either step end in an info log line, so the caller never learns of them.
 */
#include "platform/freedesktop/notifier.h"

#include <gio/gio.h>

#include <string>

#include "base/diag.h"

namespace qv::platform {
namespace {

constexpr std::string_view kTarget = "platform::notifier";
constexpr int kCallLimitMs = 5000;

struct Message {
    std::string app_name;
    std::string summary;
    std::string body;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection*>(source), result, &error);
    // The returned id is not kept, but the reply is owned here and must be released.
    if (reply) g_variant_unref(reply);
    if (error) {
        diag::info(kTarget, "Notification not shown: {}", error->message);
        g_error_free(error);
    }
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the Message that notify allocated, so it is freed on each path out.
    std::unique_ptr<Message> message(static_cast<Message*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        diag::info(kTarget, "Notification not shown: {}", error ? error->message : "no bus");
        if (error) g_error_free(error);
        return;
    }
    // The two null pointers stand for an empty action list and empty hints; -1 leaves the display
    // time to the server.
    g_dbus_connection_call(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", message->app_name.c_str(), 0u, "",
                      message->summary.c_str(), message->body.c_str(), nullptr, nullptr, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, nullptr, on_reply, nullptr);
    // Drops only the reference from g_bus_get_finish; the pending call keeps its own.
    g_object_unref(bus);
}

class FreedesktopNotifier final : public Notifier {
  public:
    explicit FreedesktopNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

    void notify(std::string_view summary, std::string_view body) override {
        // The views may end with the caller, so the texts are copied for the later callback.
        auto* message = new Message{app_name_, std::string(summary), std::string(body)};
        g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, message);
    }

  private:
    std::string app_name_;
};

}  // namespace

std::unique_ptr<Notifier> make_freedesktop_notifier(std::string app_name) {
    return std::make_unique<FreedesktopNotifier>(std::move(app_name));
}

}  // namespace qv::platform
