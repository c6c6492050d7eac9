#pragma once
// Where a restored window may go: a saved position can lie off every monitor (the monitors
// changed since, or the file came from another machine), and a window placed there is invisible.
#include <span>

namespace qv::shell {

// A rectangle in screen coordinates.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// `window` as it may be restored: unchanged when it lies wholly inside one of `work_areas` (or
// there are none); otherwise moved into the work area it overlaps most, or the nearest one when
// it overlaps none, and shrunk only where it is larger than that area.
ScreenRect fit_onto_work_area(ScreenRect window, std::span<const ScreenRect> work_areas);

}  // namespace qv::shell
