#pragma once
// The text inserter: puts a text into the control that has the keyboard focus, by pasting through
// the clipboard (restoring the earlier clipboard text later) or by typing. One per process; it
// holds the paste gate that lets one paste run at a time until its restore has finished.
//
// Threads: insert() may be called from several threads at once and blocks its caller for the
// insertion (a paste may first wait at the gate for an earlier paste's restore). Each paste's
// restore runs on a short-lived thread of its own that uses the platform references, so they and
// the inserter must outlive every restore: keep them for the whole process, or call
// wait_until_idle() before destroying them.
#include <expected>
#include <string_view>

#include "inserter/context.h"
#include "inserter/insert_error.h"

namespace qv {

struct InserterPlatform {
    platform::Clipboard& clipboard;
    platform::KeyInput& keys;
    platform::PasswordGuard& guard;
    Clock& clock;
};

class Inserter {
  public:
    explicit Inserter(InserterPlatform platform);
    Inserter(const Inserter&) = delete;
    Inserter& operator=(const Inserter&) = delete;

    // Refuses a focused password field; otherwise types or pastes as `options` say. Returns once
    // the text has been typed, or the paste keys sent (and, where the clipboard shows it, the
    // text fetched by the target).
    std::expected<InsertOutcome, InsertError> insert(const InsertOptions& options,
                                                     std::string_view text);

    // Waits until no paste or clipboard restore runs; a watch after a paste the target asks the
    // user to confirm ends at once.
    void wait_until_idle();

    // Whether a paste or its clipboard restore runs now (such a watch does not count). Never
    // waits.
    bool pasting() { return gate_.taken(); }

    // The clock the insertions run on; callers time and pace their own steps with it.
    Clock& clock() { return context_.clock; }

  private:
    PasteGate gate_;
    InserterContext context_;
};

}  // namespace qv
