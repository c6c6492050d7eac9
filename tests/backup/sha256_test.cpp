#include "backup/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::TempFolder;

TEST(Sha256FileTest, MatchesStandardDigestsAcrossTheBlockSize) {
    TempFolder dir;
    struct Case {
        std::size_t length;
        const char* digest;  // of `length` letters 'a', as sha256sum prints it
    };
    const Case cases[] = {
        {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {65536, "bf718b6f653bebc184e1479f1935b8da974d701b893afcf49e701f3e2f9f9c5a"},
        {65537, "008ffc88d3c96a9f307524eb361e47c5222a887fc45fa0c1fb8d429c5c23b430"},
    };
    for (const auto& c : cases) {
        const auto file = dir / ("f" + std::to_string(c.length));
        testing::write_bytes(file, std::string(c.length, 'a'));
        EXPECT_EQ(sha256_file(file), std::string(c.digest)) << c.length;
    }
}

TEST(Sha256FileTest, MissingFileNamesThePath) {
    TempFolder dir;
    const auto file = dir / "absent.sqlite";
    const auto digest = sha256_file(file);
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().debug(), "open " + file.string() +
                                          " for hashing\n\nCaused by:\n    No such file or "
                                          "directory (os error 2)");
}

// A named pipe swapped in under a snapshot's name between its check and its hashing: refused with
// its name, never waited on.
TEST(Sha256FileTest, ANamedPipeIsRefusedWithoutWaiting) {
    TempFolder dir;
    const auto pipe = dir / "swapped.sqlite";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto hashing = std::async(std::launch::async, [&] { return sha256_file(pipe); });
    if (hashing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Let the waiting read go, so that the test can end.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        FAIL() << "the hashing waited on the pipe";
    }
    const auto digest = hashing.get();
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().debug(), pipe.string() + " is not a regular file");
}

}  // namespace
}  // namespace qv::backup
