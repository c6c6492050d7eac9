/*
 * Assembles the application's configuration from build constants and fixed values, returning a
 * fresh AppContext on each call. The version text is parsed during compilation, so the run-time
 * path has no parse failure to handle. The website origin is settled before the policy, because
 * the same value is written into connect-src and stored in the context. Environment variables can
 * change the origin and the policy only in builds that define QV_CONFIG_ENV_SETTINGS.
 */
#include "config/app_context.h"

#include <cstdlib>
#include <optional>

#include "config/build_settings.h"
#include "config/default_icon.h"
#include "config/names.h"

namespace qv::config {
namespace {

// "MAJOR.MINOR.PATCH" with nothing before, between or after; no leading zeros.
constexpr std::optional<SemVer> parse_semver(std::string_view text) {
    std::uint64_t parts[3] = {0, 0, 0};
    std::size_t part = 0, digits = 0;
    // The loop runs one step past the last character so that the end of the text closes a number
    // just as a dot does. "0.5.0" reaches the end with part at 2 and yields 0, 5, 0; "1.2." fails
    // there because no digit followed the dot, and "1.2" fails after the loop with part at 1.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (digits == 0) return std::nullopt;
            if (i == text.size()) break;
            if (++part > 2) return std::nullopt;
            digits = 0;
            continue;
        }
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        if (digits == 1 && parts[part] == 0) return std::nullopt;  // leading zero
        // Tested before multiplying: ten times the part plus a digit of up to 9 must fit in 64
        // bits. The bound is slightly strict, so UINT64_MAX itself is refused.
        if (parts[part] > (UINT64_MAX - 9) / 10) return std::nullopt;
        parts[part] = parts[part] * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
    }
    if (part != 2) return std::nullopt;
    return SemVer{.major = parts[0], .minor = parts[1], .patch = parts[2]};
}

// The version is a constant of the build, so a malformed one fails the build, not the start.
constexpr auto kSemVer = parse_semver(build::kVersion);
static_assert(kSemVer.has_value(), "the project version must be MAJOR.MINOR.PATCH");

// The local host name under which IPC requests are answered, in its plain-HTTP form.
constexpr std::string_view kIpcOrigin = "http://ipc.localhost";

std::string website_origin() {
#ifdef QV_CONFIG_ENV_SETTINGS
    if (const char* origin = std::getenv("QV_WEBSITE_ORIGIN"); origin && *origin) return origin;
#endif
    return std::string(build::kWebsiteOrigin);
}

// The origin is pasted in unchanged, so it must contain no space or semicolon, which would start a
// new source or directive. Keep 'self' in script-src: page_policy inserts the script hashes right
// after it.
std::string content_security_policy(std::string_view statistics_origin) {
    std::string policy =
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc: ";
    policy += kIpcOrigin;
    policy += ' ';
    policy += statistics_origin;
    policy += "; object-src 'none'; base-uri 'self'; frame-ancestors 'none'; form-action 'none'";
#ifdef QV_CONFIG_ENV_SETTINGS
    if (const char* report = std::getenv("QV_CSP_REPORT_URI"); report && *report) {
        policy += "; report-uri ";
        policy += report;
    }
#endif
    return policy;
}

WindowConfig main_window() {
    WindowConfig w;
    w.label = kMainWindow;
    w.url = "index.html";
    w.title = "Quorvinel - Prompt Manager";
    w.width = 1000;
    w.height = 700;
    return w;  // every switch as the record's defaults: a plain framed, resizable window
}

WindowConfig palette_window() {
    WindowConfig w;
    w.label = kPaletteWindow;
    w.url = "palette.html";
    w.title = "Quick Prompt Palette";
    w.width = 600;
    w.height = 450;
    w.min_width = 420;
    w.min_height = 320;
    w.maximizable = false;
    w.minimizable = false;
    w.decorations = false;
    w.shadow = false;
    w.transparent = true;
    w.always_on_top = true;
    w.skip_taskbar = true;
    return w;
}

}  // namespace

AppContext build_app_context() {
    AppContext context;
    // Filled by position, so the values must follow the field order of Identity; two swapped
    // strings would still compile. The static_assert above guarantees that kSemVer holds a value.
    context.identity = Identity{"quorvinel", std::string(build::kVersion), *kSemVer,
                                "app.quorvinel.desktop", "quorvinel"};
    context.windows = {main_window(), palette_window()};
    context.website_origin = website_origin();
    context.csp = content_security_policy(context.website_origin);
    context.dev_url = "http://localhost:1422/";
    context.frontend_dist = "../dist";
    context.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                            "icons/icon.icns", "icons/icon.ico"};
    Json updater = Json::object();
    updater["dialog"] = false;
    updater["endpoints"] = Json::array({std::string(build::kUpdateEndpoint)});
    updater["pubkey"] = std::string(build::kUpdaterPubkey);
    context.plugins = Json::object();
    context.plugins["updater"] = std::move(updater);
    context.default_icon = default_icon();
    return context;
}

}  // namespace qv::config
