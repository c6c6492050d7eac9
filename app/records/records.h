#pragma once
// The plain value records that pass between the database, the command handlers and the pages.
// Fields are declared in the order their JSON forms write them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time_text.h"
#include "hotkey/hotkey_record.h"  // HotkeySpec, the hotkey's own record

namespace qv {

struct Prompt {
    std::string id;
    std::string title;
    std::string content;
    std::optional<std::string> category;
    std::vector<std::string> tags;
    bool favorite = false;
    std::int64_t usage_count = 0;
    UtcTime created_at;
    UtcTime updated_at;
    bool operator==(const Prompt&) const = default;
};

struct PromptVersion {
    std::int64_t id = 0;
    std::string prompt_id;
    std::int64_t version_number = 0;
    std::string title;
    std::string content;
    std::optional<std::string> category;
    std::vector<std::string> tags;
    UtcTime created_at;
    bool operator==(const PromptVersion&) const = default;
};

struct CreatePromptRequest {
    std::string title;
    std::string content;
    std::optional<std::string> category;
    std::vector<std::string> tags;
    bool operator==(const CreatePromptRequest&) const = default;
};

// The category of an update has three states: not given, cleared (null), or set to a text.
struct CategoryChange {
    enum class Kind { NotGiven, Cleared, Set };
    Kind kind = Kind::NotGiven;
    std::string text;  // when Set
    bool operator==(const CategoryChange&) const = default;
};

struct UpdatePromptRequest {
    std::optional<std::string> title;
    std::optional<std::string> content;
    CategoryChange category;
    std::optional<std::vector<std::string>> tags;
    std::optional<bool> favorite;
    bool operator==(const UpdatePromptRequest&) const = default;
};

struct UpdateInfo {
    std::string version;
    std::optional<std::string> body;
    std::optional<std::string> date;
    bool operator==(const UpdateInfo&) const = default;
};

// A row of the prompts table before schema version 1; its tags are the raw legacy JSON text.
struct LegacyPromptRow {
    std::string id;
    std::string title;
    std::optional<std::string> category;
    std::optional<std::string> tags;
};

}  // namespace qv
