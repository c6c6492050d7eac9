/*
 * Exercises WindowStateStore against a real folder for each test. Records are saved and then read
 * back through a second store on the same folder, or by parsing .window-state.json directly, so
 * that the file is checked and not just one store's memory. A save merges the fields chosen by its
 * flags into what the file already holds, window by window. Further tests cover damaged files,
 * entries that are not regular files, failed writes and concurrent saves.
 */
#include "shell/window_state/window_state_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "base/json.h"
#include "shell/shell.h"

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

class WindowStateStoreTest : public ::testing::Test {
  protected:
    // The process id and test name keep test processes running side by side apart. The folder is
    // removed but not created, so a test that saves straight away also relies on the store to
    // create it.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("qv-window-state-store-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Json file_json() const {
        std::ifstream in(dir_ / ".window-state.json");
        std::stringstream text;
        text << in.rdbuf();
        return Json::parse(text.str());
    }
    void write_file(const std::string& text) const {
        fs::create_directories(dir_);
        std::ofstream(dir_ / ".window-state.json") << text;
    }
    // directory_iterator gives no fixed order; the callers can compare the list directly because
    // they expect exactly one name.
    std::vector<std::string> folder_entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir_;
};

// The remaining fields keep their defaults, which is what a file entry without them has to load
// as.
SavedWindowState geometry(int width, int height, int x, int y) {
    SavedWindowState state;
    state.width = width;
    state.height = height;
    state.x = x;
    state.y = y;
    return state;
}

// The record lists x and y before width and height, while SavedWindowState starts with the size:
// 10, 20, 1000, 700 here is expected back as 1000, 700, 10, 20.
const WindowStateRecord kMain{"main", 10, 20, 1000, 700, false, true, true, false};
const WindowStateRecord kPalette{"palette", 300, 200, 600, 450, false, false, false, false};

TEST_F(WindowStateStoreTest, SavedStateComesBackInAFreshStore) {
    WindowStateStore store(dir_ / "nested");
    const WindowStateRecord windows[] = {kMain, kPalette};
    ASSERT_TRUE(store.save(kStateAll, windows));

    WindowStateStore reopened(dir_ / "nested");
    ASSERT_TRUE(reopened.load());
    EXPECT_EQ(reopened.saved("main"),
              (SavedWindowState{1000, 700, 10, 20, false, true, true, false}));
    EXPECT_EQ(reopened.saved("palette"),
              (SavedWindowState{600, 450, 300, 200, false, false, false, false}));
    EXPECT_EQ(reopened.saved("other"), std::nullopt);
}

TEST_F(WindowStateStoreTest, ASaveRecordsOnlyTheAskedKinds) {
    const WindowStateRecord changed{"main", 50, 60, 800, 500, false, false, false, false};
    // `changed` differs from kMain in position, size and the two middle flags, so each row shows
    // which fields a flag moves. With kStateSize alone, 800 by 500 replaces 1000 by 700 while 10,
    // 20 stays; with 0 nothing changes.
    struct Case {
        std::uint32_t flags;
        SavedWindowState expected;
    } cases[] = {
        {kStateSize | kStatePosition, {800, 500, 50, 60, false, true, true, false}},
        {kStateSize, {800, 500, 10, 20, false, true, true, false}},
        {kStatePosition, {1000, 700, 50, 60, false, true, true, false}},
        {kStateVisible | kStateDecorations, {1000, 700, 10, 20, false, false, false, false}},
        {0, {1000, 700, 10, 20, false, true, true, false}},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        WindowStateStore store(dir_);
        ASSERT_TRUE(store.save(kStateAll, std::span(&kMain, 1)));
        ASSERT_TRUE(store.save(c.flags, std::span(&changed, 1)));
        WindowStateStore reopened(dir_);
        // No load() comes first: saved() on a newly made store has to answer from the file by
        // itself.
        EXPECT_EQ(reopened.saved("main"), c.expected) << "flags " << c.flags;
    }
}

TEST_F(WindowStateStoreTest, FirstSaveOfSizeAndPositionWritesOnlyThose) {
    WindowStateStore store(dir_);
    ASSERT_TRUE(store.save(kStateSize | kStatePosition, std::span(&kMain, 1)));
    // Fields that were not asked for must be absent from the file, not written with default
    // values.
    EXPECT_EQ(file_json(),
              Json::parse(R"({"main": {"width": 1000, "height": 700, "x": 10, "y": 20}})"));
}

TEST_F(WindowStateStoreTest, AMaximizedWindowKeepsItsNormalGeometry) {
    WindowStateStore store(dir_);
    ASSERT_TRUE(store.save(kStateAll, std::span(&kMain, 1)));
    for (bool fullscreen : {false, true}) {
        // The first round is maximized, the second fullscreen, and both report 0, 0, 1920 by 1080.
        // The save takes over the flags but keeps the earlier 1000 by 700 at 10, 20.
        WindowStateRecord big{"main", 0, 0, 1920, 1080, !fullscreen, true, true, fullscreen};
        ASSERT_TRUE(store.save(kStateAll, std::span(&big, 1)));
        const auto saved = WindowStateStore(dir_).saved("main");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->width, 1000);
        EXPECT_EQ(saved->x, 10);
        EXPECT_EQ(saved->maximized, !fullscreen);
        EXPECT_EQ(saved->fullscreen, fullscreen);
    }
    // Without an earlier normal geometry the maximized one is all there is.
    WindowStateRecord first{"palette", 0, 0, 1920, 1080, true, true, true, false};
    ASSERT_TRUE(store.save(kStateSize, std::span(&first, 1)));
    EXPECT_EQ(WindowStateStore(dir_).saved("palette")->width, 1920);
}

TEST_F(WindowStateStoreTest, WindowsNotSavedKeepWhatTheFileHeld) {
    write_file(R"({"old": {"width": 5, "height": 6}, "main": {"x": 1, "y": 2, "visible": true}})");
    WindowStateStore store(dir_);
    // Only the width and height of main may change; its x, y and visible, and the whole entry of a
    // window not in this save, have to survive the rewrite.
    ASSERT_TRUE(store.save(kStateSize, std::span(&kMain, 1)));
    EXPECT_EQ(file_json(), Json::parse(R"({
        "main": {"width": 1000, "height": 700, "x": 1, "y": 2, "visible": true},
        "old": {"width": 5, "height": 6}})"));
}

TEST_F(WindowStateStoreTest, DamagedFilesRestoreNothingAndAreReplacedOnSave) {
    // Damage counts at two levels. Text that is no JSON object, or holds a number too large for a
    // double such as 1e400, fails the whole load. Inside a valid object only the bad part is
    // dropped: 4294967296 does not fit a 32-bit int, so x goes and takes y with it, yet load()
    // succeeds.
    struct Case {
        const char* text;
        bool load_fails;
        std::optional<SavedWindowState> main;
    } cases[] = {
        {"{broken", true, std::nullopt},
        {"[1, 2]", true, std::nullopt},
        {"", true, std::nullopt},
        {R"({"main": {"width": 1e400, "height": 700}})", true, std::nullopt},
        {R"({"main": 7})", false, std::nullopt},
        // Wrong types, out-of-range numbers and half pairs are left out; the rest is kept.
        {R"({"main": {"width": "wide", "height": 700, "x": 4294967296, "y": 2, "visible": 1,
                      "maximized": true}})",
         false,
         [] {
             SavedWindowState state;
             state.maximized = true;
             return state;
         }()},
        {R"({"main": {"width": 9, "height": 8, "x": -5, "y": -6}})", false, geometry(9, 8, -5, -6)},
    };
    for (const auto& c : cases) {
        write_file(c.text);
        WindowStateStore store(dir_);
        const auto loaded = store.load();
        EXPECT_EQ(!loaded, c.load_fails) << c.text;
        if (!loaded) {
            EXPECT_EQ(loaded.error().kind, WindowStateError::Kind::Json);
        }
        EXPECT_EQ(store.saved("main"), c.main) << c.text;
    }
    write_file("{broken");
    // A save over unreadable text starts from an empty record instead of failing.
    WindowStateStore store(dir_);
    ASSERT_TRUE(store.save(kStatePosition, std::span(&kMain, 1)));
    EXPECT_EQ(file_json(), Json::parse(R"({"main": {"x": 10, "y": 20}})"));
}

// Something other than a regular file under the file's name (a named pipe, a folder, a link to a
// pipe) is reported with its name and kind, never waited on, and restores nothing.
TEST_F(WindowStateStoreTest, AnEntryThatIsNoFileIsReportedAndNeverWaitedOn) {
    struct Case {
        const char* what;
        const char* kind;
        // Plain function pointers suffice because the lambdas capture nothing; `dir` is passed so
        // that the link case can put its pipe beside the file.
        void (*plant)(const fs::path& file, const fs::path& dir);
    };
    const Case cases[] = {
        {"a named pipe", "a named pipe (FIFO)",
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        {"a folder", "a folder",
         [](const fs::path& file, const fs::path&) { fs::create_directories(file / "inside"); }},
        {"a link to a named pipe", "a named pipe (FIFO)",
         [](const fs::path& file, const fs::path& dir) {
             ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
             fs::create_symlink(dir / "pipe", file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        const auto file = dir_ / ".window-state.json";
        c.plant(file, dir_);
        WindowStateStore store(dir_);
        // Opening a pipe for reading blocks until a writer appears, so the load runs on its own
        // thread, where a wait can be noticed after 20 seconds.
        auto loading = std::async(std::launch::async, [&] { return store.load(); });
        if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Let the read that waits on the pipe go, so that the test can end.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << "the load waited on " << c.what;
            // Leaving this scope destroys the future from std::async, whose destructor waits for
            // the load to finish, so the pipe has to be released before this.
            continue;
        }
        const auto loaded = loading.get();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, WindowStateError::Kind::Io);
        // For the link, the message gives the path of the link itself but the kind of its target.
        EXPECT_EQ(loaded.error().message,
                  "cannot read " + file.string() + ": it is " + c.kind + ", not a regular file");
        EXPECT_EQ(store.saved("main"), std::nullopt);
    }
}

// An absent file loads successfully, unlike an empty one, which is a Json error.
TEST_F(WindowStateStoreTest, AMissingFileIsAnEmptyRecord) {
    WindowStateStore store(dir_);
    EXPECT_TRUE(store.load());
    EXPECT_EQ(store.saved("main"), std::nullopt);
}

TEST_F(WindowStateStoreTest, AFailedWriteIsAnIoErrorAndLeavesNoTemporaryFile) {
    // The file's place is taken by a folder, so the rename into place fails.
    fs::create_directories(dir_ / ".window-state.json");
    WindowStateStore store(dir_);
    const auto saved = store.save(kStateAll, std::span(&kMain, 1));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, WindowStateError::Kind::Io);
    // The single entry is the folder planted above, so nothing the save wrote on its way is left
    // beside it.
    EXPECT_EQ(folder_entries(), std::vector<std::string>{".window-state.json"});

    // A data folder that cannot be created.
    std::ofstream(dir_ / "plain-file") << "x";
    // A plain file where the folder should be stops root as well, which permission bits would not.
    WindowStateStore blocked(dir_ / "plain-file");
    const auto refused = blocked.save(kStateAll, std::span(&kMain, 1));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, WindowStateError::Kind::Io);
    EXPECT_TRUE(refused.error().debug_form().starts_with("Io(\"cannot create folder "))
        << refused.error().debug_form();
}

TEST_F(WindowStateStoreTest, ASuccessfulSaveLeavesOnlyTheFile) {
    WindowStateStore store(dir_);
    ASSERT_TRUE(store.save(kStateAll, std::span(&kMain, 1)));
    // This save replaces a file that already exists, where the first one created it.
    ASSERT_TRUE(store.save(kStateAll, std::span(&kPalette, 1)));
    EXPECT_EQ(folder_entries(), std::vector<std::string>{".window-state.json"});
}

TEST_F(WindowStateStoreTest, ConcurrentSavesLeaveOneWholeRecord) {
    // Eight threads share one store, each under its own label. If two saves read the same old file
    // and both wrote it back, one label would be missing or stay at an earlier round.
    WindowStateStore store(dir_);
    std::vector<std::thread> savers;
    for (int i = 0; i < 8; ++i) {
        savers.emplace_back([&store, i] {
            for (int round = 0; round < 5; ++round) {
                WindowStateRecord window{"w" + std::to_string(i), i, round, 100, 100};
                // A failed ASSERT_TRUE returns from this lambda only; the other savers and the
                // checks after the join still run.
                ASSERT_TRUE(store.save(kStateSize | kStatePosition, std::span(&window, 1)));
            }
        });
    }
    for (auto& saver : savers) saver.join();
    const Json all = file_json();
    ASSERT_EQ(all.size(), 8u);
    // Rounds count from 0 to 4 and are stored as y, so 4 shows that each window's last save
    // survived.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(all["w" + std::to_string(i)]["y"], 4);
}

TEST(WindowStateError, DebugFormNamesTheKindAndQuotesTheMessage) {
    // The message is escaped as well as quoted: each inner quote gains a backslash.
    EXPECT_EQ((WindowStateError{WindowStateError::Kind::Io, "cannot \"x\""}).debug_form(),
              "Io(\"cannot \\\"x\\\"\")");
    EXPECT_EQ((WindowStateError{WindowStateError::Kind::Json, "bad"}).debug_form(),
              "Json(\"bad\")");
}

}  // namespace
}  // namespace qv::shell
