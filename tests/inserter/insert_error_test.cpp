/*
 * Pins the exact text display() gives for five errors: two are fixed sentences, three put the
 * detail given at construction after a fixed prefix.
 */
#include "inserter/insert_error.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(InsertError, DisplayTexts) {
    EXPECT_EQ(InsertError::password_field().display(),
              "Password field detected - insertion blocked for security");
    EXPECT_EQ(InsertError::clipboard("Failed to open clipboard").display(),
              "Failed to get clipboard: Failed to open clipboard");
    EXPECT_EQ(InsertError::send_input("x").display(), "Failed to send input: x");
    EXPECT_EQ(InsertError::target_window().display(), "Target window not found or not accessible");
    EXPECT_EQ((InsertError{InsertError::Kind::WindowsApi, "5"}).display(), "Windows API error: 5");
    // Both are of the same kind, so equality has to compare the detail as well.
    EXPECT_NE(InsertError::clipboard("a"), InsertError::clipboard("b"));
}

}  // namespace
}  // namespace qv
