#pragma once
// The failure value of every backup operation: an outermost message and the chain of underlying
// errors, outermost first.
#include <expected>
#include <string>
#include <vector>

namespace qv::backup {

struct BackupError {
    std::string message;
    std::vector<std::string> causes;

    // A fixed text of the component, or an error of the file system or the engine passed on.
    static BackupError own(std::string message);
    // `context` over `cause`: the cause's message and its own causes follow in the chain.
    static BackupError context(std::string context, BackupError cause);

    // The message alone.
    const std::string& display() const { return message; }
    // The message; then, when there are causes, a blank line, "Caused by:" and one cause a line
    // (four spaces before a single cause, "    0: " numbering for several). No final line break.
    std::string debug() const;

    bool operator==(const BackupError&) const = default;
};

template <typename T>
using BackupResult = std::expected<T, BackupError>;

// The operating system's text for an error number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);
BackupError os_error(int error_number);

}  // namespace qv::backup
