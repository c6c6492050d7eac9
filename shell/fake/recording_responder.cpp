/*
 * Answers given to an invocation end up as Reply entries in a log. The make functions give the
 * same log to the responder inside the invocation and to the caller. resolve and reject each add
 * one entry under the log's mutex. replies and take return at once with whatever is there, while
 * take_first sleeps until add signals or the time runs out.
 */
#include "shell/fake/recording_responder.h"

#include <utility>

namespace qv::shell::fake {

void ReplyLog::add(Reply reply) {
    {
        std::lock_guard lock(mutex_);
        replies_.push_back(std::move(reply));
    }
    // Signalled after the inner block has released the mutex, so that a woken take_first does not
    // run straight into a held lock.
    changed_.notify_all();
}

std::vector<Reply> ReplyLog::replies() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

std::vector<Reply> ReplyLog::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(replies_, {});
}

std::optional<Reply> ReplyLog::take_first(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping and after each wake, so an answer added earlier
    // returns at once and a spurious wake does not end the wait.
    if (!changed_.wait_for(lock, timeout, [this] { return !replies_.empty(); }))
        return std::nullopt;
    Reply first = std::move(replies_.front());
    // Later answers move up one place, so repeated calls hand them out in order.
    replies_.erase(replies_.begin());
    return first;
}

Json Reply::value() const { return Json::parse(json, nullptr, false); }

void RecordingResponder::resolve(std::string json_text) {
    log_->add(Reply{.ok = true, .json = std::move(json_text)});
}

void RecordingResponder::reject(Json value) {
    log_->add(Reply{.ok = false, .json = to_compact_json(value)});
}

namespace {

std::pair<Invocation, std::shared_ptr<ReplyLog>> make(
    std::string command, std::variant<Json, std::vector<std::uint8_t>> args, std::string label) {
    auto log = std::make_shared<ReplyLog>();
    Invocation invocation{std::move(command), std::move(args), std::move(label),
                          std::make_unique<RecordingResponder>(log)};
    return {std::move(invocation), log};
}

}  // namespace

std::pair<Invocation, std::shared_ptr<ReplyLog>> make_invocation(std::string command, Json args,
                                                                 std::string label) {
    return make(std::move(command), std::move(args), std::move(label));
}

std::pair<Invocation, std::shared_ptr<ReplyLog>> make_bytes_invocation(
    std::string command, std::vector<std::uint8_t> body, std::string label) {
    return make(std::move(command), std::move(body), std::move(label));
}

}  // namespace qv::shell::fake
