/*
 * Makes D-Bus calls that end by a deadline, one alone or many at once, and turns GLib's reply or
 * error into an owned Variant or a CallError. In a batch, on_reply files each result under the
 * index in its Slot and counts down the shared Pending, while call_each runs a private main
 * context until none are left.
 */
#include "platform/x11/atspi_call.h"

namespace qv::platform::atspi {
namespace {

int milliseconds_left(Steady::time_point deadline) {
    // Rounds down to whole milliseconds: 0.9 ms left gives 0, and the callers then send nothing.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// Takes over whichever of the two is set. Any error but GLib's time-out counts as a refusal, a
// reply of the wrong type included.
std::expected<Variant, CallError> result_of(GVariant* reply, GError* error) {
    if (reply) return Variant(reply);
    const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_error_free(error);
    return std::unexpected(timed_out ? CallError::kTimedOut : CallError::kRefused);
}

// The replies of call_each still to come, and where each goes.
struct Pending {
    std::vector<std::expected<Variant, CallError>>* results;
    std::size_t left = 0;
};

struct Slot {
    Pending* pending;
    std::size_t index;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    (*slot->pending->results)[slot->index] = result_of(reply, error);
    --slot->pending->left;
}

}  // namespace

std::expected<Variant, CallError> call(GDBusConnection* bus, const ObjectRef& object,
                                       const char* interface, const char* method,
                                       GVariant* parameters, const char* reply_type,
                                       Steady::time_point deadline) {
    const int left = milliseconds_left(deadline);
    if (left == 0) {
        // No call is made to consume a floating reference, so it is sunk and released here.
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return std::unexpected(CallError::kTimedOut);
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, object.first.c_str(), object.second.c_str(), interface, method, parameters,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, left, nullptr, &error);
    return result_of(reply, error);
}

std::vector<std::expected<Variant, CallError>> call_each(GDBusConnection* bus,
                                                         const std::vector<ObjectRef>& objects,
                                                         const char* interface, const char* method,
                                                         const char* reply_type,
                                                         Steady::time_point deadline) {
    std::vector<std::expected<Variant, CallError>> results;
    results.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Every result starts as timed out, so the early return below still gives one for each
        // object.
        results.emplace_back(std::unexpect, CallError::kTimedOut);
    }
    const int left = milliseconds_left(deadline);
    if (left == 0 || objects.empty()) return results;
    GMainContext* context = g_main_context_new();
    // GLib delivers a reply to the context that was the thread's default when the call was sent,
    // so this comes before the sends. on_reply then runs on this thread, inside the loop below,
    // and the counter needs no lock.
    g_main_context_push_thread_default(context);
    Pending pending{&results, objects.size()};
    // Sized in full before the first send: each call keeps a pointer to its element, which growing
    // the vector would leave dangling.
    std::vector<Slot> slots(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        slots[i] = {&pending, i};
        g_dbus_connection_call(bus, objects[i].first.c_str(), objects[i].second.c_str(), interface,
                               method, nullptr, G_VARIANT_TYPE(reply_type),
                               G_DBUS_CALL_FLAGS_NO_AUTO_START, left, nullptr, on_reply, &slots[i]);
    }
    // Each call ends by its reply or its time-out, so this ends by the deadline.
    while (pending.left > 0) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return results;
}

}  // namespace qv::platform::atspi
