#include "shell/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/app_icon.h"

namespace qv::shell::gtk {
namespace {

struct MenuTarget {
    std::function<void(const std::string&)> on_item;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* target = static_cast<MenuTarget*>(data);
    if (target->on_item) target->on_item(target->id);
}

// Writes the icon as a PNG into `icon_dir`, made afresh; empty when there is no usable image.
std::string write_icon(const TrayConfig& config, const std::filesystem::path& icon_dir) {
    std::size_t expected = static_cast<std::size_t>(config.icon_width) * config.icon_height * 4;
    if (config.icon_rgba.empty() || config.icon_rgba.size() != expected) return {};
    std::error_code error;
    std::filesystem::remove_all(icon_dir, error);
    if (::mkdir(icon_dir.c_str(), 0700) != 0) return {};
    std::string path = (icon_dir / "tray.png").string();
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        config.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(config.icon_width),
        static_cast<int>(config.icon_height), static_cast<int>(config.icon_width * 4), nullptr,
        nullptr);
    bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved ? path : std::string();
}

// The indicator asks for the session bus and watches for the tray host each on its own. Should
// it hear of the host before it has the bus (an order a busy machine gives), it never registers
// with the host at all. So an indicator that has not registered a moment after it was made, while
// a host is on the bus, is made again, a few times at most.
constexpr guint kRegisteredWithinMs = 3000;
constexpr int kMostRemakes = 3;

// The indicator's bus, connected here first so that the indicator gets it at once. Kept for the
// life of the process; null without a session bus.
GDBusConnection* session_bus() {
    static GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    return bus;
}

bool tray_host_present() {
    GDBusConnection* bus = session_bus();
    if (!bus) return false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
        G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
    if (!reply) return false;
    gboolean present = FALSE;
    g_variant_get(reply, "(b)", &present);
    g_variant_unref(reply);
    return present;
}

// What an indicator is made of, the last one made here, and whether it has registered with a host.
struct Keeper {
    GObject** tray;
    GObject* made = nullptr;  // in `*tray` unless the tray was built anew since
    GtkWidget* menu;          // a reference of its own
    std::string icon;
    std::string title;
    bool registered = false;
    int remakes = 0;
};

void on_connection_changed(AppIndicator*, gboolean connected, gpointer data) {
    static_cast<Keeper*>(data)->registered = connected;
}

// Puts a new indicator in `*keeper.tray`, letting the one there go.
bool make_indicator(Keeper& keeper) {
    if (GObject* old = std::exchange(*keeper.tray, nullptr)) {
        g_signal_handlers_disconnect_by_data(old, &keeper);
        // An indicator stuck this way keeps a reference to itself, and with it its item on the
        // bus; passive, it shows no icon of its own should the host go away.
        app_indicator_set_status(APP_INDICATOR(old), APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(old);
    }
    keeper.made = nullptr;
    (void)session_bus();
    // Each indicator's item lies under a path made of its id, so a remade one needs an id of its
    // own.
    const std::string id = keeper.remakes == 0 ? std::string("quorvinel")
                                               : "quorvinel_" + std::to_string(keeper.remakes);
    AppIndicator* indicator = app_indicator_new(id.c_str(), keeper.icon.c_str(),
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return false;
    g_signal_connect(indicator, "connection-changed", G_CALLBACK(on_connection_changed), &keeper);
    // The indicator has no tooltip of its own; its title is what hosts show on hover.
    if (!keeper.title.empty()) app_indicator_set_title(indicator, keeper.title.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(keeper.menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    *keeper.tray = keeper.made = G_OBJECT(indicator);
    keeper.registered = false;
    return true;
}

void forget(Keeper* keeper) {
    if (keeper->made && *keeper->tray == keeper->made) {
        g_signal_handlers_disconnect_by_data(keeper->made, keeper);
    }
    g_object_unref(keeper->menu);
    delete keeper;
}

gboolean check_registered(gpointer data) {
    auto* keeper = static_cast<Keeper*>(data);
    // Without a host there is nothing to register with now; when one comes, the indicator has
    // long had its bus and registers by itself.
    if (*keeper->tray != keeper->made || keeper->registered || keeper->remakes == kMostRemakes ||
        !tray_host_present()) {
        forget(keeper);
        return G_SOURCE_REMOVE;
    }
    ++keeper->remakes;
    if (!make_indicator(*keeper)) {
        forget(keeper);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

}  // namespace

std::filesystem::path tray_icon_folder(const std::filesystem::path& data_dir) {
    std::error_code error;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::is_directory(runtime, error)) {
        return std::filesystem::path(runtime) / "quorvinel-tray";
    }
    return data_dir / "quorvinel-tray";
}

std::expected<void, std::string> build_tray(TrayConfig& config,
                                            const std::filesystem::path& icon_dir, GObject*& tray) {
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : config.menu) {
        GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
        auto* target = new MenuTarget{config.on_menu_item, item.id};
        g_signal_connect_data(
            widget, "activate", G_CALLBACK(on_item_activate), target,
            [](gpointer data, GClosure*) { delete static_cast<MenuTarget*>(data); },
            GConnectFlags(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
    }
    gtk_widget_show_all(menu);

    // The indicator takes an icon name or an image file.
    std::string icon = installed_icon_name();
    if (icon.empty()) icon = write_icon(config, icon_dir);
    auto* keeper = new Keeper{.tray = &tray, .menu = menu, .icon = icon, .title = config.tooltip};
    g_object_ref_sink(menu);
    if (!make_indicator(*keeper)) {
        forget(keeper);
        return std::unexpected("cannot create the tray icon");
    }
    g_timeout_add(kRegisteredWithinMs, check_registered, keeper);
    return {};
}

}  // namespace qv::shell::gtk
