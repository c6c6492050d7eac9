#pragma once
// What a program on the accessibility bus says about its keyboard focus: whether a focused object
// of its active windows (of all its windows, where it marks none active) is a password field, by
// its role or by a text field hiding what it holds, following the focus into the programs
// embedded in it. Asked through the Collection interface, in a few round trips, where the program
// has it, else by walking its tree of shown objects; the facts either way gathers are decided by
// one rule (atspi_focus_facts.h).
#include <gio/gio.h>

#include "platform/x11/atspi_call.h"
#include "platform/x11/atspi_focus_facts.h"

namespace qv::platform::atspi {

// Asks the program that owns `root` (its application object) on `bus`, until `deadline` at the
// latest. Any thread; blocks its caller for the questions.
FocusSeen focus_below(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline);

// A walk through more objects than this (or through the programs embedded in it) is cut off, and
// answered kUnanswered.
constexpr int kMaxObjects = 4000;

// The same through a walk of everything the program shows, asking the programs embedded in it in
// turn: many questions (those about one level of the tree sent at once), for when focus_below saw
// nothing focused yet. Only a walk tells kNoPasswordShown and kMaybePassword from kNothing
// (focus_below walks only the programs without the Collection interface). A walk past
// `max_objects` of the program's own objects is cut off, with kUnanswered.
FocusSeen focus_by_walk(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline,
                        int max_objects = kMaxObjects);

}  // namespace qv::platform::atspi
