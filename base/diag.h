#pragma once
// Levelled diagnostic events under named targets ("backup", "hotkey::windows", ...). The program
// installs no receiver, so by default nothing is formatted and nothing is printed; tests install a
// capturing receiver. An event's message is formatted only when a receiver wants its level.
#include <fmt/format.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::diag {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

struct Event {
    Level level;
    std::string target;
    std::string message;
};

// Installs the one receiver for events at `max_level` or more severe; replaces any earlier one.
void set_receiver(std::function<void(const Event&)> receiver, Level max_level);
void clear_receiver();

bool enabled(Level level);
void deliver(Level level, std::string_view target, std::string message);

template <typename... Args>
void emit(Level level, std::string_view target, fmt::format_string<Args...> format,
          Args&&... args) {
    if (enabled(level)) deliver(level, target, fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
    emit(Level::Error, target, f, std::forward<Args>(a)...);
}
template <typename... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
    emit(Level::Warn, target, f, std::forward<Args>(a)...);
}
template <typename... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
    emit(Level::Info, target, f, std::forward<Args>(a)...);
}
template <typename... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
    emit(Level::Debug, target, f, std::forward<Args>(a)...);
}
template <typename... Args>
void trace(std::string_view target, fmt::format_string<Args...> f, Args&&... a) {
    emit(Level::Trace, target, f, std::forward<Args>(a)...);
}

// For tests: records every event while alive; thread-safe.
class CapturingReceiver {
  public:
    explicit CapturingReceiver(Level max_level = Level::Trace);
    ~CapturingReceiver();
    CapturingReceiver(const CapturingReceiver&) = delete;
    CapturingReceiver& operator=(const CapturingReceiver&) = delete;

    std::vector<Event> events() const;
    bool contains(Level level, std::string_view target, std::string_view message_part) const;

  private:
    struct Store;
    std::shared_ptr<Store> store_;
};

}  // namespace qv::diag
