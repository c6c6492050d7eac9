/*
 * Runs load_saved_hotkey on a fresh in-memory database for each case and checks both the returned
 * spec and the line it logs. A missing table, a missing row, a value that does not parse and a
 * combination that breaks the hotkey rule each give kDefaultHotkey with a message of their own;
 * only the valid row gives its own spec.
 */
#include "app/startup/saved_hotkey.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"

namespace qv::startup {
namespace {

std::vector<std::string> g_lines;
void keep(std::string_view line) { g_lines.emplace_back(line); }

TEST(SavedHotkey, EachOutcomeHasItsMessage) {
    struct Case {
        const char* setup;
        HotkeySpec spec;
        const char* line;
    };
    // In the third case the JSON text is 38 characters long, so column 38 is its closing brace,
    // where the missing field is noticed. The last case parses, but Shift alone with key 65 is
    // refused by the rule.
    const Case cases[] = {
        {"", kDefaultHotkey, "Settings table doesn't exist, using default hotkey"},
        {"CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);", kDefaultHotkey,
         "No saved hotkey found, using default"},
        {"CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
         "INSERT INTO settings VALUES ('hotkey', '{\"ctrl\":true,\"shift\":false,\"alt\":true}');",
         kDefaultHotkey,
         "Failed to parse saved hotkey, using default: missing field `vk` at line 1 column 38"},
        {"CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
         "INSERT INTO settings VALUES ('hotkey', "
         "'{\"ctrl\":true,\"shift\":false,\"alt\":true,\"vk\":75}');",
         HotkeySpec{true, false, true, 75},
         "Loaded saved hotkey settings: HotkeySpec { ctrl: true, shift: false, alt: true, vk: 75 "
         "}"},
        {"CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT);"
         "INSERT INTO settings VALUES ('hotkey', "
         "'{\"ctrl\":false,\"shift\":true,\"alt\":false,\"vk\":65}');",
         kDefaultHotkey,
         "Saved hotkey HotkeySpec { ctrl: false, shift: true, alt: false, vk: 65 } breaks the "
         "rule (A global hotkey needs Ctrl or Alt; only F1-F24 may be used alone or with "
         "Shift), using default"},
    };
    for (const auto& c : cases) {
        auto database = db::Database::open(":memory:");
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->execute_batch(c.setup));
        g_lines.clear();
        log::set_sink(keep);
        HotkeySpec spec = load_saved_hotkey(*database);
        log::set_sink(nullptr);
        EXPECT_EQ(spec, c.spec) << c.line;
        // Comparing the whole list also fails on an additional line.
        EXPECT_EQ(g_lines, std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace qv::startup
