/*
 * Starts the program anew in the same process, with the arguments it was first given.
 */
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/gtk/gtk_shell.h"

namespace qv::shell::gtk {

std::expected<void, std::string> restart_process() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        parts.push_back(all.substr(start, end - start));
        // Steps over the NUL: "a\0\0b\0" gives "a", "" and "b", keeping the empty argument.
        start = end + 1;
    }
    if (parts.empty()) return std::unexpected("cannot read the program's arguments");
    std::vector<char*> argv;
    // These pointers lead into `parts`, which must stay unchanged until execv.
    for (auto& part : parts) argv.push_back(part.data());
    argv.push_back(nullptr);
    // A successful execv does not return, and unflushed output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    execv("/proc/self/exe", argv.data());
    return std::unexpected(fmt::format("cannot restart: {}", std::strerror(errno)));
}

}  // namespace qv::shell::gtk
