#include "shell/gtk/link_policy.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv::shell::gtk {
namespace {

std::string lower_scheme(std::string_view uri) {
    auto colon = uri.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(uri.substr(0, colon));
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

}  // namespace

std::string page_uri(std::string_view page) {
    std::string uri(kPageOrigin);
    uri += '/';
    uri += page;
    return uri;
}

bool is_page_uri(std::string_view uri) {
    if (!uri.starts_with(kPageOrigin)) return false;
    // "qv://localhost" must be followed by the path, never by more host text ("qv://localhost.x").
    return uri.size() == kPageOrigin.size() || uri[kPageOrigin.size()] == '/';
}

bool is_openable_uri(std::string_view uri) {
    static constexpr std::array<std::string_view, 4> kOpenable = {"http", "https", "mailto", "tel"};
    std::string scheme = lower_scheme(uri);
    return std::find(kOpenable.begin(), kOpenable.end(), scheme) != kOpenable.end();
}

NavigationVerdict judge_navigation(std::string_view uri, bool clicked_link) {
    if (is_page_uri(uri)) return NavigationVerdict::Stay;
    if (clicked_link && is_openable_uri(uri)) return NavigationVerdict::OpenWithSystem;
    return NavigationVerdict::Refuse;
}

}  // namespace qv::shell::gtk
