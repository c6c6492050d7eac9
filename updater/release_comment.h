#pragma once
// The trusted comment of a release package's signature names the release it belongs to, so that
// a package signed for one version cannot be offered as another: minisign's tab-separated
// "name:value" fields, with "version" and "target" after the usual "timestamp" and "file".
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qv::updater {

// "timestamp:{seconds}\tfile:{file}\tversion:{version}\ttarget:{target}".
std::string release_comment(std::int64_t timestamp, std::string_view file, std::string_view version,
                            std::string_view target);

// Succeeds only when `comment` names exactly `version` and `target`, each once; otherwise says
// what the package was signed as.
std::expected<void, std::string> check_release_comment(std::string_view comment,
                                                       std::string_view version,
                                                       std::string_view target);

}  // namespace qv::updater
