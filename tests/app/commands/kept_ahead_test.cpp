// Keeping the prompt list ahead of a press must cost nothing while the list is already kept: at
// a large library a copy of the kept text alone takes a noticeable share of a processor. The
// program's allocation functions are replaced here (this test has a binary of its own) to see the
// largest block asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/commands/prompts.h"
#include "command_fixture.h"

namespace {

std::atomic<bool> watching{false};
std::atomic<std::size_t> largest{0};

}  // namespace

void* operator new(std::size_t size) {
    if (watching.load() && size > largest.load()) largest.store(size);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace qv::commands::testing {
namespace {

// The largest block `step` asks for.
template <typename Step>
std::size_t largest_block_of(Step&& step) {
    largest.store(0);
    watching.store(true);
    step();
    watching.store(false);
    return largest.load();
}

TEST_F(CommandTest, KeepingAheadAListAlreadyKeptCopiesNothingAndAChangedOneIsRead) {
    sql("WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < 99) "
        "INSERT INTO prompts (id, title, content, created_at, updated_at) SELECT 'p' || v, "
        "'Prompt ' || v, hex(zeroblob(10000)), '2026-01-01T00:00:00+00:00', "
        "'2026-01-01T00:00:00+00:00' FROM n");
    const std::size_t listed = call("list_prompts").json.size();
    ASSERT_GT(listed, 2'000'000u);

    EXPECT_LT(largest_block_of([&] { keep_prompt_list(*state); }), listed / 4);

    sql("UPDATE prompts SET title = 'Renamed' WHERE id = 'p0'");
    EXPECT_GE(largest_block_of([&] { keep_prompt_list(*state); }), listed / 2);
    EXPECT_NE(call("list_prompts").json.find("Renamed"), std::string::npos);
}

}  // namespace
}  // namespace qv::commands::testing
