#include "config/default_icon.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace qv::config {
namespace {

constexpr int kSize = 32;
constexpr int kSub = 8;  // geometry in eighths of a pixel, so all of it is integer arithmetic

// The geometry is laid out on the 32-pixel grid. Drawn at `size` pixels, a sample's coordinate (in
// eighths of a pixel of that size) is multiplied by 32 and every length of the geometry by `size`
// (`k` below): the comparisons stay exact, and at 32 they are those of the grid itself.
struct Point {
    std::int64_t x, y;
};

constexpr std::int64_t sq(std::int64_t v) { return v * v; }

constexpr bool in_rounded_square(Point p, std::int64_t k) {
    const std::int64_t r = 7 * kSub * k, hi = kSize * kSub * k - r;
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

constexpr bool in_letter_q(Point p, std::int64_t k) {
    // A ring and a tail through its lower right.
    std::int64_t d2 = sq(p.x - 16 * kSub * k) + sq(p.y - 15 * kSub * k);
    bool ring = d2 <= sq(76 * k) && d2 >= sq(52 * k);
    bool tail = near_segment(p, {148 * k, 148 * k}, {194 * k, 198 * k}, 13 * k);
    return ring || tail;
}

// `px` holds size * size * 4 bytes, all zero.
constexpr void render(int size, std::span<std::uint8_t> px) {
    constexpr int grey_r = 45, grey_g = 45, grey_b = 48;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int square = 0, letter = 0;  // 4 x 4 samples per pixel
            for (int sy = 0; sy < 4; ++sy) {
                for (int sx = 0; sx < 4; ++sx) {
                    Point p{std::int64_t{x * kSub + 1 + 2 * sx} * kSize,
                            std::int64_t{y * kSub + 1 + 2 * sy} * kSize};
                    if (!in_rounded_square(p, size)) continue;
                    ++square;
                    if (in_letter_q(p, size)) ++letter;
                }
            }
            auto* out = &px[static_cast<std::size_t>((y * size + x) * 4)];
            if (square == 0) continue;  // fully transparent, colour 0
            auto mix = [&](int grey) { return (grey * (square - letter) + 255 * letter) / square; };
            out[0] = static_cast<std::uint8_t>(mix(grey_r));
            out[1] = static_cast<std::uint8_t>(mix(grey_g));
            out[2] = static_cast<std::uint8_t>(mix(grey_b));
            out[3] = static_cast<std::uint8_t>((255 * square + 8) / 16);
        }
    }
}

constexpr auto kPixels = [] {
    std::array<std::uint8_t, kSize * kSize * 4> px{};
    render(kSize, px);
    return px;
}();

}  // namespace

Icon default_icon() { return Icon{.width = kSize, .height = kSize, .rgba = kPixels}; }

std::vector<std::uint8_t> render_icon(std::uint32_t size) {
    // Past kMaxIconSize the products of the segment test leave 64 bits.
    if (size == 0 || size > kMaxIconSize) throw std::invalid_argument("icon size out of range");
    std::vector<std::uint8_t> px(std::size_t{size} * size * 4);
    render(static_cast<int>(size), px);
    return px;
}

}  // namespace qv::config
