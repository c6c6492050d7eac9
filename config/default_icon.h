#pragma once
// The default window icon: 32 x 32 straight RGBA, a dark grey square with arc-cut corners and a
// white "Q". Computed at compile time; the pixels live in the program's read-only data.
#include "config/app_context.h"

namespace qv::config {

Icon default_icon();

}  // namespace qv::config
