#include "platform/x11/atspi_focus_facts.h"

#include <algorithm>

namespace qv::platform::atspi {
namespace {

template <typename List, typename Value>
bool holds(const List& list, Value value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

FocusSeen decide(const FocusFacts& facts) {
    if (facts.late || facts.at_focus == FocusSeen::kUnanswered ||
        holds(facts.embedded, FocusSeen::kUnanswered)) {
        return FocusSeen::kUnanswered;
    }
    // A password field among the focused objects, or focused in an embedded program, decides.
    if (holds(facts.focused, Focused::kPassword) || facts.at_focus == FocusSeen::kPassword ||
        holds(facts.embedded, FocusSeen::kPassword)) {
        return FocusSeen::kPassword;
    }
    // The focus moved on while it was asked: ask again.
    if (holds(facts.focused, Focused::kGone)) return FocusSeen::kNotYet;
    // A part of the tree was not read: what it holds may have the focus.
    if (facts.partial) return facts.any_active ? FocusSeen::kMaybePassword : FocusSeen::kNotYet;
    if (!facts.focused.empty()) {
        if (!facts.at_focus) return FocusSeen::kOther;
        switch (*facts.at_focus) {
            case FocusSeen::kNotYet:  // its host passed the focus on, it has not taken it yet
                return FocusSeen::kNotYet;
            default:  // the embedded program shows nothing focused: its host's object has it
                return FocusSeen::kOther;
        }
    }
    // The focus is in an embedded program, or is on its way into one.
    if (holds(facts.embedded, FocusSeen::kOther)) return FocusSeen::kOther;
    if (holds(facts.embedded, FocusSeen::kNotYet)) return FocusSeen::kNotYet;
    // An embedded object with nothing focused in it: its host has not yet passed the focus on.
    if (!facts.application) return FocusSeen::kNotYet;
    if (facts.exposes_nothing) return FocusSeen::kNoTree;
    // Nothing has the focus in the active windows, or no window is active. A program embedded
    // there may yet pass the focus to a password field of its own, and so may the program, where
    // it shows one.
    const FocusSeen undecided = facts.any_active ? FocusSeen::kNothing : FocusSeen::kNotYet;
    if (!facts.embedded.empty()) return undecided;
    switch (facts.shown) {
        case Shown::kNotLooked:
            return undecided;
        case Shown::kPassword:
            return facts.any_active ? FocusSeen::kMaybePassword : FocusSeen::kNotYet;
        case Shown::kNone:
            return FocusSeen::kNoPasswordShown;
    }
    return undecided;
}

}  // namespace qv::platform::atspi
