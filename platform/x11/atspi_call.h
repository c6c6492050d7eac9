#pragma once
// AT-SPI method calls over D-Bus with a deadline, telling a program that refused the question
// (no such object, method or program) from one that did not answer in time.
#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::platform::atspi {

using Steady = std::chrono::steady_clock;

// An accessible object: the bus name of its program and its object path.
using ObjectRef = std::pair<std::string, std::string>;

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

enum class CallError {
    kRefused,   // answered with an error, or the connection is gone
    kTimedOut,  // no answer before the deadline
};

// Calls `method` of `interface` on `object` and waits for its reply of type `reply_type` until
// `deadline` at the latest; takes `parameters` (floating or nullptr) in every case. Never starts
// a program. Any thread.
std::expected<Variant, CallError> call(GDBusConnection* bus, const ObjectRef& object,
                                       const char* interface, const char* method,
                                       GVariant* parameters, const char* reply_type,
                                       Steady::time_point deadline);

// The same call (`parameters` nullptr) on each of `objects`, all sent before any reply is waited
// for, so that many questions cost one wait; the results in the order of `objects`. Waits until
// every reply has come or `deadline` has passed. Any thread; iterates a main context of its own.
std::vector<std::expected<Variant, CallError>> call_each(GDBusConnection* bus,
                                                         const std::vector<ObjectRef>& objects,
                                                         const char* interface, const char* method,
                                                         const char* reply_type,
                                                         Steady::time_point deadline);

}  // namespace qv::platform::atspi
