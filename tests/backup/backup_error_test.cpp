/*
 * Checks how a backup error keeps its message and causes, and how its two text forms differ:
 * display gives the message alone, debug adds the causes.
 */
#include "backup/backup_error.h"

#include <gtest/gtest.h>

namespace qv::backup {
namespace {

TEST(BackupErrorTest, DebugFormListsTheChainOfCauses) {
    struct Case {
        BackupError error;
        std::string debug;
    };
    // A single cause is indented without a number; several are numbered from 0. Further lines of a
    // cause align with its text, so "b2" sits under "b", seven spaces in.
    const Case cases[] = {
        {BackupError::own("prompts table missing"), "prompts table missing"},
        {BackupError::context("failed to remove /d/prompts.db-wal",
                              BackupError::own("Permission denied (os error 13)")),
         "failed to remove /d/prompts.db-wal\n\nCaused by:\n    Permission denied (os error 13)"},
        {BackupError{"outer", {"line one\nline two"}},
         "outer\n\nCaused by:\n    line one\n    line two"},
        {BackupError{"outer", {"a", "b\nb2", "c"}},
         "outer\n\nCaused by:\n    0: a\n    1: b\n       b2\n    2: c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.debug(), c.debug);
        EXPECT_EQ(c.error.display(), c.error.message);
    }
}

// Wrapping moves the inner message to the front of the causes: "middle" over "root" becomes
// {"middle", "root"} under "top".
TEST(BackupErrorTest, ContextOverContextKeepsEveryCauseInOrder) {
    const auto inner = BackupError::context("middle", BackupError::own("root"));
    const auto outer = BackupError::context("top", inner);
    EXPECT_EQ(outer.message, "top");
    EXPECT_EQ(outer.causes, (std::vector<std::string>{"middle", "root"}));
    EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qv::backup
