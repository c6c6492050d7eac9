#include "platform/x11/terminal_classes.h"

#include <algorithm>
#include <array>
#include <string>

namespace qv::platform {
namespace {

constexpr std::array<std::string_view, 44> kTerminals{
    "xterm",
    "uxterm",
    "gnome-terminal",
    "gnome-terminal-server",
    "org.gnome.console",
    "kgx",
    "org.gnome.ptyxis",
    "ptyxis",
    "konsole",
    "org.kde.konsole",
    "yakuake",
    "xfce4-terminal",
    "kitty",
    "alacritty",
    "org.wezfurlong.wezterm",
    "wezterm",
    "wezterm-gui",
    "tilix",
    "com.gexperts.tilix",
    "terminator",
    "foot",
    "footclient",
    "urxvt",
    "rxvt",
    "st",
    "st-256color",
    "lxterminal",
    "mate-terminal",
    "qterminal",
    "terminology",
    "sakura",
    "guake",
    "tilda",
    "cool-retro-term",
    "termite",
    "roxterm",
    "deepin-terminal",
    "io.elementary.terminal",
    "com.mitchellh.ghostty",
    "ghostty",
    "contour",
    "rio",
    "mlterm",
    "eterm",
};

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
    });
    return out;
}

bool known(std::string_view part) {
    return !part.empty() && std::ranges::find(kTerminals, lower(part)) != kTerminals.end();
}

}  // namespace

std::span<const std::string_view> terminal_class_names() { return kTerminals; }

bool names_terminal(std::string_view instance, std::string_view class_name) {
    return known(instance) || known(class_name);
}

}  // namespace qv::platform
