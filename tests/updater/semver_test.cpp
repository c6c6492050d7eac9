/*
 * Checks version parsing and precedence, with v turning literals into parsed versions for both
 * tests.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace qv::updater {
namespace {

// Throws on a bad literal, which ends the test as a failure instead of dereferencing an empty
// result.
SemVer v(const char* text) {
    auto parsed = parse_semver(text);
    if (!parsed) throw std::runtime_error(std::string("not a version: ") + text);
    return *parsed;
}

TEST(SemVer, PrecedenceRunsThroughPreReleasesToTheRelease) {
    // Each version orders before the next one.
    const char* ordered[] = {"0.4.9",      "0.5.0",        "0.5.1",         "0.9.0",
                             "0.10.0",     "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta",
                             "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
                             "1.0.0",      "1.0.1",        "1.1.0",         "2.0.0"};
    // Compares each neighbouring pair in both directions, so a comparison that is not
    // antisymmetric fails. Numeric parts must compare as numbers: 0.9.0 comes before 0.10.0, and
    // beta.2 before beta.11, though text order would say otherwise.
    for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
        EXPECT_TRUE(compare_precedence(v(ordered[i]), v(ordered[i + 1])) < 0)
            << ordered[i] << " < " << ordered[i + 1];
        EXPECT_TRUE(compare_precedence(v(ordered[i + 1]), v(ordered[i])) > 0)
            << ordered[i + 1] << " > " << ordered[i];
    }
    // Build metadata takes no part in precedence.
    EXPECT_TRUE(compare_precedence(v("1.0.0+build.7"), v("1.0.0")) == 0);
    EXPECT_TRUE(compare_precedence(v("0.5.0"), v("0.5.0")) == 0);
}

TEST(SemVer, ReadsEveryPartAndRefusesWhatIsNotAVersion) {
    auto full = v("1.22.333-rc.1+linux.5");
    EXPECT_EQ(full.major, 1u);
    EXPECT_EQ(full.minor, 22u);
    EXPECT_EQ(full.patch, 333u);
    EXPECT_EQ(full.pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(full.build, "linux.5");
    // The last entry's major number has twenty digits and exceeds the 64-bit maximum of about
    // 1.8e19, so it must be refused, not wrapped.
    for (const char* bad :
         {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01",
          "1.0.0-a..b", "1.0.0+", "1.0.0-a_b", " 1.0.0", "1.0.x", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(bad)) << '"' << bad << '"';
    }
}

}  // namespace
}  // namespace qv::updater
