/*
 * Maps insertion methods to string literals, so the returned views stay valid.
 */
#include "inserter/insert_options.h"

namespace qv {

std::string_view debug_name(InsertMethod method) {
    switch (method) {
        case InsertMethod::Auto:
            return "Auto";
        case InsertMethod::SendInput:
            return "SendInput";
        case InsertMethod::Clipboard:
            return "Clipboard";
    }
    // A value outside the enum also reads "Auto".
    return "Auto";
}

}  // namespace qv
