// The list commands answer from a kept reply only while nothing has been written: every write,
// by this program's commands, by SQL on its own connection or by another process, must show in
// the next list.
#include <gtest/gtest.h>

#include "app/commands/dispatcher.h"
#include "app/commands/prompts.h"
#include "command_fixture.h"
#include "shell/reply_tag.h"

namespace qv::commands::testing {
namespace {

const std::vector<std::string> kLists = {"list_prompts", "get_all_tags", "get_all_categories"};

class KeptRepliesTest : public CommandTest {
  protected:
    KeptRepliesTest() {
        Json request = {{"title", "First"}, {"content", "c"}, {"tags", {"t1"}}, {"category", "K"}};
        id = ok("create_prompt", {{"request", request}})["id"];
        fresh_app.manage(fresh_state());
    }

    // A state on the same library that keeps nothing: what a list really reads.
    std::shared_ptr<AppState> fresh_state() {
        auto db = db::open_database(dir / "prompts.db");
        if (!db) throw std::runtime_error(db.error().text());
        return make_app_state(std::move(*db), InsertOptions{}, kDefaultHotkey, KeepReplies::No);
    }
    std::string read_fresh(const std::string& command) {
        auto [invocation, replies] = shell::fake::make_invocation(command, Json::object());
        EXPECT_TRUE(dispatch_command(fresh_app, desktop, invocation, io.get_executor()));
        auto all = replies->take();
        return all.empty() ? std::string() : all.front().json;
    }

    // Reads every list (so each is kept), runs `write`, and expects each list to be what a fresh
    // read gives and at least one of them to have changed.
    void expect_lists_follow(const std::function<void()>& write, const std::string& what) {
        std::vector<std::string> before;
        for (const auto& list : kLists) before.push_back(call(list).json);
        write();
        bool changed = false;
        for (std::size_t i = 0; i < kLists.size(); ++i) {
            const std::string now = call(kLists[i]).json;
            EXPECT_EQ(now, read_fresh(kLists[i])) << what << ": " << kLists[i];
            changed = changed || now != before[i];
        }
        EXPECT_TRUE(changed) << what << " changed nothing the lists show";
    }

    std::string id;
    shell::fake::FakeApp fresh_app{{}};
};

TEST_F(KeptRepliesTest, AnUnchangedLibraryKeepsItsStampAndItsReplyWithTheSameLogLines) {
    {
        auto db = state->db->lock();
        ASSERT_TRUE(db);
        auto first = (*db)->change_stamp();
        ASSERT_TRUE(first);
        ASSERT_TRUE((*db)->execute("SELECT count(*) FROM prompts"));
        EXPECT_EQ((*db)->change_stamp(), first);
    }

    const std::string listed = call("list_prompts").json;
    db::testing::LogCapture log;
    EXPECT_EQ(call("list_prompts").json, listed);
    EXPECT_EQ(call("get_all_tags").json, R"(["t1"])");
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "=== list_prompts command called ===",
                               "=== list_prompts completed with 1 prompts ===",
                               "=== get_all_tags command called ===",
                               "=== get_all_tags completed with 1 tags ===",
                           }));
}

TEST_F(KeptRepliesTest, AWriteOfAnotherConnectionShowsInTheNextList) {
    const std::vector<std::string> writes = {
        "UPDATE prompts SET title = 'Renamed'",
        "INSERT INTO tags (name) VALUES ('t2')",
        "INSERT INTO categories (name) VALUES ('K2')",
        "DELETE FROM prompts",
    };
    for (const auto& sql : writes) {
        expect_lists_follow(
            [&] {
                auto other = db::open_database(dir / "prompts.db");
                ASSERT_TRUE(other);
                ASSERT_TRUE(other->execute_batch(sql));
            },
            sql);
    }
}

TEST_F(KeptRepliesTest, OurOwnWritesShowInTheNextList) {
    struct Case {
        std::string command;
        Json args;
    };
    const std::vector<Case> commands = {
        {"update_prompt", {{"id", id}, {"request", {{"title", "Second"}}}}},
        {"toggle_favorite", {{"id", id}}},
        {"increment_usage_count", {{"id", id}}},
        {"create_tag", {{"name", "t3"}}},
        {"update_tag", {{"oldName", "t1"}, {"newName", "t4"}}},
        {"create_category", {{"name", "K3"}}},
        {"update_category", {{"oldName", "K"}, {"newName", "K4"}}},
        {"delete_category", {{"name", "K4"}}},
        {"delete_tag", {{"name", "t4"}}},
        {"create_prompt", {{"request", {{"title", "Another"}, {"content", ""}, {"tags", {"t5"}}}}}},
        {"delete_prompt", {{"id", id}}},
    };
    for (const auto& [command, args] : commands) {
        expect_lists_follow([&] { ok(command, args); }, command);
    }
    // Straight SQL on the program's own connection moves no data_version of its own.
    expect_lists_follow([&] { sql("UPDATE prompts SET usage_count = usage_count + 5"); },
                        "own connection");
}

// Neither data_version nor the connection's change count moves back on a rollback, so a list
// read inside a transaction that is then rolled back must not answer the next list.
TEST_F(KeptRepliesTest, AListReadInsideARolledBackTransactionIsNotKept) {
    const std::string committed = call("list_prompts").json;
    sql("BEGIN; UPDATE prompts SET title = 'Never committed'; "
        "INSERT INTO tags (name) VALUES ('t-never'); INSERT INTO categories (name) VALUES "
        "('K-never')");
    for (const auto& list : kLists) (void)call(list);
    {
        db::testing::LogCapture ahead;  // what a hotkey press keeps for the palette
        keep_prompt_list(*state);
    }
    sql("ROLLBACK");
    EXPECT_EQ(call("list_prompts").json, committed);
    for (const auto& list : kLists) EXPECT_EQ(call(list).json, read_fresh(list)) << list;
}

// What a hotkey press reads ahead of the palette's list_prompts: the list as a fresh read gives
// it, kept at the library's current state, so that list_prompts answers from it; nothing printed.
TEST_F(KeptRepliesTest, AListKeptAheadIsTheFreshListAndListPromptsAnswersFromIt) {
    const std::vector<std::string> writes = {
        "UPDATE prompts SET title = 'Renamed'",
        "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES "
        "('p2', 'New', '', '2027-01-01T00:00:00+00:00', '2027-01-01T00:00:00+00:00')",
        "DELETE FROM prompts",
    };
    for (const auto& sql : writes) {
        (void)call("list_prompts");
        {
            auto other = db::open_database(dir / "prompts.db");
            ASSERT_TRUE(other);
            ASSERT_TRUE(other->execute_batch(sql));
        }
        db::testing::LogCapture log;
        keep_prompt_list(*state);
        EXPECT_EQ(log.lines(), std::vector<std::string>{}) << sql;
        const std::string fresh = read_fresh("list_prompts");
        {
            auto db = state->db->lock();
            ASSERT_TRUE(db);
            auto stamp = (*db)->change_stamp();
            ASSERT_TRUE(stamp);
            const KeptReply* kept = state->kept_replies->find(KeptList::Prompts, *stamp);
            ASSERT_NE(kept, nullptr) << sql;
            EXPECT_EQ(*kept->text, fresh) << sql;
        }
        EXPECT_EQ(call("list_prompts").json, fresh) << sql;
    }
}

// A page's call that says which reply the page holds; an answer that it holds it is recorded as
// "held " and the tag.
class HoldingResponder final : public shell::fake::RecordingResponder {
  public:
    HoldingResponder(std::shared_ptr<shell::fake::ReplyLog> log, std::optional<std::string> held)
        : RecordingResponder(log), log_(std::move(log)), held_(std::move(held)) {}
    std::optional<std::string> held_tag() const override { return held_; }
    void resolve_held(const std::string& tag) override {
        log_->add(Reply{.ok = true, .json = "held " + tag});
    }

  private:
    std::shared_ptr<shell::fake::ReplyLog> log_;
    std::optional<std::string> held_;
};

// Once both pages have had a list, its text is let go: a page that holds it is told so, any other
// caller gets the text a fresh read gives, and a write still shows.
TEST_F(KeptRepliesTest, AListBothPagesHaveIsLetGoAndOnlyItsTagAnswers) {
    state->kept_replies->set_readers({"main", "palette"});
    auto call_from = [&](const std::string& label, std::optional<std::string> held) {
        auto [invocation, replies] =
            shell::fake::make_invocation("list_prompts", Json::object(), label);
        invocation.responder = std::make_unique<HoldingResponder>(replies, std::move(held));
        EXPECT_TRUE(dispatch_command(app, desktop, invocation, io.get_executor()));
        auto all = replies->take();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? std::string() : all.front().json;
    };
    auto kept_text = [&] {
        auto db = state->db->lock();
        auto stamp = (*db)->change_stamp();
        const KeptReply* kept = state->kept_replies->find(KeptList::Prompts, *stamp);
        return kept ? kept->text : nullptr;
    };

    const std::string listed = call_from("main", "");
    const std::string tag = shell::reply_tag(listed);
    EXPECT_NE(kept_text(), nullptr) << "the palette has not had it yet";
    EXPECT_EQ(call_from("palette", ""), listed);
    EXPECT_EQ(kept_text(), nullptr);
    // Its size stays, for the next read to write into one string of about that size.
    EXPECT_EQ(state->kept_replies->last_bytes(KeptList::Prompts), listed.size());

    db::testing::LogCapture log;
    EXPECT_EQ(call_from("main", tag), "held " + tag);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "=== list_prompts command called ===",
                               "=== list_prompts completed with 1 prompts ===",
                           }));
    struct Case {
        std::string label;
        std::optional<std::string> held;
    };
    for (const auto& [label, held] :
         std::vector<Case>{{"palette", ""}, {"main", "0000"}, {"main", {}}}) {
        EXPECT_EQ(call_from(label, held), listed) << label << " holding " << held.value_or("-");
    }

    ok("update_prompt", {{"id", id}, {"request", {{"title", "Second"}}}});
    const std::string changed = call_from("main", tag);
    EXPECT_EQ(changed, read_fresh("list_prompts"));
    EXPECT_NE(changed, listed);
}

}  // namespace
}  // namespace qv::commands::testing
