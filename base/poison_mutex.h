#pragma once
// A mutex that owns its value and becomes poisoned for good when its holder fails inside: a guard
// destroyed while an exception unwinds marks it. Every later lock() returns PoisonedLock.
#include <exception>
#include <expected>
#include <mutex>
#include <string_view>
#include <utility>

namespace qv {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

struct PoisonedLock {
    std::string_view text() const { return kPoisonedLockText; }
};

template <typename T>
class PoisonMutex {
  public:
    class Guard {
      public:
        Guard(Guard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)),
              lock_(std::move(other.lock_)),
              exceptions_(other.exceptions_) {}
        Guard& operator=(Guard&&) = delete;
        ~Guard() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
        }
        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

      private:
        friend class PoisonMutex;
        explicit Guard(PoisonMutex* owner)
            : owner_(owner), lock_(owner->mutex_), exceptions_(std::uncaught_exceptions()) {}
        PoisonMutex* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    PoisonMutex() = default;
    explicit PoisonMutex(T value) : value_(std::move(value)) {}

    // Blocks until the lock is free. Poisoned: the lock is released again and an error returned.
    std::expected<Guard, PoisonedLock> lock() {
        Guard guard(this);
        if (poisoned_) return std::unexpected(PoisonedLock{});
        return guard;
    }

    bool is_poisoned() {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

    // Marks the mutex as if a holder had failed inside (tests of the poisoned paths).
    void poison() {
        std::lock_guard lock(mutex_);
        poisoned_ = true;
    }

  private:
    std::mutex mutex_;
    bool poisoned_ = false;
    T value_{};
};

}  // namespace qv
