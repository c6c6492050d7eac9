#pragma once
// Finds the seed of a perfect hash over a fixed set of keys (see config/asset_index.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::asset_gen {

struct BuiltIndex {
    std::uint64_t seed = 0;
    std::vector<std::int16_t> slots;  // a power of two in size, at least twice the keys
};

// Empty when the keys are not distinct or too many for 16-bit slots.
std::optional<BuiltIndex> build_index(std::span<const std::string> keys);

}  // namespace qv::asset_gen
