#pragma once
// A library in a temporary folder behind a real AppState, the in-memory shell with both windows,
// and calls through the real dispatcher.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/db/db_test_support.h"
#include "app/db/open_database.h"
#include "app/state/app_state.h"
#include "platform/desktop.h"
#include "platform/fake/desktop.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"
#include "temp_folder.h"

namespace qv::commands::testing {

using shell::fake::Delivery;
using shell::fake::Reply;

class CommandTest : public ::testing::Test {
  protected:
    explicit CommandTest(std::vector<std::string> windows = {"main", "palette"})
        : app(std::move(windows)) {
        auto db = db::open_database(dir / "prompts.db");
        if (!db) throw std::runtime_error(db.error().text());
        state = make_app_state(std::move(*db), InsertOptions{}, kDefaultHotkey);
        app.manage(state);
    }

    // Dispatches `command` as the bridge would and returns its one reply; background commands are
    // run on the test's io_context.
    Reply call(const std::string& command, Json args = Json::object()) {
        auto [invocation, replies] = shell::fake::make_invocation(command, std::move(args));
        bool handled = dispatch_command(app, desktop, invocation, io.get_executor());
        EXPECT_TRUE(handled) << command;
        io.restart();
        io.run();
        auto all = replies->take();
        EXPECT_EQ(all.size(), 1u) << command;
        return all.empty() ? Reply{} : all.front();
    }

    // The reply's value when it succeeded; fails the test otherwise.
    Json ok(const std::string& command, Json args = Json::object()) {
        Reply reply = call(command, std::move(args));
        EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
        return reply.value();
    }

    // The rejection text; fails the test when the call succeeded.
    std::string err(const std::string& command, Json args = Json::object()) {
        Reply reply = call(command, std::move(args));
        EXPECT_FALSE(reply.ok) << command << ": " << reply.json;
        Json value = reply.value();
        return value.is_string() ? value.get<std::string>() : reply.json;
    }

    // Every row of a query on the library, columns joined with "|".
    std::vector<std::string> rows(std::string_view sql) {
        auto db = state->db->lock();
        if (!db) throw std::runtime_error("db lock poisoned");
        return db::testing::rows_of(**db, sql);
    }
    void sql(std::string_view statements) {
        auto db = state->db->lock();
        if (!db) throw std::runtime_error("db lock poisoned");
        db::testing::run(**db, statements);
    }

    std::vector<Delivery> deliveries() const { return app.deliveries(); }

    qv::testing::TempFolder dir;
    shell::fake::FakeApp app;
    platform::FakeDesktop fakes;
    platform::FakeFocus& focus = fakes.focus;
    platform::FakeHotkeys& hotkeys = fakes.hotkeys;
    platform::Desktop& desktop = fakes.desktop;
    std::shared_ptr<AppState> state;
    asio::io_context io;
};

inline const Delivery kToPalette{"palette", "prompts-data-changed", nullptr};
inline const Delivery kToMain{"main", "prompts-data-changed", nullptr};

}  // namespace qv::commands::testing
