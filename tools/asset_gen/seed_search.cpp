#include "tools/asset_gen/seed_search.h"

#include <set>

#include "config/asset_index.h"

namespace qv::asset_gen {

std::optional<BuiltIndex> build_index(std::span<const std::string> keys) {
    if (keys.size() > 16000) return std::nullopt;
    if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
    if (keys.empty()) return BuiltIndex{};
    std::size_t size = 1;
    while (size < 2 * keys.size()) size *= 2;
    for (;; size *= 2) {
        // With at least twice as many slots as keys a collision-free seed turns up within a few
        // dozen tries; a wider table makes it likelier still.
        for (std::uint64_t seed = 0; seed < 5000; ++seed) {
            std::vector<std::int16_t> slots(size, -1);
            bool ok = true;
            for (std::size_t i = 0; i < keys.size() && ok; ++i) {
                auto& slot = slots[qv::config::asset_key_hash(seed, keys[i]) & (size - 1)];
                ok = slot < 0;
                slot = static_cast<std::int16_t>(i);
            }
            if (ok) return BuiltIndex{.seed = seed, .slots = std::move(slots)};
        }
    }
}

}  // namespace qv::asset_gen
