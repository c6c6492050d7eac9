/*
 * Performs one blocking GET through a libcurl that is loaded at run time, streaming the body to
 * the caller's sink. https_get checks the address and the deadline, configures a handle, then runs
 * it; during the run libcurl calls on_body for data and on_progress for timing. Both callbacks can
 * only tell libcurl to abort, so they note the reason in a shared Transfer. Afterwards https_get
 * combines those flags with the result code and the HTTP status into one failure, and the order of
 * its checks decides which reason wins.
 */
#include "updater/https_client.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "updater/curl_library.h"

namespace qv::updater {
namespace {

// State shared by https_get and the two callbacks. The pointers are borrowed: all they point to
// must live until easy_perform returns.
struct Transfer {
    const CurlLibrary* lib = nullptr;
    CURL* curl = nullptr;
    const HttpsRequest* request = nullptr;
    const BodySink* sink = nullptr;
    std::uint64_t received = 0;
    std::uint64_t error_body = 0;
    bool too_large = false;
    bool sink_refused = false;
    bool past_deadline = false;
};

bool success(long status) { return status >= 200 && status < 300; }

std::unexpected<HttpsFailure> failure(std::string text) {
    return std::unexpected(HttpsFailure{.text = std::move(text)});
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    long status = 0;
    // The status is already known here because headers arrive before the body. It is asked for on
    // each chunk, so error bodies stay away from the sink.
    transfer.lib->easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    if (!success(status)) {
        // An error page is never kept, and only its start is read: the status is all we use.
        transfer.error_body += bytes;
        return transfer.error_body > kMaxErrorBodyBytes ? CURL_WRITEFUNC_ERROR : bytes;
    }
    transfer.received += bytes;
    // Checked before the sink sees the chunk, so the sink gets at most max_bytes; a body of
    // exactly that size passes. After a failure the sink may still hold the earlier chunks.
    if (transfer.received > transfer.request->max_bytes) {
        transfer.too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    if (!(*transfer.sink)(std::string_view(data, bytes))) {
        transfer.sink_refused = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return bytes;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    // A non-zero return makes libcurl end with CURLE_ABORTED_BY_CALLBACK, for a deadline and a
    // stop request alike; past_deadline tells them apart.
    if (std::chrono::steady_clock::now() >= transfer.request->deadline) {
        transfer.past_deadline = true;
        return 1;
    }
    return transfer.request->stop.stop_requested() ? 1 : 0;
}

std::unexpected<HttpsFailure> deadline_failure(const HttpsRequest& request) {
    return std::unexpected(
        HttpsFailure{.text = fmt::format("The request for {} did not finish in time.", request.url),
                     .past_deadline = true});
}

}  // namespace

bool is_https_url(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    return url.size() > kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), url.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

std::expected<void, HttpsFailure> https_get(const HttpsRequest& request, const BodySink& sink) {
    if (!is_https_url(request.url)) {
        return failure(fmt::format("{} is not an https address.", request.url));
    }
    auto loaded = curl_library();
    if (!loaded) {
        return failure(fmt::format("The HTTPS client could not be started: {}.", loaded.error()));
    }
    if (std::chrono::steady_clock::now() >= request.deadline) return deadline_failure(request);
    const CurlLibrary& lib = **loaded;
    // The handle is released through the loaded library's own function pointer, on every return
    // path.
    std::unique_ptr<CURL, decltype(lib.easy_cleanup)> curl(lib.easy_init(), lib.easy_cleanup);
    if (!curl) return failure("The HTTPS client could not be started.");
    Transfer transfer{&lib, curl.get(), &request, &sink};
    std::string accept = "Accept: " + request.accept;
    // libcurl keeps only the pointer to this list, so it has to outlive the transfer.
    std::unique_ptr<curl_slist, decltype(lib.slist_free_all)> headers(
        lib.slist_append(nullptr, accept.c_str()), lib.slist_free_all);

    CURL* c = curl.get();
    lib.easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // The second option covers redirect targets: without it a server could send the request on to
    // a plain http address.
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    lib.easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) lib.easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
    lib.easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user_agent.empty())
        lib.easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process
    // when other threads are running.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    lib.easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    // With 20 s left the time-out becomes 21000 ms. kNoDeadline is left out because the time until
    // the clock's maximum is no useful time-out.
    if (request.deadline != kNoDeadline) {
        // The progress callback, called at least once a second, ends the transfer at the
        // deadline; the time-out, a second later, covers a transfer that never calls it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            request.deadline - std::chrono::steady_clock::now());
        lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count() + 1000));
    }
    // Ends the transfer early when the server announces too large a length; on_body's count
    // catches bodies that announce none.
    lib.easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress calls are off by default, so without this on_progress would not run, and neither
    // the deadline nor the stop token would be polled.
    lib.easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    lib.easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    lib.easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // Starts empty so that its first character shows later whether libcurl wrote a detailed
    // message.
    char error_text[CURL_ERROR_SIZE] = "";
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);

    CURLcode code = lib.easy_perform(c);
    // Stays 0 when no response arrived, for example after a failed connection; such cases fall
    // through to the checks on the code.
    long status = 0;
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // A write error on such a response is the error page's limit.
    if (status != 0 && !success(status) && (code == CURLE_OK || code == CURLE_WRITE_ERROR)) {
        return std::unexpected(HttpsFailure{
            .text = fmt::format("The request for {} failed with status: {}", request.url, status),
            .status = status});
    }
    // Comes before the check for an aborted callback, which a missed deadline also causes. A
    // transfer that completed but ended late counts as failed too.
    if (transfer.past_deadline || std::chrono::steady_clock::now() >= request.deadline) {
        return deadline_failure(request);
    }
    if (code == CURLE_FILESIZE_EXCEEDED || transfer.too_large) {
        return std::unexpected(HttpsFailure{
            .text = fmt::format("{} is larger than {} bytes.", request.url, request.max_bytes),
            .too_large = true});
    }
    // The refusal reaches libcurl as a plain write error, so the flag has to be tested before the
    // general failure below.
    if (transfer.sink_refused) {
        return failure(fmt::format("Cannot keep what {} sent.", request.url));
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return failure(fmt::format("The request for {} was stopped.", request.url));
    }
    if (code != CURLE_OK) {
        return failure(fmt::format("The request for {} failed: {}.", request.url,
                                   error_text[0] ? error_text : lib.easy_strerror(code)));
    }
    return {};
}

}  // namespace qv::updater
