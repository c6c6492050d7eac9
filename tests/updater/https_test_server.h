#pragma once
// A loopback HTTPS server for the updater's tests, on 127.0.0.1 and a free port, with a test
// certificate authority and server certificate made when it starts (make_test_certs.sh). It
// answers GET requests from a table of paths, or, when told to hang, accepts connections and never
// answers. A response can also trickle its body or send it without end. Stopped (its thread
// joined, every connection closed) when destroyed.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

struct TestResponse {
    int status = 200;
    std::string body;
    // Sent one byte at a time with this pause after each (for at most 30 s), when not zero.
    std::chrono::milliseconds trickle{0};
    // Without a length, `body` over and over until the client hangs up (at most kEndlessBytes).
    bool endless = false;
};

inline constexpr std::uint64_t kEndlessBytes = std::uint64_t(64) << 20;

struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

class HttpsTestServer {
  public:
    // Makes the certificates in `folder`; throws when that or listening fails.
    explicit HttpsTestServer(const std::filesystem::path& folder);
    ~HttpsTestServer();

    std::string url(const std::string& path) const;  // "https://127.0.0.1:PORT" + path
    std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }

    // A path not in the table answers 404.
    void set(const std::string& path, TestResponse response);
    void hang(bool on) { hang_ = on; }
    // Whether every client whose connection was held while hanging has closed it, waiting up to
    // `limit` for that: a client abandoned by its deadline may still be running until then.
    bool held_clients_gone(std::chrono::milliseconds limit) const;
    std::vector<SeenRequest> requests() const;
    // The body bytes written for the last request answered.
    std::uint64_t body_bytes_sent() const { return body_sent_; }

  private:
    void serve();
    void answer(int fd);

    std::filesystem::path folder_;
    int listener_ = -1;
    int port_ = 0;
    void* ssl_ctx_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hang_{false};
    std::atomic<std::uint64_t> body_sent_{0};
    mutable std::mutex mutex_;
    std::map<std::string, TestResponse> responses_;
    std::vector<SeenRequest> requests_;
    std::vector<int> held_;  // connections left unanswered while hanging, under mutex_
    std::thread thread_;
};

}  // namespace qv::testing
