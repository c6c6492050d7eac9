#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/instance.h"
#include "temp_folder.h"

namespace qv::shell {
namespace {

TEST(DataFolderLock, OneHolderAtATimeAcrossProcessesAndReleasedWhenDropped) {
    qv::testing::TempFolder dir;
    auto first = lock_data_folder(dir.path());
    ASSERT_TRUE(first);

    // Another process is refused with status 1 and a message naming the folder.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto second = lock_data_folder(dir.path());
        const bool named = !second && second.error().status == 1 &&
                           second.error().message.find(dir.path().string()) != std::string::npos &&
                           second.error().message.starts_with("Quorvinel is already running");
        ::_exit(named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second lock not refused";

    first->reset();
    EXPECT_TRUE(lock_data_folder(dir.path()));
}

TEST(DataFolderLock, AFolderWhereNoLockCanBeMadeDoesNotKeepTheUserOut) {
    qv::testing::TempFolder dir;
    EXPECT_TRUE(lock_data_folder(dir / "missing" / "folder"));
}

}  // namespace
}  // namespace qv::shell
