/*
 * Checks the lock that keeps two processes from using one data folder: a second process is refused
 * while the first holds it, and the folder is free again once the holder lets go.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "child_process.h"
#include "shell/instance.h"
#include "temp_folder.h"

namespace qv::shell {
namespace {

TEST(DataFolderLock, OneHolderAtATimeAcrossProcessesAndReleasedWhenDropped) {
    qv::testing::TempFolder dir;
    auto first = lock_data_folder(dir.path());
    ASSERT_TRUE(first);

    // Another process is refused with status 1 and a message naming the folder.
    const auto child = qv::testing::run_in_child(
        [&] {
            auto second = lock_data_folder(dir.path());
            const bool named =
                !second && second.error().status == 1 &&
                second.error().message.find(dir.path().string()) != std::string::npos &&
                second.error().message.starts_with("Quorvinel is already running");
            return named ? 0 : 1;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(child.exited_with(0)) << "second lock not refused: the child " << child.describe();

    // The result wraps a holder that can be reset, so this ends the lock while `first` is still in
    // scope; the next call must then succeed within this same process.
    first->reset();
    EXPECT_TRUE(lock_data_folder(dir.path()));
}

TEST(DataFolderLock, AFolderWhereNoLockCanBeMadeDoesNotKeepTheUserOut) {
    qv::testing::TempFolder dir;
    EXPECT_TRUE(lock_data_folder(dir / "missing" / "folder"));
}

}  // namespace
}  // namespace qv::shell
