#pragma once
// How deeply a JSON text nests its arrays and objects, read from the text alone. Values are
// copied, compared and written one call per level, so outside input nested deeper than the limit
// is refused before it is parsed; no value deeper than that ever exists.
#include <cstddef>
#include <string_view>

namespace qv {

// The nesting the program's readers of outside JSON allow; their values need a few levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Whether brackets and braces outside strings nest deeper than `limit` anywhere in `text`. Reads
// the text once, without recursion; says nothing about whether it is valid JSON.
bool json_nests_deeper_than(std::string_view text, std::size_t limit);

}  // namespace qv
