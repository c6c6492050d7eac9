#pragma once
// The default window icon: 32 x 32 straight RGBA, a dark grey square with arc-cut corners and a
// white "Q". Computed at compile time; the pixels live in the program's read-only data.
#include <cstdint>
#include <vector>

#include "config/app_context.h"

namespace qv::config {

Icon default_icon();

inline constexpr std::uint32_t kMaxIconSize = 256;

// The same drawing at `size` x `size` pixels (1 to kMaxIconSize), in the same pixel layout; at 32
// it is the default icon's pixels. For the icon theme's images.
std::vector<std::uint8_t> render_icon(std::uint32_t size);

}  // namespace qv::config
