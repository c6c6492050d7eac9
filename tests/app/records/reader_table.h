#pragma once
// Table-driven checks of the argument readers: each row is an argument as JSON text and either
// the value the reader gives or the cause it rejects it with.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "base/json.h"

namespace qv::testing {

template <typename T>
struct ReaderCase {
    const char* json;
    std::optional<T> value;
    const char* cause = nullptr;
};

template <typename T, typename Reader>
void check_table(Reader read, const std::vector<ReaderCase<T>>& cases) {
    for (const auto& c : cases) {
        const auto got = read(Json::parse(c.json));
        if (c.cause) {
            ASSERT_FALSE(got.has_value()) << c.json;
            EXPECT_EQ(got.error(), c.cause) << c.json;
        } else {
            ASSERT_TRUE(got.has_value()) << c.json << ": " << got.error();
            EXPECT_EQ(*got, *c.value) << c.json;
        }
    }
}

}  // namespace qv::testing
