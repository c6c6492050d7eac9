/*
 * Builds failure values and turns them into text. Wrapping an error puts its message at the front
 * of the new chain, before the causes it already had, so the order stays outermost to root;
 * debug() then prints that chain in one of two layouts.
 */
#include "backup/backup_error.h"

#include <fmt/format.h>

#include <system_error>

namespace qv::backup {
namespace {

// Every line after the first gets `indent` in front, so a multi-line cause stays under its prefix.
void append_indented(std::string& out, const std::string& text, std::string_view indent) {
    for (char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
}

}  // namespace

BackupError BackupError::own(std::string message) { return BackupError{std::move(message), {}}; }

BackupError BackupError::context(std::string context, BackupError cause) {
    BackupError e{std::move(context), {}};
    e.causes.reserve(cause.causes.size() + 1);
    e.causes.push_back(std::move(cause.message));
    for (auto& c : cause.causes) e.causes.push_back(std::move(c));
    return e;
}

std::string BackupError::debug() const {
    std::string out = message;
    if (causes.empty()) return out;
    out += "\n\nCaused by:";
    if (causes.size() == 1) {
        out += "\n    ";
        append_indented(out, causes.front(), "    ");
        return out;
    }
    for (std::size_t i = 0; i < causes.size(); ++i) {
        // The number is right-aligned in five columns, so with the colon and the space the cause
        // starts in the eighth; the seven-space indent lines its further lines up with that.
        out += fmt::format("\n{:>5}: ", i);
        append_indented(out, causes[i], "       ");
    }
    return out;
}

std::string os_error_text(int error_number) {
    return fmt::format("{} (os error {})", std::system_category().message(error_number),
                       error_number);
}

BackupError os_error(int error_number) { return BackupError::own(os_error_text(error_number)); }

}  // namespace qv::backup
