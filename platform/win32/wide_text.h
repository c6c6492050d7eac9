#pragma once
// UTF-8 and the UTF-16 of the Win32 wide-character calls. Ill-formed input (a stray byte, an
// unpaired surrogate) becomes U+FFFD in either direction.
#include <string>
#include <string_view>

namespace qv::platform {

std::wstring to_wide(std::string_view text);
std::string from_wide(std::wstring_view text);

}  // namespace qv::platform
