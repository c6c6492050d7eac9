#pragma once
// Which page listens to which event: each listen gives a new id, unique in the process; ids are
// kept per window and event in the order they were given. Safe to use from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::shell {

class EventListeners {
  public:
    // Adds a listener of `event` for the page of window `label`; returns its id (from 1).
    std::uint64_t listen(std::string_view label, std::string_view event);
    // Removes the listener; an unknown id changes nothing.
    void unlisten(std::string_view label, std::string_view event, std::uint64_t id);
    // The listeners of `event` in window `label`, oldest first.
    std::vector<std::uint64_t> ids(std::string_view label, std::string_view event) const;
    // Drops every listener of the window (its page is gone).
    void forget_window(std::string_view label);

  private:
    mutable std::mutex mutex_;
    std::uint64_t last_id_ = 0;
    std::map<std::pair<std::string, std::string>, std::vector<std::uint64_t>, std::less<>> ids_;
};

}  // namespace qv::shell
