#pragma once
// The JSON forms of the records: every field, in field order, an empty optional as null, times as
// JSON time texts ("...Z"). Write them with to_compact_json (command results, the stored hotkey).
// A prompt's form is written as text by its own writer (prompt_json.h), which the listings share.
// Pure functions; any thread.
#include <optional>
#include <string>
#include <vector>

#include "app/records/records.h"
#include "base/json.h"

namespace qv {

// {"id","prompt_id","version_number","title","content","category","tags","created_at"}
Json to_json(const PromptVersion& version);
// {"ctrl","shift","alt","vk"}; the default hotkey is {"ctrl":true,"shift":true,"alt":false,"vk":32}
Json to_json(const HotkeySpec& spec);
// {"version","body","date"}
Json to_json(const UpdateInfo& info);

// Lists in list order; an empty list is [].
Json to_json(const std::vector<PromptVersion>& versions);
Json to_json(const std::vector<std::string>& texts);

// An absent record is null.
Json to_json(const std::optional<HotkeySpec>& spec);
Json to_json(const std::optional<UpdateInfo>& info);

}  // namespace qv
