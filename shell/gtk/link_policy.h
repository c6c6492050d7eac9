#pragma once
// Where the pages may go: the shell's own page scheme stays in the view; clicked links and
// new-window requests leave it only for the system's handler and only for http, https, mailto and
// tel; everything else is refused.
#include <string>
#include <string_view>

namespace qv::shell::gtk {

inline constexpr std::string_view kPageScheme = "qv";
inline constexpr std::string_view kPageOrigin = "qv://localhost";

// The address of a configured page, e.g. "index.html" -> "qv://localhost/index.html".
std::string page_uri(std::string_view page);

// True for an address of the shell's own pages (scheme and host compared exactly).
bool is_page_uri(std::string_view uri);

// True for the addresses the URL opener accepts: http:, https:, mailto: and tel: (scheme in any
// case).
bool is_openable_uri(std::string_view uri);

enum class NavigationVerdict { Stay, OpenWithSystem, Refuse };

// A navigation of the view (any frame) or a request for a new window. `clicked_link`: the user
// activated a link; a new-window request counts as one.
NavigationVerdict judge_navigation(std::string_view uri, bool clicked_link);

}  // namespace qv::shell::gtk
