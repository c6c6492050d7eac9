#include <fmt/format.h>
#include <gio/gio.h>

#include <cstdint>
#include <string>

#include "base/debug_text.h"
#include "config/build_settings.h"
#include "shell/gtk/gtk_shell.h"

namespace qv::shell::gtk {
namespace {

// A stable name for the folder on the bus (the same in every build, unlike std::hash): FNV-1a.
std::string application_id(const std::filesystem::path& data_dir) {
    std::error_code ignored;
    const std::string text = std::filesystem::weakly_canonical(data_dir, ignored).string();
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text.empty() ? data_dir.string() : text) {
        hash = (hash ^ c) * 1099511628211ull;
    }
    return fmt::format("{}.f{:016x}", config::build::kAppId, hash);
}

// The first copy on the bus: owns the folder's name there (and its lock file) for its life.
class BusInstance final : public Instance {
  public:
    BusInstance(GApplication* application, std::unique_ptr<Instance> lock)
        : application_(application), lock_(std::move(lock)) {
        g_signal_connect(application_, "activate", G_CALLBACK(on_activate_signal), this);
    }
    ~BusInstance() override {
        g_signal_handlers_disconnect_by_data(application_, this);
        g_object_unref(application_);
    }
    void on_activate(std::function<void()> handler) override { handler_ = std::move(handler); }

  private:
    static void on_activate_signal(GApplication*, gpointer data) {
        auto* self = static_cast<BusInstance*>(data);
        if (self->handler_) self->handler_();
    }

    GApplication* application_;
    std::unique_ptr<Instance> lock_;
    std::function<void()> handler_;
};

}  // namespace

InstanceClaim claim_single_instance(const std::filesystem::path& data_dir) {
    const std::string id = application_id(data_dir);
    GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    GError* error = nullptr;
    if (!application || !g_application_register(application, nullptr, &error)) {
        g_clear_error(&error);
        if (application) g_object_unref(application);
        return lock_data_folder(data_dir);
    }
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        // The activation is sent without waiting for an answer; it must leave before we end.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application)) {
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        g_object_unref(application);
        return std::unexpected(InstanceRefusal{
            0, fmt::format("Quorvinel is already running with the data folder {}; brought its "
                           "main window to the front",
                           debug_quote(data_dir.string()))});
    }
    // Also on the bus: a copy started where this bus cannot be reached holds only the lock.
    auto lock = lock_data_folder(data_dir);
    if (!lock) {
        g_object_unref(application);
        return std::unexpected(std::move(lock.error()));
    }
    if (!g_application_get_dbus_connection(application)) {
        g_object_unref(application);  // no session bus: GLib made it a primary without a name
        return lock;
    }
    return std::make_unique<BusInstance>(application, std::move(*lock));
}

}  // namespace qv::shell::gtk
