#pragma once
// What a look at one program on the accessibility bus found about its keyboard focus, and the one
// rule that turns those facts into an answer. The facts are gathered through the Collection
// interface or by a walk of the program's tree (atspi_focus.cpp); either way the same rule
// decides, so both answer alike. Where the facts leave a doubt (a question refused or late, a tree
// read in part), the answer is never "nothing to protect".
#include <optional>
#include <vector>

namespace qv::platform::atspi {

enum class FocusSeen {
    kPassword,  // the focused object is a password field
    kOther,     // it is some other object
    // Nothing of the program's own has the focus in its active window: the focus is in a program
    // embedded in it (a web page's process in its browser), which only a walk finds, or nowhere,
    // or the program has not yet marked the object that takes it (a toolkit can mark it a moment
    // after the window turns active), or the program read in part.
    kNothing,
    // The active window leaves a doubt that asking again soon does not end: it marks nothing
    // focused while it shows a field that may be a password field, where the focus may be unmarked
    // (libadwaita's entry rows are never marked focused), or it could not be read whole.
    kMaybePassword,
    // Nothing has the focus in the active window, or no window is active, and the windows where
    // the focus could go, read whole, show no field that may be a password field and embed no
    // other program (only a walk tells): there is nothing to protect.
    kNoPasswordShown,
    // No window of the program is active: it has not yet taken in that the focus came (back) to
    // it, so the focus may still go to a password field.
    kNotYet,
    kNoTree,      // the program exposes no accessible tree, or no window in it
    kUnanswered,  // a question was not answered before the deadline
};

// One focused object, as asked.
enum class Focused {
    kPassword,
    kOther,
    kGone,  // it refused the question: gone since it was found, as the focus moved on
};

// Where the walk looked for a field that may be a password field.
enum class Shown {
    kNotLooked,  // not asked (the Collection interface only finds what is focused)
    kPassword,   // one is shown where the focus could go
    kNone,       // none is shown there, and the whole tree was read
};

struct FocusFacts {
    // The object asked is a program's root, whose children are its windows; else it is the object
    // through which a program is embedded in another.
    bool application = true;
    // A question was not answered before the deadline, or the tree was too big to read.
    bool late = false;
    // A question whose answer counts was refused: the tree was read in part.
    bool partial = false;
    // The program shows no window with anything in it.
    bool exposes_nothing = false;
    bool any_active = false;  // one of its windows is marked active
    // The focused objects that count (in the active windows, or in all of them where none is
    // marked active), in the tree's order, a parent before its children: the last one takes what
    // is typed, where the program marks one chain.
    std::vector<Focused> focused;
    // What the program embedded at the last focused object says, where one is embedded there.
    std::optional<FocusSeen> at_focus;
    // What the programs embedded where the focus could be say (a walk finds them all).
    std::vector<FocusSeen> embedded;
    Shown shown = Shown::kNotLooked;
};

// The answer the facts give. Never kNoPasswordShown for a tree read in part, never kPassword for
// an object that is not focused.
FocusSeen decide(const FocusFacts& facts);

}  // namespace qv::platform::atspi
