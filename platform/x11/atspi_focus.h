#pragma once
// What a program on the accessibility bus says about its keyboard focus: whether the deepest
// focused object below its root is a password field. Asked through the Collection interface, in
// one round trip, where the program has it, else by walking its tree of showing objects; a
// program embedded in it (a web page's process in its browser) is asked in turn.
#include <gio/gio.h>

#include "platform/x11/atspi_call.h"

namespace qv::platform::atspi {

enum class FocusSeen {
    kPassword,  // the focused object is a password field
    kOther,     // it is some other object
    kNothing,   // nothing has the focus in the program's active window
    // Nothing has the focus and no window of the program is active: the program has not yet
    // taken in that the focus came (back) to it, so it may still go to a password field.
    kNotYet,
    kNoTree,      // the program refused the questions: it exposes no accessible tree
    kUnanswered,  // a question was not answered before the deadline
};

// Asks the program that owns `root` (its application object) on `bus`, until `deadline` at the
// latest. Any thread; blocks its caller for the questions.
FocusSeen focus_below(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline);

}  // namespace qv::platform::atspi
