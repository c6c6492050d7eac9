#pragma once
#include <string>

namespace qv {

// A random version-4 UUID, 36 lower-case characters with hyphens, from the system's random bytes.
std::string uuid_v4();

}  // namespace qv
