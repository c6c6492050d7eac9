#pragma once
// The instant a time text names, for the record tests' fixtures; a text that does not parse fails
// the test that wrote it.
#include <gtest/gtest.h>

#include "base/time_text.h"

namespace qv::testing {

inline UtcTime at(const char* text) {
    auto t = parse_rfc3339(text);
    EXPECT_TRUE(t) << text;
    return t.value_or(UtcTime{});
}

}  // namespace qv::testing
