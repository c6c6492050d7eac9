// The early sync of a copy being written: a sync that fails is not lost, since the system tells
// only the descriptor that synced.
#include "backup/early_sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace qv::backup {
namespace {

TEST(EarlySyncTest, AFailedSyncIsGivenByStopAndNothingIsSyncedBeforeEnoughIsWritten) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // a descriptor that cannot be synced
    {
        EarlySync sync(ends[1]);
        sync.written(31LL << 20);
        EXPECT_EQ(sync.stop(), 0);
    }
    {
        EarlySync sync(ends[1]);
        sync.written(16LL << 20);
        sync.written(16LL << 20);
        EXPECT_EQ(sync.stop(), EINVAL);
        EXPECT_EQ(sync.stop(), EINVAL);
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace qv::backup
