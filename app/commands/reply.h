#pragma once
// Writing a handler's outcome to the invocation's responder: a result as its compact JSON text
// (null for none; a prompt by its own writer), an error text as a JSON string, unchanged.
#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/commands/result.h"
#include "app/records/json_forms.h"
#include "app/records/prompt_json.h"
#include "base/json.h"
#include "base/json_string_writer.h"
#include "shell/shell.h"

namespace qv::commands {

// The JSON value of a result: records by their JSON forms, lists as arrays, an absent optional as
// null, plain values as themselves.
template <typename T>
Json reply_json(const T& value) {
    if constexpr (requires { to_json(value); }) {
        return to_json(value);
    } else {
        return Json(value);
    }
}

template <typename T>
Json reply_json(const std::vector<T>& values) {
    Json array = Json::array();
    for (const auto& value : values) array.push_back(reply_json(value));
    return array;
}

template <typename T>
Json reply_json(const std::optional<T>& value) {
    return value ? reply_json(*value) : Json(nullptr);
}

template <typename T>
void send_reply(shell::Responder& responder, Result<T> outcome) {
    if (!outcome) {
        responder.reject(Json(std::move(outcome.error())));
        return;
    }
    if constexpr (std::is_void_v<T>) {
        responder.resolve("null");
    } else if constexpr (std::is_same_v<T, JsonText>) {
        if (outcome->shared) {
            responder.resolve_shared(std::move(outcome->shared));
        } else if (!outcome->held_tag.empty()) {
            responder.resolve_held(outcome->held_tag);
        } else {
            responder.resolve(std::move(outcome->text));
        }
    } else if constexpr (std::is_same_v<T, Prompt>) {
        responder.resolve(prompt_json_text(*outcome));
    } else if constexpr (std::is_same_v<T, std::string>) {
        // Written straight from the text: the export document is large.
        std::string text;
        text.reserve(outcome->size() + outcome->size() / 8 + 2);
        append_json_string(text, *outcome);
        responder.resolve(std::move(text));
    } else {
        std::string text;
        try {
            text = to_compact_json(reply_json(*outcome));
        } catch (const std::exception& error) {
            responder.reject(Json(error.what()));
            return;
        }
        responder.resolve(std::move(text));
    }
}

}  // namespace qv::commands
