/*
 * Looks through a device folder for a render node this process can open, and remembers the answer
 * for the usual folder.
 */
#include "shell/gtk/gpu_rendering.h"

#include <unistd.h>

#include <string_view>
#include <system_error>

namespace qv::shell::gtk {

bool has_render_node(const std::filesystem::path& dri_folder) {
    std::error_code ec;
    // An error on opening or stepping ends the loop without throwing and counts as no node.
    for (std::filesystem::directory_iterator it(dri_folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (std::string_view(name).starts_with("renderD") &&
            ::access(it->path().c_str(), R_OK | W_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool gpu_available() {
    // Set on the first call, so a node that appears later goes unnoticed.
    static const bool available = has_render_node("/dev/dri");
    return available;
}

}  // namespace qv::shell::gtk
