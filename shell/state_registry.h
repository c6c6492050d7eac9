#pragma once
// The shell's registry of shared state: one object per type, safe to use from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace qv::shell {

class StateRegistry {
  public:
    // Replaces an object registered earlier for the same type.
    void put(std::type_index type, std::shared_ptr<void> state) {
        std::lock_guard lock(mutex_);
        states_[type] = std::move(state);
    }

    // The object registered for `type`, or null.
    std::shared_ptr<void> find(std::type_index type) const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(type);
        return it == states_.end() ? nullptr : it->second;
    }

  private:
    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> states_;
};

}  // namespace qv::shell
