/*
 * Serves canned HTTPS answers to the updater's tests from one background thread. The constructor
 * makes the certificates, loads them into a TLS context, binds the listener and starts the thread
 * last. serve() then takes connections one after another and either parks them in held_ or passes
 * them to answer(), which does the handshake, reads the request head, records it and writes the
 * response. The test's thread and the server's share the response table, the request log and held_
 * under mutex_, and the flags and the byte count as atomics.
 */
#include "updater/https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace qv::testing {
namespace {

std::string reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& folder) : folder_(folder) {
    // A client that hangs up mid-answer (a body over its limit) must not end the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // The quotes keep a folder name with spaces whole in the shell. A script stopped by timeout
    // gives a non-zero status and so throws too.
    std::string make =
        "timeout 30 '" + std::string(QV_MAKE_TEST_CERTS) + "' '" + folder.string() + "'";
    if (std::system(make.c_str()) != 0) throw std::runtime_error("make_test_certs.sh failed");

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, (folder / "server.pem").c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, (folder / "server.key").c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test server's certificate cannot be loaded");
    ssl_ctx_ = ctx;

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0 here, so the system picks a free one at bind, and getsockname writes it
    // back into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("the test server cannot listen");
    port_ = ntohs(address.sin_port);
    // Started last because serve() relies on the listener and the TLS context being ready.
    thread_ = std::thread([this] { serve(); });
}

HttpsTestServer::~HttpsTestServer() {
    // An idle thread sees stop_ within one 50 ms poll. The sockets and the context may go only
    // after the join, and held_ needs no lock from then on.
    stop_ = true;
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
}

std::string HttpsTestServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsTestServer::set(const std::string& path, TestResponse response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
}

std::vector<SeenRequest> HttpsTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool HttpsTestServer::held_clients_gone(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Rebuilt in each round, so connections parked meanwhile count too. With nothing held, the
        // result is true at once.
        std::vector<pollfd> held;
        {
            std::lock_guard lock(mutex_);
            for (int fd : held_) held.push_back({fd, POLLRDHUP, 0});
        }
        // A client that closed its end shows as a read hang-up, unread bytes or not.
        if (::poll(held.data(), held.size(), 0) >= 0 &&
            std::ranges::all_of(held,
                                [](const pollfd& p) { return p.revents & (POLLRDHUP | POLLHUP); }))
            return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void HttpsTestServer::serve() {
    while (!stop_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Parked before the TLS handshake, so the client waits in its connect phase. Switching
        // hang off does not release it; the destructor closes it.
        if (hang_) {
            std::lock_guard lock(mutex_);
            held_.push_back(fd);
            continue;
        }
        answer(fd);
        ::close(fd);
    }
}

void HttpsTestServer::answer(int fd) {
    timeval limit{5, 0};  // a client that stops talking does not hold the server
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(ssl, fd);
    // A client that rejects the certificate ends here, and its connection is not recorded in
    // requests_. Clearing the thread's error queue keeps the failure out of the next connection's
    // calls.
    if (SSL_accept(ssl) != 1) {
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    SeenRequest seen;
    auto line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4,
    // "/a". With fewer than two spaces it stays empty.
    auto first = request_line.find(' '), second = request_line.rfind(' ');
    if (first != std::string::npos && second > first)
        seen.path = request_line.substr(first + 1, second - first - 1);
    for (std::size_t at = line_end + 2; at < head.size();) {
        auto end = head.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string header = head.substr(at, end - at);
        auto colon = header.find(':');
        if (colon != std::string::npos) {
            std::string name = header.substr(0, colon);
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
            seen.headers[name] = header.substr(header.find_first_not_of(' ', colon + 1));
        }
        at = end + 2;
    }
    TestResponse response{404, "not found"};
    {
        // Recorded before anything is written, so a client that has its answer finds its request
        // in requests(). The response is copied so that slow writing does not hold the lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(seen);
        if (auto it = responses_.find(seen.path); it != responses_.end()) response = it->second;
    }
    // An endless body has no length and ends only when the connection closes. A trickled one
    // announces its full length, even if it is cut short.
    std::string head_text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n" +
        (response.endless ? std::string()
                          : "Content-Length: " + std::to_string(response.body.size()) + "\r\n") +
        "Connection: close\r\n\r\n";
    const auto write_all = [&](std::string_view bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            int wrote =
                SSL_write(ssl, bytes.data() + sent,
                          static_cast<int>(std::min<std::size_t>(bytes.size() - sent, 1 << 20)));
            if (wrote <= 0) return false;
            sent += static_cast<std::size_t>(wrote);
        }
        return true;
    };
    body_sent_ = 0;
    if (write_all(head_text)) {
        if (response.endless && !response.body.empty()) {
            // The limit is checked before each write, so the total can pass it by less than one
            // body. An empty body is kept out above because the count would never grow.
            while (!stop_ && body_sent_ < kEndlessBytes && write_all(response.body))
                body_sent_ += response.body.size();
        } else if (response.trickle.count() > 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            for (char c : response.body) {
                // Checking stop_ at each byte keeps the destructor from waiting for the whole
                // trickle.
                if (stop_ || std::chrono::steady_clock::now() > until ||
                    !write_all(std::string_view(&c, 1)))
                    break;
                ++body_sent_;
                std::this_thread::sleep_for(response.trickle);
            }
        } else if (write_all(response.body)) {
            // Counted only once the whole body is written: a client that hangs up midway leaves 0
            // here, unlike in the two loops above.
            body_sent_ = response.body.size();
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

}  // namespace qv::testing
