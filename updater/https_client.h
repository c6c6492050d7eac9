#pragma once
// GET requests over HTTPS with libcurl. Only https addresses are fetched, redirects included;
// certificate and host-name verification are always on. Transfers end when the stop token is
// stopped, when the deadline passes, when no byte arrives for a minute, or when the body grows
// past its limit (an error page's past kMaxErrorBodyBytes).
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qv::updater {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// How much of a response with a status other than 2xx is read before the transfer is ended.
inline constexpr std::uint64_t kMaxErrorBodyBytes = 4096;

struct HttpsRequest {
    std::string url;
    std::string accept;   // the Accept header
    std::string ca_file;  // PEM bundle trusted instead of the system's; empty: the system's
    std::uint64_t max_bytes = 0;
    std::string user_agent;
    std::stop_token stop;
    Deadline deadline = kNoDeadline;
};

// The body, handed over in chunks; false stops the transfer as failed.
using BodySink = std::function<bool(std::string_view chunk)>;

struct HttpsFailure {
    std::string text;                           // what failed, naming the address
    std::optional<long> status = std::nullopt;  // a response whose status was not 2xx
    bool too_large = false;
    bool past_deadline = false;
};

// The final status once the whole body of a 2xx response reached `sink`. A response of another
// status never reaches the sink and is reported with its status, its body read only up to
// kMaxErrorBodyBytes.
std::expected<void, HttpsFailure> https_get(const HttpsRequest& request, const BodySink& sink);

// Whether `url` starts with "https://" (scheme compared without case).
bool is_https_url(std::string_view url);

}  // namespace qv::updater
