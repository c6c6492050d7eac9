#pragma once
// Where a page's download is saved: a plain file name in the user's download folder, never a path
// the page chose, and never over an existing file.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qv::shell::gtk {

// The last component of `suggested` without control characters; "download" when nothing usable
// is left (empty, "." or "..").
std::string safe_download_name(std::string_view suggested);

// `folder`/`name`, or the first of "stem (1).ext", "stem (2).ext", ... that `exists` says is free.
std::filesystem::path free_download_path(
    const std::filesystem::path& folder, const std::string& name,
    const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace qv::shell::gtk
