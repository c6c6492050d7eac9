#pragma once
// The compiled-in application configuration: identity, the two windows, the content-security
// policy, build settings, the updater's settings, the default window icon. Built once at start-up
// on a thread of its own; read-only afterwards.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/json.h"

namespace qv::config {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
};

struct Identity {
    std::string product_name;  // "quorvinel"
    std::string version;       // "0.5.0"
    SemVer semver;
    std::string identifier;  // reverse-domain
    std::string package_name;
};

struct WindowConfig {
    std::string label;  // "main" or "palette"
    std::string url;    // "index.html" or "palette.html"
    std::string title;
    double width = 0, height = 0;
    std::optional<double> min_width, min_height;
    bool visible = false;
    bool center = true;
    bool focus = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool skip_taskbar = false;
    bool fullscreen = false;
    bool maximized = false;
    bool drag_drop = true;
};

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::span<const std::uint8_t> rgba;  // straight RGBA, rows top to bottom
};

struct AppContext {
    Identity identity;
    std::vector<WindowConfig> windows;  // "main", then "palette"
    std::string csp;                    // the configured policy, without script hashes
    std::string website_origin;  // receives the usage statistics; in the policy's connect-src
    std::string dev_url;         // build settings
    std::string frontend_dist;
    std::vector<std::string> bundle_icons;
    Json plugins;  // {"updater": {"dialog": false, "endpoints": [...], "pubkey": "..."}}
    Icon default_icon;
};

// Has no side effects and reads nothing from disk. Test builds (QV_CONFIG_ENV_SETTINGS) take the
// website origin from QV_WEBSITE_ORIGIN when it is set, so statistics can go to a test server,
// and with QV_CSP_REPORT_URI the policy reports its refusals there; release builds never read them.
AppContext build_app_context();

}  // namespace qv::config
