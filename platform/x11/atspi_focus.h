#pragma once
// What a program on the accessibility bus says about its keyboard focus: whether a focused object
// of its active windows (of all its windows, where it marks none active) is a password field, by
// its role or by a text field hiding what it holds, following the focus into the programs
// embedded in it. Asked through the Collection interface, in one round trip, where the program
// has it, else by walking its tree of shown objects; both answer alike.
#include <gio/gio.h>

#include "platform/x11/atspi_call.h"

namespace qv::platform::atspi {

enum class FocusSeen {
    kPassword,  // the focused object is a password field
    kOther,     // it is some other object
    // Nothing of the program's own has the focus in its active window: the focus is in a program
    // embedded in it (a web page's process in its browser), which only a walk finds, or nowhere,
    // or the program has not yet marked the object that takes it (a toolkit can mark it a moment
    // after the window turns active).
    kNothing,
    // Nothing has the focus in the active window, or no window is active, and the windows where
    // the focus could go show no password field and embed no other program (only a walk tells):
    // there is nothing to protect.
    kNoPasswordShown,
    // No window of the program is active: it has not yet taken in that the focus came (back) to
    // it, so the focus may still go to a password field.
    kNotYet,
    kNoTree,      // the program exposes no accessible tree, or no window in it
    kUnanswered,  // a question was not answered before the deadline
};

// Asks the program that owns `root` (its application object) on `bus`, until `deadline` at the
// latest. Any thread; blocks its caller for the questions.
FocusSeen focus_below(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline);

// The same through a walk of everything the program shows, asking the programs embedded in it in
// turn: many round trips, for when focus_below saw nothing focused yet. Only a walk tells
// kNoPasswordShown from kNothing (focus_below walks the programs without the Collection interface).
FocusSeen focus_by_walk(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline);

}  // namespace qv::platform::atspi
