#pragma once
// Unguessable names: random bytes from the system's generator, written as lower-case hex.
#include <cstddef>
#include <string>

namespace qv::shell::gtk {

// 2 * `bytes` hex digits of fresh random bytes.
std::string random_hex(std::size_t bytes);

}  // namespace qv::shell::gtk
