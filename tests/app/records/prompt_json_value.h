#pragma once
// A prompt's JSON form built as a JSON value, field by field, for the tests of the text writer:
// what the JSON writer makes of it is the text the writer must give.
#include <vector>

#include "app/records/records.h"
#include "base/json.h"
#include "base/time_text.h"

namespace qv::testing {

inline Json prompt_json_value(const Prompt& prompt) {
    Json out = Json::object();
    out["id"] = prompt.id;
    out["title"] = prompt.title;
    out["content"] = prompt.content;
    out["category"] = prompt.category ? Json(*prompt.category) : Json(nullptr);
    out["tags"] = Json::array();
    for (const auto& tag : prompt.tags) out["tags"].push_back(tag);
    out["favorite"] = prompt.favorite;
    out["usage_count"] = prompt.usage_count;
    out["created_at"] = to_json_time_text(prompt.created_at);
    out["updated_at"] = to_json_time_text(prompt.updated_at);
    return out;
}

inline Json prompt_list_json_value(const std::vector<Prompt>& prompts) {
    Json out = Json::array();
    for (const auto& prompt : prompts) out.push_back(prompt_json_value(prompt));
    return out;
}

}  // namespace qv::testing
