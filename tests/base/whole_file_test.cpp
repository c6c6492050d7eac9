/*
 * Checks whole-file writing, replacing and copying on real files in temporary folders. A replace
 * writes a temporary and renames it over the target, so a failure at either step must leave the
 * old content in place and no temporary behind. Errors are judged by the step they name and, for
 * failed opens, by their errno.
 */
#include "base/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "temp_folder.h"

namespace qv {
namespace {

// A failed read gives its errno in angle brackets, such as "<2>" for ENOENT on Linux, so a
// comparison fails and its message shows why.
std::string content_of(const std::filesystem::path& path) {
    auto read = read_file(path);
    return read ? *read : "<" + std::to_string(read.error().error_number) + ">";
}

TEST(WholeFile, ReplaceSwapsTheContentAndLeavesNoTemporary) {
    testing::TempFolder dir;
    ASSERT_TRUE(write_file_synced(dir / "state.json", "old"));
    ASSERT_TRUE(replace_file_durably(dir / "state.json", dir / "state.json.tmp", "new"));
    EXPECT_EQ(content_of(dir / "state.json"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

TEST(WholeFile, AFailedReplaceKeepsTheOldContentAndNamesItsStep) {
    testing::TempFolder dir;
    ASSERT_TRUE(write_file_synced(dir / "state.json", "old"));

    // The temporary cannot be created.
    auto replaced = replace_file_durably(dir / "state.json", dir / "missing" / "tmp", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, FileError::Step::Open);
    EXPECT_EQ(replaced.error().error_number, ENOENT);

    // The rename cannot replace a folder that holds something.
    std::filesystem::create_directories(dir / "taken" / "inside");
    replaced = replace_file_durably(dir / "taken", dir / "taken.tmp", "new");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().step, FileError::Step::Rename);
    // By the time the rename fails the temporary has been written, so the failing call has to
    // remove it itself.
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.tmp"));

    EXPECT_EQ(content_of(dir / "state.json"), "old");
}

TEST(WholeFile, CopyKeepsBytesAndPermissionBits) {
    testing::TempFolder dir;
    // The length is given because the bytes contain a NUL, at which a plain C string would end.
    const std::string bytes("a\0b\xff", 4);
    ASSERT_TRUE(write_file_synced(dir / "from", bytes));
    // Owner read and write only, which a new file does not get under the usual umask; equal bits
    // therefore show that they were copied.
    std::filesystem::permissions(
        dir / "from", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(copy_file_synced(dir / "from", dir / "to"));
    EXPECT_EQ(content_of(dir / "to"), bytes);
    EXPECT_EQ(std::filesystem::status(dir / "to").permissions(),
              std::filesystem::status(dir / "from").permissions());

    auto missing = copy_file_synced(dir / "nothing", dir / "to");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, FileError::Step::Open);
    EXPECT_EQ(content_of(dir / "to"), bytes);  // a failed open truncates nothing
}

// A name planted in the folder (a link to a file elsewhere, or a stale file) never has the new
// bytes written through it: a copy refuses a taken name, a replace makes its temporary afresh.
TEST(WholeFile, NothingIsWrittenThroughALinkOrAStaleFileUnderTheWrittenName) {
    struct Case {
        const char* what;
        bool link;  // else a stale regular file
    };
    for (const Case& c : {Case{"a link", true}, Case{"a stale file", false}}) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir, elsewhere;
        ASSERT_TRUE(write_file_synced(elsewhere / "precious", "precious"));
        ASSERT_TRUE(write_file_synced(dir / "from", "copied"));
        // Puts either a link to the file elsewhere or a stale regular file under the given name.
        const auto plant = [&](const std::filesystem::path& name) {
            if (c.link) {
                std::filesystem::create_symlink(elsewhere / "precious", name);
            } else {
                ASSERT_TRUE(write_file_synced(name, "stale"));
            }
        };

        plant(dir / "to");
        auto copied = copy_file_synced(dir / "from", dir / "to");
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error().step, FileError::Step::Open);
        // The same error for both cases: an exclusive create refuses a link as well, without
        // following it.
        EXPECT_EQ(copied.error().error_number, EEXIST);
        // Reading follows the link, so "precious" here means the file it points to was not
        // overwritten.
        EXPECT_EQ(content_of(dir / "to"), c.link ? "precious" : "stale");

        plant(dir / "state.json.tmp");
        ASSERT_TRUE(replace_file_durably(dir / "state.json", dir / "state.json.tmp", "new"));
        EXPECT_EQ(content_of(dir / "state.json"), "new");
        // Had the planted link been kept as the temporary, the rename would have moved the link
        // itself to this name.
        EXPECT_FALSE(std::filesystem::is_symlink(dir / "state.json"));
        // symlink_status looks at the name itself, so a link left behind would be found even if
        // its target were gone.
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(dir / "state.json.tmp")));
        EXPECT_EQ(content_of(elsewhere / "precious"), "precious");
    }
}

}  // namespace
}  // namespace qv
