/*
 * Moves and, where needed, shrinks a window rectangle so that it lies on one monitor's work area.
 * fit_onto_work_area picks the area, by overlap or else by distance, and fit then adjusts the
 * rectangle. The helpers overlap, gap and fit work along a single axis, so they run once for x and
 * once for y.
 */
#include "shell/window_state/work_area.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace qv::shell {
namespace {

// 64-bit, since coordinates read from a file can be anything an int holds.
std::int64_t overlap(std::int64_t start, std::int64_t length, std::int64_t area_start,
                     std::int64_t area_length) {
    // The difference is negative when the ranges lie apart, hence the floor of 0. Start 1500 and
    // length 800 on an area from 0 to 1920 share 420.
    return std::max<std::int64_t>(
        0, std::min(start + length, area_start + area_length) - std::max(start, area_start));
}

std::int64_t gap(std::int64_t start, std::int64_t length, std::int64_t area_start,
                 std::int64_t area_length) {
    if (start + length < area_start) return area_start - (start + length);
    if (start > area_start + area_length) return start - (area_start + area_length);
    return 0;
}

bool contains(const ScreenRect& area, const ScreenRect& window) {
    return overlap(window.x, window.width, area.x, area.width) == window.width &&
           overlap(window.y, window.height, area.y, area.height) == window.height;
}

// Into [area_start, area_start + area_length): shrunk when longer, then moved.
void fit(int& start, int& length, int area_start, int area_length) {
    length = std::min(length, area_length);
    // Not below area_start, as clamp requires, because length was cut first. Start 1800 and length
    // 800 on 0 to 1920 give 1120 for both last and start.
    const std::int64_t last = static_cast<std::int64_t>(area_start) + area_length - length;
    start = static_cast<int>(std::clamp<std::int64_t>(start, area_start, last));
}

}  // namespace

ScreenRect fit_onto_work_area(ScreenRect window, std::span<const ScreenRect> work_areas) {
    const ScreenRect* best = nullptr;
    std::int64_t best_overlap = 0;
    std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
    for (const auto& area : work_areas) {
        if (area.width <= 0 || area.height <= 0) continue;
        if (contains(area, window)) return window;
        const std::int64_t shared = overlap(window.x, window.width, area.x, area.width) *
                                    overlap(window.y, window.height, area.y, area.height);
        const std::int64_t dx = gap(window.x, window.width, area.x, area.width);
        const std::int64_t dy = gap(window.y, window.height, area.y, area.height);
        const std::int64_t distance = dx * dx + dy * dy;
        // The first usable area is taken, and a tie keeps the earlier one. Distance decides only
        // while no area overlaps. A window at x 1800, 800 wide, shares 120 columns with 0 to 1920
        // and 680 with 1920 to 3840, so with equal heights the second wins.
        if (!best || shared > best_overlap ||
            (shared == 0 && best_overlap == 0 && distance < best_distance)) {
            best = &area;
            best_overlap = shared;
            best_distance = distance;
        }
    }
    if (!best) return window;
    fit(window.x, window.width, best->x, best->width);
    fit(window.y, window.height, best->y, best->height);
    return window;
}

}  // namespace qv::shell
