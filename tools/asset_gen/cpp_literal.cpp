/*
 * Builds the literals one line at a time: each byte becomes itself or a four-character escape, and
 * flush writes out a full line.
 */
#include "tools/asset_gen/cpp_literal.h"

namespace qv::asset_gen {

void write_string_literal(std::ostream& out, std::string_view bytes, std::string_view indent,
                          std::size_t width) {
    // Without this, empty input would write nothing and leave the source without an expression.
    if (bytes.empty()) {
        out << indent << "\"\"";
        return;
    }
    std::string line;
    line.reserve(width + 8);
    bool first = true;
    auto flush = [&] {
        if (!first) out << '\n';
        out << indent << '"' << line << '"';
        line.clear();
        first = false;
    };
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\' && c != '?') {
            line += static_cast<char>(c);
        } else {
            line += '\\';
            line += static_cast<char>('0' + ((c >> 6) & 7));
            line += static_cast<char>('0' + ((c >> 3) & 7));
            line += static_cast<char>('0' + (c & 7));
        }
        // Checked after a whole byte, so no escape is split; at width 120 a line can reach 123.
        if (line.size() >= width) flush();
    }
    if (!line.empty()) flush();
}

}  // namespace qv::asset_gen
