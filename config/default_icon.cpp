#include "config/default_icon.h"

#include <array>
#include <cstdint>

namespace qv::config {
namespace {

constexpr int kSize = 32;
constexpr int kSub = 8;  // geometry in eighths of a pixel, so all of it is integer arithmetic

struct Point {
    std::int64_t x, y;
};

constexpr std::int64_t sq(std::int64_t v) { return v * v; }

constexpr bool in_rounded_square(Point p) {
    constexpr std::int64_t r = 7 * kSub, hi = kSize * kSub - r;
    std::int64_t cx = p.x < r ? r : (p.x > hi ? hi : p.x);
    std::int64_t cy = p.y < r ? r : (p.y > hi ? hi : p.y);
    return sq(p.x - cx) + sq(p.y - cy) <= sq(r);
}

constexpr bool near_segment(Point p, Point a, Point b, std::int64_t half_width) {
    Point d{b.x - a.x, b.y - a.y}, v{p.x - a.x, p.y - a.y};
    std::int64_t dot = v.x * d.x + v.y * d.y, len2 = d.x * d.x + d.y * d.y;
    if (dot <= 0) return sq(v.x) + sq(v.y) <= sq(half_width);
    if (dot >= len2) return sq(p.x - b.x) + sq(p.y - b.y) <= sq(half_width);
    return sq(v.x * d.y - v.y * d.x) <= sq(half_width) * len2;
}

constexpr bool in_letter_q(Point p) {
    // A ring and a tail through its lower right.
    std::int64_t d2 = sq(p.x - 16 * kSub) + sq(p.y - 15 * kSub);
    bool ring = d2 <= sq(76) && d2 >= sq(52);
    bool tail = near_segment(p, {148, 148}, {194, 198}, 13);
    return ring || tail;
}

constexpr std::array<std::uint8_t, kSize * kSize * 4> render() {
    constexpr int grey_r = 45, grey_g = 45, grey_b = 48;
    std::array<std::uint8_t, kSize * kSize * 4> px{};
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            int square = 0, letter = 0;  // 4 x 4 samples per pixel
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    Point p{x * kSub + 1 + 2 * sx, y * kSub + 1 + 2 * sy};
                    if (!in_rounded_square(p)) continue;
                    ++square;
                    if (in_letter_q(p)) ++letter;
                }
            }
            auto* out = &px[static_cast<std::size_t>((y * kSize + x) * 4)];
            if (square == 0) continue;  // fully transparent, colour 0
            auto mix = [&](int grey) { return (grey * (square - letter) + 255 * letter) / square; };
            out[0] = static_cast<std::uint8_t>(mix(grey_r));
            out[1] = static_cast<std::uint8_t>(mix(grey_g));
            out[2] = static_cast<std::uint8_t>(mix(grey_b));
            out[3] = static_cast<std::uint8_t>((255 * square + 8) / 16);
        }
    }
    return px;
}

constexpr auto kPixels = render();

}  // namespace

Icon default_icon() { return Icon{.width = kSize, .height = kSize, .rgba = kPixels}; }

}  // namespace qv::config
