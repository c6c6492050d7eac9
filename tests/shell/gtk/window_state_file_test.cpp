/*
 * Checks the file that keeps the place and state of windows between runs. A test writes records
 * with a mask of the kinds to save, then reads back the JSON, keyed by window label, to see what
 * was changed and what was left alone. A missing or broken file reads as null, while a failed
 * write is returned as an error.
 */
#include "shell/gtk/window_state_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "shell/shell.h"

namespace qv::shell::gtk {
namespace {

class WindowStateFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep runs side by side apart. The folder is only cleared here,
        // not made, so the first test also shows that writing creates missing folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("qv-window-state-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(WindowStateFile, SavesOnlyTheAskedKindsAndKeepsTheRest) {
    auto file = dir_ / "sub" / ".window-state.json";
    WindowStateRecord main{"main", 10, 20, 1000, 700, true, true, true, false};
    ASSERT_TRUE(write_window_state(file, {main}, kStateAll));

    main.x = 30;
    main.width = 800;
    // Not among the kinds saved next, so the file keeps the earlier true. The palette has no
    // earlier entry and gets just its size and position.
    main.maximized = false;
    WindowStateRecord palette{"palette", 1, 2, 600, 450, false, false, false, false};
    ASSERT_TRUE(write_window_state(file, {main, palette}, kStateSize | kStatePosition));

    Json saved = read_window_state(file);
    EXPECT_EQ(saved["main"], Json::parse(R"({"width":800,"height":700,"x":30,"y":20,
        "maximized":true,"visible":true,"decorated":true,"fullscreen":false})"));
    EXPECT_EQ(saved["palette"], Json::parse(R"({"width":600,"height":450,"x":1,"y":2})"));
}

TEST_F(WindowStateFile, UnreadableFileRestoresNothingAndIsReplacedOnSave) {
    EXPECT_TRUE(read_window_state(dir_ / "missing.json").is_null());
    std::filesystem::create_directories(dir_);
    auto file = dir_ / ".window-state.json";
    std::ofstream(file) << "{broken";
    EXPECT_TRUE(read_window_state(file).is_null());
    // The numbers are x, y, width and height; with only the position asked for, 3 and 4 never
    // reach the file.
    ASSERT_TRUE(write_window_state(file, {{"main", 1, 2, 3, 4}}, kStatePosition));
    EXPECT_EQ(read_window_state(file)["main"], Json::parse(R"({"x":1,"y":2})"));
}

TEST_F(WindowStateFile, UnwritableFolderIsAnError) {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "file") << "x";
    // The parent of this path is a regular file, so the write fails for every user, even root,
    // whom file modes would not stop.
    auto saved = write_window_state(dir_ / "file" / ".window-state.json", {{"main"}}, kStateAll);
    EXPECT_FALSE(saved);
}

}  // namespace
}  // namespace qv::shell::gtk
