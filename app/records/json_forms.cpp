/*
 * Builds a JSON value from each record, member by member in field order. Lists of versions go
 * through one template that calls the overload for a single record, and tags go through the
 * overload for texts. An absent text becomes null, so its key is still written.
 */
#include "app/records/json_forms.h"

#include "base/time_text.h"

namespace qv {
namespace {

Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

template <typename Record>
Json list(const std::vector<Record>& records) {
    // Started as an array because a default Json is null, and an empty list would then come out as
    // null instead of [].
    Json out = Json::array();
    for (const auto& record : records) out.push_back(to_json(record));
    return out;
}

}  // namespace

Json to_json(const PromptVersion& version) {
    Json out = Json::object();
    out["id"] = version.id;
    out["prompt_id"] = version.prompt_id;
    out["version_number"] = version.version_number;
    out["title"] = version.title;
    out["content"] = version.content;
    out["category"] = optional_text(version.category);
    out["tags"] = to_json(version.tags);
    out["created_at"] = to_json_time_text(version.created_at);
    return out;
}

Json to_json(const HotkeySpec& spec) {
    Json out = Json::object();
    out["ctrl"] = spec.ctrl;
    out["shift"] = spec.shift;
    out["alt"] = spec.alt;
    out["vk"] = spec.vk;
    return out;
}

Json to_json(const UpdateInfo& info) {
    Json out = Json::object();
    out["version"] = info.version;
    out["body"] = optional_text(info.body);
    out["date"] = optional_text(info.date);
    return out;
}

Json to_json(const std::vector<PromptVersion>& versions) { return list(versions); }

Json to_json(const std::vector<std::string>& texts) {
    // Starting as an array keeps the tags of a record without any at [] rather than null.
    Json out = Json::array();
    for (const auto& text : texts) out.push_back(text);
    return out;
}

Json to_json(const std::optional<HotkeySpec>& spec) {
    return spec ? to_json(*spec) : Json(nullptr);
}
Json to_json(const std::optional<UpdateInfo>& info) {
    return info ? to_json(*info) : Json(nullptr);
}

}  // namespace qv
