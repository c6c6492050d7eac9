#pragma once
// A Responder that records what it was given, for tests and the headless runner. The record lives
// in a shared ReplyLog so that it can be read after the invocation (and its responder) has been
// consumed, also from another thread than the one that answered.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/names.h"
#include "shell/shell.h"

namespace qv::shell::fake {

struct Reply {
    bool ok = false;
    // resolve: the reply text as given; reject: the compact JSON of the rejection value.
    std::string json;
    // The same as a JSON value, parsed when asked (discarded when a resolved text is not JSON).
    Json value() const;
};

class ReplyLog {
  public:
    void add(Reply reply);
    // Every answer given so far, in order (a correct caller gives exactly one), as copies.
    std::vector<Reply> replies() const;
    // Every answer given so far, moved out of the log, which is left empty.
    std::vector<Reply> take();
    // The first answer, moved out of the log, waiting up to `timeout` for it.
    std::optional<Reply> take_first(std::chrono::milliseconds timeout);

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Reply> replies_;
};

class RecordingResponder : public Responder {
  public:
    explicit RecordingResponder(std::shared_ptr<ReplyLog> log) : log_(std::move(log)) {}
    void resolve(std::string json_text) override;
    void reject(Json value) override;

  private:
    std::shared_ptr<ReplyLog> log_;
};

// An invocation of `command` from window `label` whose responder records into the returned log.
std::pair<Invocation, std::shared_ptr<ReplyLog>> make_invocation(
    std::string command, Json args, std::string label = std::string(config::kMainWindow));
std::pair<Invocation, std::shared_ptr<ReplyLog>> make_bytes_invocation(
    std::string command, std::vector<std::uint8_t> body,
    std::string label = std::string(config::kMainWindow));

}  // namespace qv::shell::fake
