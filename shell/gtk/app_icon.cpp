/*
 * Asks GTK's default icon theme for the application id; a missing theme counts like a missing
 * icon.
 */
#include "shell/gtk/app_icon.h"

#include <gtk/gtk.h>

#include "config/build_settings.h"

namespace qv::shell::gtk {

std::string installed_icon_name() {
    std::string name(config::build::kAppId);
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    return theme && gtk_icon_theme_has_icon(theme, name.c_str()) ? name : std::string();
}

}  // namespace qv::shell::gtk
