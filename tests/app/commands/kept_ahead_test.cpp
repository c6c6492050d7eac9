// A list kept while the library is unchanged must cost no copy of its text, neither when a press
// keeps it ahead nor when a command hands it on: at a large library a copy alone takes a
// noticeable share of a processor. The program's allocation functions are replaced here (this
// test has a binary of its own) to see the largest block asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/commands/dispatcher.h"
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

// Takes the shared text a list command hands on, as the bridge does.
class SharedTextResponder final : public shell::Responder {
  public:
    explicit SharedTextResponder(std::shared_ptr<const std::string>& into) : into_(into) {}
    void resolve(std::string json_text) override {
        into_ = std::make_shared<const std::string>(std::move(json_text));
    }
    void resolve_shared(std::shared_ptr<const std::string> json_text) override {
        into_ = std::move(json_text);
    }
    void reject(Json) override {}

  private:
    std::shared_ptr<const std::string>& into_;
};

// A list asked for again while the library is unchanged is handed on as the very text kept, and
// a changed one as a text of its own.
TEST_F(CommandTest, AKeptListIsHandedOnWithoutACopy) {
    const auto listed = [&](const std::string& command) {
        std::shared_ptr<const std::string> text;
        shell::Invocation invocation{.command = command,
                                     .args = Json::object(),
                                     .window_label = "palette",
                                     .responder = std::make_unique<SharedTextResponder>(text)};
        EXPECT_TRUE(dispatch_command(app, desktop, invocation, io.get_executor()));
        return text;
    };
    for (const std::string command : {"list_prompts", "get_all_tags", "get_all_categories"}) {
        const auto first = listed(command);
        ASSERT_TRUE(first) << command;
        EXPECT_EQ(listed(command).get(), first.get()) << command;
        sql("INSERT INTO tags (name) VALUES ('t-" + command +
            "');"
            "INSERT INTO categories (name) VALUES ('k-" +
            command + "')");
        const auto changed = listed(command);
        ASSERT_TRUE(changed) << command;
        EXPECT_NE(changed.get(), first.get()) << command;
    }
}

}  // namespace
}  // namespace qv::commands::testing
