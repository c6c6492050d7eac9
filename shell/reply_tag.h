#pragma once
// The tag that names a reply's value between the shell and a page: equal texts, equal tags. The
// commands that keep a reply tag it once, so that a page holding it can be answered without it.
#include <string>
#include <string_view>

namespace qv::shell {

// 32 hex digits of a 128-bit hash of `json_text`.
std::string reply_tag(std::string_view json_text);

}  // namespace qv::shell
