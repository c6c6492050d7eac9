#pragma once
// What a command handler returns: its result value, or the error text the page receives unchanged.
#include <expected>
#include <string>

namespace qv::commands {

template <typename T>
using Result = std::expected<T, std::string>;

// A result already written as its compact JSON text; the reply hands the text on as it is.
struct JsonText {
    std::string text;
};

}  // namespace qv::commands
