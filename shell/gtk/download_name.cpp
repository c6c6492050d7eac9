/*
 * Reduces a suggested name to a bare file name, then numbers it until the caller's check finds it
 * free.
 */
#include "shell/gtk/download_name.h"

#include <fmt/format.h>

namespace qv::shell::gtk {

std::string safe_download_name(std::string_view suggested) {
    // Both separators count: "../a\b.txt" gives "b.txt", and "a/" leaves nothing, so it becomes
    // "download".
    std::size_t cut = suggested.find_last_of("/\\");
    std::string_view last = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
    std::string name;
    for (char c : last) {
        // The cast keeps UTF-8 bytes, which are negative where char is signed.
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
    }
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

std::filesystem::path free_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
    std::filesystem::path candidate = folder / name;
    const std::filesystem::path plain(name);
    // Only the last extension is split off: "a.tar.gz" is followed by "a.tar (1).gz".
    const std::string stem = plain.stem().string();
    const std::string extension = plain.extension().string();
    for (int n = 1; exists(candidate); ++n) {
        candidate = folder / fmt::format("{} ({}){}", stem, n, extension);
    }
    return candidate;
}

}  // namespace qv::shell::gtk
