#pragma once
// What a command handler returns: its result value, or the error text the page receives unchanged.
#include <expected>
#include <memory>
#include <string>

namespace qv::commands {

template <typename T>
using Result = std::expected<T, std::string>;

// A result already written as its compact JSON text; the reply hands the text on as it is. A
// text that is kept as well (a list reply) is handed on shared instead, without a copy; with
// neither, `held_tag` names the reply the caller holds, which is still current.
struct JsonText {
    std::string text;
    std::shared_ptr<const std::string> shared;
    std::string held_tag{};
};

}  // namespace qv::commands
