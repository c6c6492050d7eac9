#pragma once
// The hash behind the compiled-in asset tables. The generator picks a seed under which every key
// lands in a slot of its own, so a lookup hashes once and compares one candidate key.
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::config {

constexpr std::uint64_t asset_key_hash(std::uint64_t seed, std::string_view key) {
    // FNV-1a with the seed folded into the offset basis, then a final xor-shift so the low bits
    // (the slot) depend on every byte.
    std::uint64_t h = 14695981039346656037ull ^ (seed * 0x9E3779B97F4A7C15ull);
    for (char c : key) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return h;
}

// Slot table of a perfect hash: `slots.size()` is a power of two; each slot holds the index of the
// one key that hashes there, or -1.
struct AssetIndex {
    std::uint64_t seed = 0;
    std::span<const std::int16_t> slots;

    // The index of the only key that can be `key`; the caller compares it. -1 when none.
    constexpr int candidate(std::string_view key) const {
        if (slots.empty()) return -1;
        return slots[asset_key_hash(seed, key) & (slots.size() - 1)];
    }
};

}  // namespace qv::config
