#pragma once
// Where the pages may go: the shell's own page scheme stays in the view; a clicked link to a blob
// the pages made themselves is a download (the export); clicked links and new-window requests
// that the user started leave it only for the system's handler and only for the addresses the
// opener's scope allows (the configuration's rule, handed in); everything else is refused.
#include <string>
#include <string_view>

namespace qv::shell::gtk {

inline constexpr std::string_view kPageScheme = "qv";
inline constexpr std::string_view kPageOrigin = "qv://localhost";

// The address of a configured page, e.g. "index.html" -> "qv://localhost/index.html".
std::string page_uri(std::string_view page);

// True for an address of the shell's own pages (scheme and host compared exactly).
bool is_page_uri(std::string_view uri);

// The opener's scope: true for an address that may be handed to the system (the configuration's
// config::opener_allows_url).
using OpenerScope = bool (*)(std::string_view uri);

// RefuseUnstarted: a link the system would have opened, had the user started its navigation; a
// page's script clicking links or opening windows by itself (worth a line in the log).
enum class NavigationVerdict { Stay, Download, OpenWithSystem, Refuse, RefuseUnstarted };

struct Navigation {
    bool clicked_link = false;  // a link was activated; a new-window request counts as one
    bool by_user = false;       // it came from the user's own input (a gesture), not a script
};

// A navigation of the view (any frame) or a request for a new window. `opener_allows`: the
// opener's scope.
NavigationVerdict judge_navigation(std::string_view uri, Navigation navigation,
                                   OpenerScope opener_allows);

}  // namespace qv::shell::gtk
