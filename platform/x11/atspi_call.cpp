#include "platform/x11/atspi_call.h"

namespace qv::platform::atspi {

std::expected<Variant, CallError> call(GDBusConnection* bus, const ObjectRef& object,
                                       const char* interface, const char* method,
                                       GVariant* parameters, const char* reply_type,
                                       Steady::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
    if (left <= 0) {
        if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
        return std::unexpected(CallError::kTimedOut);
    }
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, object.first.c_str(), object.second.c_str(), interface, method, parameters,
        G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(left),
        nullptr, &error);
    if (reply) return Variant(reply);
    const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_error_free(error);
    return std::unexpected(timed_out ? CallError::kTimedOut : CallError::kRefused);
}

}  // namespace qv::platform::atspi
