/*
 * Checks the order in which choose_data_folder tries its bases and where old_database_path points.
 * Environment, executable and current folder are handed in as a Surroundings value, so the results
 * do not depend on the machine running the test.
 */
#include "app/startup/data_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace qv::startup {
namespace {

Surroundings with(std::map<std::string, std::string> env,
                  std::optional<std::filesystem::path> exe = "/opt/qv/quorvinel",
                  std::optional<std::filesystem::path> cwd = "/work") {
    Surroundings where;
    where.env = [env = std::move(env)](const char* name) -> std::optional<std::string> {
        // A name missing from the map acts as an unset variable, while an empty string is a
        // variable that is set but empty.
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    where.executable = std::move(exe);
    where.current_dir = std::move(cwd);
    return where;
}

TEST(DataFolder, FirstUsableBaseWins) {
    struct Case {
        std::map<std::string, std::string> env;
        std::filesystem::path folder;
    };
    // The byte 0xFF never occurs in UTF-8. Such a value is passed over just like an empty one, so
    // APPDATA wins in both rows.
    const std::string bad_utf8 = "/x\xff";
    const Case cases[] = {
        {{{"LOCALAPPDATA", "/l"}, {"APPDATA", "/a"}}, "/l/quorvinel"},
        {{{"APPDATA", "/a"}, {"XDG_DATA_HOME", "/x"}}, "/a/quorvinel"},
        {{{"LOCALAPPDATA", ""}, {"APPDATA", "/a"}}, "/a/quorvinel"},
        {{{"LOCALAPPDATA", bad_utf8}, {"APPDATA", "/a"}}, "/a/quorvinel"},
        {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x/quorvinel"},
        {{{"HOME", "/h"}}, "/h/.local/share/quorvinel"},
        {{}, "/opt/qv"},  // the executable's folder, without a sub-folder
    };
    for (const auto& c : cases) EXPECT_EQ(choose_data_folder(with(c.env)), c.folder);
}

TEST(DataFolder, WithoutExecutableTheCurrentFolderThenNothing) {
    EXPECT_EQ(choose_data_folder(with({}, std::nullopt)), "/work");
    EXPECT_EQ(choose_data_folder(with({}, std::nullopt, std::nullopt)), "");
    EXPECT_EQ(old_database_path(with({})), "/opt/qv/prompts.db");
    // The path stays relative here, although /work is given as the current folder.
    EXPECT_EQ(old_database_path(with({}, std::nullopt)), "prompts.db");
}

}  // namespace
}  // namespace qv::startup
