#include "base/json_depth.h"

#include "base/json_strings.h"

namespace qv {

bool json_nests_deeper_than(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    JsonStrings strings;
    for (char c : text) {
        if (strings.inside(c)) continue;
        if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace qv
