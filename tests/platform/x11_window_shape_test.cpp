// GoogleTest first: Xlib's macros (None, Bool, Status) would break its headers.
// clang-format off
#include <gtest/gtest.h>
#include "platform/x11/window_shape.h"
// clang-format on

#include <X11/extensions/shape.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "platform/test_display.h"

namespace qv::platform {
namespace {

using testing::TestDisplay;

// The window's bounding extents and whether it has a bounding shape, and its number of input
// rectangles.
struct Shapes {
    bool bounding_shaped = false;
    unsigned width = 0;
    unsigned height = 0;
    int input_rectangles = 0;
    // Lets EXPECT_EQ compare all four values at once; the operator below prints them when they
    // differ.
    bool operator==(const Shapes&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Shapes& s) {
        return out << (s.bounding_shaped ? "shaped " : "unshaped ") << s.width << "x" << s.height
                   << ", " << s.input_rectangles << " input rectangles";
    }
};

// Asks the X server for the shapes it holds. For a window without a bounding shape the extents are
// those of the window itself; the clip values are only there because the call requires them.
Shapes shapes_of(Display* x, Window window) {
    Shapes shapes;
    Bool bounding = False;
    Bool clip = False;
    int bx = 0, by = 0, cx = 0, cy = 0;
    unsigned cw = 0, ch = 0;
    XShapeQueryExtents(x, window, &bounding, &bx, &by, &shapes.width, &shapes.height, &clip, &cx,
                       &cy, &cw, &ch);
    shapes.bounding_shaped = bounding;
    int ordering = 0;
    // With no input rectangles the result is null and the count stays 0, so there is nothing to
    // free.
    if (XRectangle* rectangles =
            XShapeGetRectangles(x, window, ShapeInput, &shapes.input_rectangles, &ordering)) {
        XFree(rectangles);
    }
    return shapes;
}

TEST(X11WindowShape, AWindowGoesToNothingOnScreenAndBackToItsWhole) {
    TestDisplay display(TestDisplay::Manager::Absent);
    ASSERT_FALSE(display.name().empty()) << display.error();
    const char* before = std::getenv("DISPLAY");
    // Copied, because setenv may invalidate the pointer that getenv returned.
    std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    // shape_to_nothing is given no display, so the private one is named through the environment.
    setenv("DISPLAY", display.name().c_str(), 1);
    Display* x = XOpenDisplay(display.name().c_str());
    ASSERT_NE(x, nullptr);
    Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 10, 10, 200, 100, 0, 0, 0);
    XMapWindow(x, window);
    // Xlib buffers requests; the sync makes sure the server has the window before
    // shape_to_nothing, which is not given this connection, refers to it.
    XSync(x, False);

    ASSERT_TRUE(shape_to_nothing(window, true));
    // Shaped with empty extents means nothing is drawn, and no input rectangles means that clicks
    // pass through.
    EXPECT_EQ(shapes_of(x, window), (Shapes{true, 0, 0, 0}));
    ASSERT_TRUE(shape_to_nothing(window, false));
    // The default state again: no bounding shape, the 200x100 size it was created with, and one
    // rectangle taking input.
    EXPECT_EQ(shapes_of(x, window), (Shapes{false, 200, 100, 1}));

    // A window no client made.
    auto missing = shape_to_nothing(0x3fffff0, true);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "the window could not be shaped");
    XCloseDisplay(x);
    // A variable that was not set is removed again, as an empty DISPLAY would not be the same.
    if (kept) {
        setenv("DISPLAY", kept->c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
}

}  // namespace
}  // namespace qv::platform
