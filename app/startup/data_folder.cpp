#include "app/startup/data_folder.h"

#include <cstdlib>
#include <system_error>

namespace qv::startup {
namespace {

bool valid_utf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80           ? 1
                             : (byte >> 5) == 0x6  ? 2
                             : (byte >> 4) == 0xE  ? 3
                             : (byte >> 3) == 0x1E ? 4
                                                   : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> usable(const Surroundings& where, const char* name) {
    auto value = where.env ? where.env(name) : std::nullopt;
    if (!value || value->empty() || !valid_utf8(*value)) return std::nullopt;
    return value;
}

std::optional<std::filesystem::path> executable_folder(const Surroundings& where) {
    if (!where.executable || !where.executable->has_parent_path()) return std::nullopt;
    return where.executable->parent_path();
}

}  // namespace

Surroundings this_process() {
    Surroundings where;
    where.env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) where.executable = exe;
    auto cwd = std::filesystem::current_path(error);
    if (!error) where.current_dir = cwd;
    return where;
}

std::filesystem::path choose_data_folder(const Surroundings& where) {
    for (const char* name : {"LOCALAPPDATA", "APPDATA", "XDG_DATA_HOME"}) {
        if (auto base = usable(where, name)) return std::filesystem::path(*base) / "quorvinel";
    }
    if (auto home = usable(where, "HOME")) {
        return std::filesystem::path(*home) / ".local" / "share" / "quorvinel";
    }
    if (auto folder = executable_folder(where)) return *folder;
    if (where.current_dir) return *where.current_dir;
    return {};
}

std::filesystem::path old_database_path(const Surroundings& where) {
    if (auto folder = executable_folder(where)) return *folder / "prompts.db";
    return "prompts.db";
}

}  // namespace qv::startup
