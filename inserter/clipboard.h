#pragma once
// Pasting through the clipboard: the text goes on the clipboard, is read back, the paste keys go
// to the focused window, and a thread of its own puts the earlier text back after the restore
// delay, only while the clipboard still holds the pasted text.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "inserter/context.h"
#include "inserter/insert_error.h"

namespace qv {

// The clipboard step's own text: "Failed to open clipboard", "No text data in clipboard", ...
std::string_view clipboard_error_text(platform::ClipboardError error);
InsertError clipboard_error(platform::ClipboardError error);

// Ctrl plus the letter A, C, V, X or Z (either case) in one send. Any other key: "Unsupported
// key: {key}" and nothing is sent; a short send: "Failed to send Ctrl+{key}: only {} out of 4
// inputs sent".
std::expected<void, InsertError> send_ctrl_key(platform::KeyInput& keys, char key);

// The text as it goes on the clipboard: whole, with its NULs left out (a clipboard text ends at
// its first NUL).
std::string held_form(std::string_view text);

// Puts `saved` back (or empties the clipboard when there was no text before) if the clipboard
// still holds `pasted` (as held): nobody changed it since the paste wrote it (its change count is
// still `written_count`), or it reads back `pasted` whichever program serves it now (a target may
// have taken the text over). True when it restored or emptied, false when it left the clipboard
// alone (another text, or a failed read after a change), or the write's or empty's error.
std::expected<bool, InsertError> restore_clipboard_if_still_pasted(
    platform::Clipboard& clipboard, const std::optional<std::string>& saved,
    std::string_view pasted, std::uint64_t written_count);

// Takes the paste gate (waiting for an earlier paste's restore), saves the text of the selection
// the paste keys paste (the clipboard, or the primary selection), writes `text` over whatever
// another program copied meanwhile, waits up to 80 ms for it to read back, waits up to 30 ms (1 s
// for a target known to watch the clipboard, `target_watches_clipboard`) for the target to look at
// the new owner's formats (a target that watches the clipboard ignores a paste before that), sends
// the paste keys and, where the clipboard shows the requests, waits up to 2 s for the target to
// fetch the text after them: one that never does is "not taken", and the saved text goes back at
// once. The target is the program of `target_window`; no other program's requests (a clipboard
// manager's) count for either wait. Then starts the restore thread, which puts the saved text back
// after the restore delay and frees the gate; for a text the target asks the user to confirm
// (`target_confirms`), it then watches for up to 60 s for the target putting the text on the
// clipboard itself, and puts the saved text back again, unless another paste wants the gate.
// Returns once the keys have gone out (and the text was fetched). A text that does not read back in
// time sends no keys: "The clipboard did not hold the text after writing it". On a failure the gate
// is free again and the saved text is back (unless another program copied since the write). Only
// "no text" counts as nothing to save: a read that keeps failing abandons the paste with its error
// before the selection is touched.
std::expected<InsertOutcome, InsertError> paste_via_clipboard(const InserterContext& context,
                                                              std::string_view text,
                                                              const InsertOptions& options);

}  // namespace qv
