#include "shell/gtk/link_policy.h"

namespace qv::shell::gtk {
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

NavigationVerdict judge_navigation(std::string_view uri, Navigation navigation,
                                   OpenerScope opener_allows) {
    if (is_page_uri(uri)) return NavigationVerdict::Stay;
    // The export's own blob stays inside the program, whoever clicked it.
    if (navigation.clicked_link && uri.starts_with("blob:") && is_page_uri(uri.substr(5))) {
        return NavigationVerdict::Download;
    }
    if (navigation.clicked_link && opener_allows && opener_allows(uri)) {
        return navigation.by_user ? NavigationVerdict::OpenWithSystem
                                  : NavigationVerdict::RefuseUnstarted;
    }
    return NavigationVerdict::Refuse;
}

}  // namespace qv::shell::gtk
