#pragma once
// Bytes as C++ source: adjacent narrow string literals, one per line, which g++ reads far faster
// than a brace list of numbers.
#include <ostream>
#include <string_view>

namespace qv::asset_gen {

// Writes `bytes` as "..." "..." lines of at most about `width` characters, each indented by
// `indent`. Printable ASCII is written as is; everything else, and '"', '\\' and '?', as a
// three-digit octal escape (so a following digit can never join it).
void write_string_literal(std::ostream& out, std::string_view bytes, std::string_view indent,
                          std::size_t width = 120);

}  // namespace qv::asset_gen
