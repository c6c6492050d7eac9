#include "backup/sha256.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace qv::backup
