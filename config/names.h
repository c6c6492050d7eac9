#pragma once
// The labels of the two windows (config/events.h holds the names of the events).
#include <string_view>

namespace qv::config {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPaletteWindow = "palette";

}  // namespace qv::config
