#include "base/json_string_scanner.h"

#include <cstring>

namespace qv {

std::size_t json_string_end(std::string_view text, std::size_t open) {
    // Most of a long text is inside its strings: the search jumps from quote to quote.
    for (std::size_t at = open + 1; at < text.size();) {
        const void* found = std::memchr(text.data() + at, '"', text.size() - at);
        if (!found) break;
        const std::size_t quote =
            static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > open + 1 && text[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) return quote;
        at = quote + 1;
    }
    return std::string_view::npos;
}

}  // namespace qv
