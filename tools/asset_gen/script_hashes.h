#pragma once
// The content-security-policy sources of the built pages: one per script file, and one per inline
// script element of each page.
#include <string>
#include <string_view>
#include <vector>

namespace qv::asset_gen {

// "'sha256-" + standard base64 of the SHA-256 of `bytes` + "'".
std::string sha256_source(std::string_view bytes);

// The text between each <script ...> and its </script>, in document order (empty for a script
// loaded by its address).
std::vector<std::string_view> inline_script_texts(std::string_view html);

// The sources of a page's script elements, each distinct source once, in document order.
std::vector<std::string> page_script_sources(std::string_view html);

// Orders table keys by their file name (the text after the last "/"), ignoring ASCII case; keys
// that differ only in case (or only in folder) keep a fixed order.
bool file_name_less(std::string_view a, std::string_view b);

}  // namespace qv::asset_gen
