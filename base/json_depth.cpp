/*
 * Counts the brackets and braces open at each point of the text, skipping strings, and stops at
 * the first that exceeds the limit.
 */
#include "base/json_depth.h"

#include "base/json_string_scanner.h"

namespace qv {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            at = json_string_end(text, at);
            if (at == std::string_view::npos) return false;  // the rest is one open string
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Closers without an opener are ignored, since the unsigned depth would wrap around
            // below 0.
            --depth;
        }
    }
    return false;
}

}  // namespace qv
