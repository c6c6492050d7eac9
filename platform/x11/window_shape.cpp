/*
 * Gives a window's bounding and input shapes an empty region, or removes both, over a short-lived
 * connection and under an error trap whose result becomes the returned text.
 */
#include "platform/x11/window_shape.h"

#include <X11/extensions/shape.h>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {

std::expected<void, std::string> shape_to_nothing(NativeWindow window, bool nothing) {
    auto display = open_x_display(nullptr);
    if (!display) return std::unexpected(display.error());
    std::expected<void, std::string> done;
    int event_base = 0;
    int error_base = 0;
    if (!XShapeQueryExtension(*display, &event_base, &error_base)) {
        done = std::unexpected("the X server has no shape extension");
    } else {
        // The trap's destructor syncs the display, so this scope has to end before XCloseDisplay.
        X11ErrorTrap trap(*display);
        const auto id = static_cast<::Window>(window);
        for (int kind : {ShapeBounding, ShapeInput}) {
            if (nothing) {
                // Zero rectangles with ShapeSet make an empty region; a None mask removes the
                // shape instead.
                XShapeCombineRectangles(*display, id, kind, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            } else {
                XShapeCombineMask(*display, id, kind, 0, 0, None, ShapeSet);
            }
        }
        if (trap.failed()) done = std::unexpected("the window could not be shaped");
    }
    XCloseDisplay(*display);
    return done;
}

}  // namespace qv::platform
