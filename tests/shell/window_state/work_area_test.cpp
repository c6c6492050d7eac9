#include "shell/window_state/work_area.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace qv::shell {
namespace {

// Two monitors side by side, each with a panel taking 30 pixels at its top.
const std::vector<ScreenRect> kTwoMonitors = {{0, 30, 1280, 770}, {1280, 30, 1920, 1050}};

TEST(FitOntoWorkArea, BringsWindowsOffEveryMonitorBackAndKeepsTheRest) {
    struct Case {
        ScreenRect window;
        ScreenRect fitted;
    } cases[] = {
        // Wholly inside one work area: left alone, also on the second monitor.
        {{100, 100, 800, 600}, {100, 100, 800, 600}},
        {{1500, 200, 800, 600}, {1500, 200, 800, 600}},
        // Far off to the bottom right: into the nearest area's corner, size kept.
        {{4000, 3000, 800, 600}, {2400, 480, 800, 600}},
        // Above and left of everything: into the first monitor below its panel.
        {{-5000, -5000, 800, 600}, {0, 30, 800, 600}},
        // Under the panel, partly: moved down just enough.
        {{200, 0, 800, 600}, {200, 30, 800, 600}},
        // Straddling both monitors: into the one it overlaps most.
        {{1000, 100, 800, 600}, {1280, 100, 800, 600}},
        {{700, 100, 800, 600}, {480, 100, 800, 600}},
        // Larger than the area it lands in: shrunk to that area.
        {{-100, 0, 1400, 900}, {0, 30, 1280, 770}},
        // Coordinates at the ends of an int do not overflow.
        {{INT_MAX - 10, INT_MAX - 10, 800, 600}, {2400, 480, 800, 600}},
        {{INT_MIN, INT_MIN, 800, 600}, {0, 30, 800, 600}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_onto_work_area(c.window, kTwoMonitors), c.fitted)
            << c.window.x << "," << c.window.y << " " << c.window.width << "x" << c.window.height;
    }
}

TEST(FitOntoWorkArea, WithoutUsableWorkAreasTheWindowStaysWhereItWas) {
    const ScreenRect window{4000, 3000, 800, 600};
    EXPECT_EQ(fit_onto_work_area(window, {}), window);
    const std::vector<ScreenRect> empty = {{0, 0, 0, 0}};
    EXPECT_EQ(fit_onto_work_area(window, empty), window);
}

}  // namespace
}  // namespace qv::shell
