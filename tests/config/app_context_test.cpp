/*
 * Pins the values that build_app_context() assembles: the content policy, statistics origin,
 * identity, window descriptions, updater entry and default icon. The tests build a fresh context
 * and compare it with literals or with the build constants, so a deliberate change to a setting
 * has to be made here too. They share one piece of state, the QV_WEBSITE_ORIGIN variable, which
 * has to be unset wherever the built-in origin is expected.
 */
#include "config/app_context.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "config/build_settings.h"
#include "config/default_icon.h"
#include "config/minisign_pubkey.h"

namespace qv::config {
namespace {

// The whole text is compared, so the order of the directives and the spacing count as well as the
// sources.
TEST(AppContext, PolicyIsTheConfiguredTextExactly) {
    auto context = build_app_context();
    EXPECT_EQ(context.csp,
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; font-src 'self' data:; "
              "connect-src 'self' ipc: http://ipc.localhost " +
                  std::string(build::kWebsiteOrigin) +
                  "; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; "
                  "form-action 'none'");
}

// Test builds read the variable; the end-to-end statistics check relies on it.
TEST(AppContext, TheEnvironmentPointsTheStatisticsAtATestServer) {
    ::setenv("QV_WEBSITE_ORIGIN", "http://127.0.0.1:9", 1);
    // The context is built while the variable is set, and the variable is removed before the
    // checks. The last check then builds again and gets the built-in origin, which shows that the
    // environment is read at each call and not remembered from the first.
    auto context = build_app_context();
    ::unsetenv("QV_WEBSITE_ORIGIN");
    EXPECT_EQ(context.website_origin, "http://127.0.0.1:9");
    // The searched text takes in the source before the origin and the "; " after it, so the origin
    // must be the last source of connect-src, not merely appear somewhere in the policy.
    EXPECT_NE(context.csp.find("http://ipc.localhost http://127.0.0.1:9; "), std::string::npos);
    EXPECT_EQ(build_app_context().website_origin, build::kWebsiteOrigin);
}

TEST(AppContext, IdentityCarriesTheVersionAsTextAndParsed) {
    auto id = build_app_context().identity;
    EXPECT_EQ(id.product_name, "quorvinel");
    EXPECT_EQ(id.package_name, "quorvinel");
    EXPECT_EQ(id.version, "0.5.0");
    EXPECT_EQ(id.semver.major, 0u);
    EXPECT_EQ(id.semver.minor, 5u);
    EXPECT_EQ(id.semver.patch, 0u);
    // Two dots mean an identifier of three parts, as in "a.b.c"; its wording is left open.
    EXPECT_EQ(std::count(id.identifier.begin(), id.identifier.end(), '.'), 2);
}

TEST(AppContext, MainIsAPlainWindowAndThePaletteAFramelessPanel) {
    auto windows = build_app_context().windows;
    // The count is asserted because the lines below index the list, and the order matters: the
    // main window comes first.
    ASSERT_EQ(windows.size(), 2u);
    const auto& main = windows[0];
    const auto& palette = windows[1];

    EXPECT_EQ(main.label, "main");
    EXPECT_EQ(main.url, "index.html");
    EXPECT_EQ(main.title, "Quorvinel - Prompt Manager");
    EXPECT_EQ(main.width, 1000);
    EXPECT_EQ(main.height, 700);
    EXPECT_FALSE(main.min_width || main.min_height);
    EXPECT_TRUE(main.maximizable && main.minimizable && main.decorations && main.shadow);
    EXPECT_FALSE(main.transparent || main.always_on_top || main.skip_taskbar);

    EXPECT_EQ(palette.label, "palette");
    EXPECT_EQ(palette.url, "palette.html");
    EXPECT_EQ(palette.title, "Quick Prompt Palette");
    EXPECT_EQ(palette.width, 600);
    EXPECT_EQ(palette.height, 450);
    EXPECT_EQ(palette.min_width, 420);
    EXPECT_EQ(palette.min_height, 320);
    // Not maximizable: the shell must ignore the drag strip's double-click toggle for it.
    EXPECT_FALSE(palette.maximizable || palette.minimizable || palette.decorations ||
                 palette.shadow);
    EXPECT_TRUE(palette.transparent && palette.always_on_top && palette.skip_taskbar);

    // What both windows have in common; the trace names the window, since a joined condition does
    // not tell which one failed.
    for (const auto& w : windows) {
        SCOPED_TRACE(w.label);
        EXPECT_FALSE(w.visible);  // created hidden; the set-up step shows "main"
        EXPECT_TRUE(w.center && w.focus && w.resizable && w.closable && w.drag_drop);
        EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_bottom);
    }
}

TEST(AppContext, UpdaterHasOneEndpointAndOurPublicKey) {
    auto plugins = build_app_context().plugins;
    ASSERT_EQ(plugins.size(), 1u);
    const auto& updater = plugins.at("updater");
    // The entry is compared as serialized text, so an added field or a second endpoint fails too.
    // The inner braces make the endpoints an array of one string.
    EXPECT_EQ(updater.dump(), Json({{"dialog", false},
                                    {"endpoints", {std::string(build::kUpdateEndpoint)}},
                                    {"pubkey", std::string(build::kUpdaterPubkey)}})
                                  .dump());
    EXPECT_TRUE(std::string(build::kUpdateEndpoint).ends_with("/latest.json"));
    std::string why;
    // The embedded key must decode fully, including the match between its comment and its key id;
    // on failure the parser's reason is printed.
    EXPECT_TRUE(test::parse_pubkey(updater.at("pubkey").get<std::string>(), why)) << why;
}

TEST(AppContext, DefaultIconIsAGreyRoundedSquareWithAWhiteLetter) {
    auto icon = build_app_context().default_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.rgba.size(), 4096u);
    // Four bytes a pixel, row after row: (16, 7) is pixel 7 * 32 + 16 = 240, at byte 960. The size
    // assertions above keep these pointers inside the buffer. Index 3 is the alpha byte.
    auto pixel = [&](int x, int y) { return &icon.rgba[static_cast<std::size_t>(y * 32 + x) * 4]; };
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0);
    // An edge's middle is opaque dark grey, the ring of the "Q" above the centre white, and the
    // hole of the "Q" grey again.
    auto edge = pixel(0, 16);
    EXPECT_EQ(edge[3], 255);
    EXPECT_LT(edge[0], 80);
    EXPECT_EQ(edge[0], edge[1]);
    auto ring = pixel(16, 7);
    EXPECT_EQ(ring[0], 255);
    EXPECT_EQ(ring[3], 255);
    EXPECT_LT(pixel(16, 15)[0], 80);
}

TEST(AppContext, TheIconDrawnAtTheThemeSizesIsTheDefaultIconScaled) {
    auto icon = default_icon();
    EXPECT_EQ(render_icon(32), std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()));
    for (std::uint32_t size : {128u, 256u}) {
        auto px = render_icon(size);
        ASSERT_EQ(px.size(), std::size_t{size} * size * 4);
        // The points of the 32-pixel checks above, at the same place of the larger image.
        auto pixel = [&](double x, double y) {
            // Scales a coordinate of the 32-pixel image and cuts off the fraction. At size 128,
            // 16.5 becomes 66, inside the block 64 to 67 that pixel 16 grows into, and 31.99
            // becomes 127, the last pixel; a plain 31 would give 124 and miss the corner.
            auto at = [&](double v) { return static_cast<std::size_t>(v * size / 32); };
            return &px[(at(y) * size + at(x)) * 4];
        };
        for (auto [x, y] : {std::pair{0, 0}, {31.99, 0}, {0, 31.99}, {31.99, 31.99}})
            EXPECT_EQ(pixel(x, y)[3], 0) << size;
        EXPECT_EQ(pixel(0.5, 16.5)[3], 255) << size;
        EXPECT_LT(pixel(0.5, 16.5)[0], 80) << size;
        EXPECT_EQ(pixel(16.5, 7.5)[0], 255) << size;
        EXPECT_LT(pixel(16.5, 15.5)[0], 80) << size;
    }
    // Sizes just outside the range, at both ends, are refused with an exception.
    EXPECT_THROW(render_icon(0), std::invalid_argument);
    EXPECT_THROW(render_icon(kMaxIconSize + 1), std::invalid_argument);
}

}  // namespace
}  // namespace qv::config
