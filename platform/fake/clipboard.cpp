#include "platform/fake/clipboard.h"

namespace qv::platform {

std::optional<std::string> FakeClipboard::contents() {
    std::lock_guard lock(mutex_);
    return contents_;
}

void FakeClipboard::copy_from_other_program(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    contents_ = std::move(text);
    ++changes_;
}

void FakeClipboard::fail(Call call, ClipboardError error, int times) {
    std::lock_guard lock(mutex_);
    failures_[call] = {error, times};
}

void FakeClipboard::before(Call call, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    before_[call] = std::move(action);
}

void FakeClipboard::after(Call call, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    after_[call] = std::move(action);
}

void FakeClipboard::run_after(Call call) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        if (auto it = after_.find(call); it != after_.end()) action = it->second;
    }
    if (action) action();
}

int FakeClipboard::calls(Call call) {
    std::lock_guard lock(mutex_);
    return calls_[call];
}

void FakeClipboard::run_before(Call call) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        ++calls_[call];
        if (auto it = before_.find(call); it != before_.end()) action = it->second;
    }
    if (action) action();
}

std::optional<ClipboardError> FakeClipboard::take_failure(Call call) {
    auto it = failures_.find(call);
    if (it == failures_.end() || it->second.second <= 0) return std::nullopt;
    --it->second.second;
    return it->second.first;
}

std::expected<std::string, ClipboardError> FakeClipboard::read_text() {
    run_before(Call::kRead);
    std::expected<std::string, ClipboardError> read;
    {
        std::lock_guard lock(mutex_);
        if (auto failure = take_failure(Call::kRead)) {
            read = std::unexpected(*failure);
        } else if (!contents_) {
            read = std::unexpected(ClipboardError::kNoText);
        } else {
            read = contents_->substr(0, contents_->find('\0'));
        }
    }
    run_after(Call::kRead);
    return read;
}

std::expected<void, ClipboardError> FakeClipboard::write_text(std::string_view text) {
    return put(Call::kWrite, text);
}

std::expected<void, ClipboardError> FakeClipboard::take_text(std::string_view text) {
    return put(Call::kTake, text);
}

std::expected<void, ClipboardError> FakeClipboard::put(Call call, std::string_view text) {
    run_before(call);
    std::expected<void, ClipboardError> put;
    {
        std::lock_guard lock(mutex_);
        if (auto failure = take_failure(call)) {
            if (*failure != ClipboardError::kOpenFailed) {
                contents_.reset();
                ++changes_;
            }
            put = std::unexpected(*failure);
        } else {
            contents_ = std::string(text);
            ++changes_;
            requests_ = {};
        }
    }
    run_after(call);
    return put;
}

std::expected<void, ClipboardError> FakeClipboard::empty() {
    run_before(Call::kEmpty);
    std::lock_guard lock(mutex_);
    if (auto failure = take_failure(Call::kEmpty)) return std::unexpected(*failure);
    contents_.reset();
    ++changes_;
    return {};
}

std::uint64_t FakeClipboard::change_count() {
    std::lock_guard lock(mutex_);
    return changes_;
}

void FakeClipboard::see_requests() {
    std::lock_guard lock(mutex_);
    see_requests_ = true;
}

void FakeClipboard::ask_formats(NativeWindow window) {
    std::lock_guard lock(mutex_);
    ++requests_[window].formats;
}

std::optional<std::string> FakeClipboard::fetch_text(NativeWindow window) {
    std::lock_guard lock(mutex_);
    ++requests_[window].text;
    return contents_;
}

std::optional<ClipboardRequests> FakeClipboard::requests_of(NativeWindow window) {
    std::lock_guard lock(mutex_);
    if (!see_requests_) return std::nullopt;
    const auto it = requests_.find(window);
    if (window == 0 || it == requests_.end()) return ClipboardRequests{};
    return it->second;
}

FakeClipboard& FakeClipboard::primary() {
    std::lock_guard lock(mutex_);
    if (!primary_) primary_ = std::make_unique<FakeClipboard>();
    return *primary_;
}

Clipboard* FakeClipboard::primary_selection() {
    std::lock_guard lock(mutex_);
    return primary_.get();
}

}  // namespace qv::platform
