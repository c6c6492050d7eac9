/*
 * Checks decide(), which turns the facts gathered about the keyboard focus into one verdict,
 * without any accessibility bus. The first test walks a table of facts and expected verdicts; the
 * second adds one doubt at a time to facts that had a clear verdict. Both start mostly from
 * active_window() and change only the fields that matter.
 */
#include <gtest/gtest.h>

#include "platform/x11/atspi_focus_facts.h"

namespace qv::platform::atspi {
namespace {

FocusFacts active_window() {
    FocusFacts facts;
    facts.any_active = true;
    return facts;
}

TEST(FocusFacts, DecideAsTheFocusedObjectsAndTheFieldsShownSay) {
    struct Case {
        const char* name;
        FocusFacts facts;
        FocusSeen seen;
    };
    // Each case gets its own copy of the base facts, so a change cannot leak into the next row.
    auto with = [](auto change) {
        FocusFacts facts = active_window();
        change(facts);
        return facts;
    };
    // The rows also fix which fact wins when several are present. In the last two, fields searched
    // without a find differ from fields never looked at: kNoPasswordShown against kNothing.
    const Case cases[] = {
        {"a password field among the focused objects", with([](FocusFacts& f) {
             // The password field is not the first entry, so the whole list has to count.
             f.focused = {Focused::kOther, Focused::kPassword};
         }),
         FocusSeen::kPassword},
        {"a password field focused in an embedded program", with([](FocusFacts& f) {
             f.embedded = {FocusSeen::kNotYet, FocusSeen::kPassword};
         }),
         FocusSeen::kPassword},
        {"the last focused object embeds a program that has not taken the focus yet",
         with([](FocusFacts& f) {
             // The embedding object alone would give kOther; the embedded program's pending answer
             // holds that verdict back.
             f.focused = {Focused::kOther};
             f.at_focus = FocusSeen::kNotYet;
         }),
         FocusSeen::kNotYet},
        {"the last focused object embeds a program that shows nothing", with([](FocusFacts& f) {
             // Here the embedded program has nothing to add, so the verdict falls back to the
             // focused object itself.
             f.focused = {Focused::kOther};
             f.at_focus = FocusSeen::kNoTree;
         }),
         FocusSeen::kOther},
        {"nothing focused, the focus in an embedded program", with([](FocusFacts& f) {
             f.embedded = {FocusSeen::kNotYet, FocusSeen::kOther};
         }),
         FocusSeen::kOther},
        {"nothing focused in the active window, a field that may be a password field shown",
         with([](FocusFacts& f) { f.shown = Shown::kPassword; }), FocusSeen::kMaybePassword},
        {"no window active, a field that may be a password field shown", with([](FocusFacts& f) {
             // The same field gives kMaybePassword in an active window; without one the verdict is
             // to wait.
             f.any_active = false;
             f.shown = Shown::kPassword;
         }),
         FocusSeen::kNotYet},
        {"nothing focused and nothing shown that may be a password field",
         with([](FocusFacts& f) { f.shown = Shown::kNone; }), FocusSeen::kNoPasswordShown},
        {"nothing focused, the fields not looked at", active_window(), FocusSeen::kNothing},
    };
    for (const Case& c : cases) EXPECT_EQ(decide(c.facts), c.seen) << c.name;
}

// Whatever else the facts say, a doubt is never "nothing to protect": a question refused or late,
// a focused object gone.
TEST(FocusFacts, ADoubtIsNeverNothingToProtect) {
    FocusFacts nothing_to_protect = active_window();
    nothing_to_protect.shown = Shown::kNone;
    FocusFacts no_tree;
    no_tree.exposes_nothing = true;
    FocusFacts other = active_window();
    other.focused = {Focused::kOther};
    for (const FocusFacts& base : {nothing_to_protect, no_tree, other}) {
        // A base that was already in doubt would let the checks below pass without proving
        // anything.
        ASSERT_NE(decide(base), FocusSeen::kUnanswered);
        FocusFacts partial = base, late = base, gone = base, late_embedded = base;
        partial.partial = true;
        late.late = true;
        // Appended, not assigned: the third base becomes kOther followed by kGone, so a known
        // object must not hide the lost one.
        gone.focused.push_back(Focused::kGone);
        late_embedded.embedded = {FocusSeen::kUnanswered};
        // Three bases with four doubts each give twelve combinations. The exact verdict is left
        // open; only the three that would rule out a password are forbidden.
        for (const FocusFacts& doubt : {partial, late, gone, late_embedded}) {
            const FocusSeen seen = decide(doubt);
            EXPECT_NE(seen, FocusSeen::kNoPasswordShown);
            EXPECT_NE(seen, FocusSeen::kNoTree);
            EXPECT_NE(seen, FocusSeen::kOther);
        }
    }
}

}  // namespace
}  // namespace qv::platform::atspi
