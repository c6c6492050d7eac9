#pragma once
// The program's icon in the desktop's icon theme. Main thread only.
#include <string>

namespace qv::shell::gtk {

// The application id when the icon theme has an image of that name (an installed program: the
// install puts its images into hicolor), else empty: the windows and the tray then show the
// built-in icon.
std::string installed_icon_name();

}  // namespace qv::shell::gtk
