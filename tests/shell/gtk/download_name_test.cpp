/*
 * Checks how a suggested download name becomes a path to save to: first it is cut down to a bare
 * file name, then a number is added while the path is taken. Existing files are simulated by a
 * predicate, so the disk is not touched.
 */
#include "shell/gtk/download_name.h"

#include <gtest/gtest.h>

#include <set>

namespace qv::shell::gtk {
namespace {

TEST(DownloadNameTest, KeepsOnlyAPlainFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"quorvinel-backup-2026-07-14.json", "quorvinel-backup-2026-07-14.json"},
        {"../../etc/passwd", "passwd"},
        {"C:\\Users\\x\\evil.json", "evil.json"},
        {"line\nbreak.json", "linebreak.json"},
        {"", "download"},
        {"..", "download"},
        {"dir/", "download"},
    };
    for (const auto& [suggested, expected] : cases) {
        EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
    }
}

TEST(DownloadNameTest, NeverReplacesAnExistingFile) {
    const std::set<std::filesystem::path> taken = {"/d/a.json", "/d/a (1).json"};
    auto exists = [&](const std::filesystem::path& p) { return taken.contains(p); };
    // Both "a.json" and "a (1).json" are taken, so the count reaches 2, placed before the
    // extension.
    EXPECT_EQ(free_download_path("/d", "a.json", exists), "/d/a (2).json");
    EXPECT_EQ(free_download_path("/d", "b.json", exists), "/d/b.json");
}

}  // namespace
}  // namespace qv::shell::gtk
