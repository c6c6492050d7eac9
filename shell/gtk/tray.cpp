#include "shell/gtk/tray.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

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
    // The indicator asks for the session bus asynchronously and, when that answer comes late on a
    // busy machine, never registers with the tray host. Connected here first, the bus is shared
    // and the indicator gets it at once. Kept for the life of the process.
    static GDBusConnection* session_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    (void)session_bus;
    AppIndicator* indicator = app_indicator_new("quorvinel", icon.empty() ? "" : icon.c_str(),
                                                APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator) return std::unexpected("cannot create the tray icon");
    // The indicator has no tooltip of its own; its title is what hosts show on hover.
    if (!config.tooltip.empty()) app_indicator_set_title(indicator, config.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    if (tray) g_object_unref(tray);
    tray = G_OBJECT(indicator);
    return {};
}

}  // namespace qv::shell::gtk
