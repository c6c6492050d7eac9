#pragma once
// The command groups of the shell, each with the commands of its default permission set (the
// ones the application's grant allows) and the rest it knows.
#include <span>
#include <string_view>

namespace qv::config {

struct CommandGroup {
    std::string_view name;  // the key's group: "window" for the manifest "core:window"
    std::span<const std::string_view> granted;
    std::span<const std::string_view> not_granted;
};

std::span<const CommandGroup> shell_command_groups();

// Beyond the default sets: "start_dragging" for the palette, whose drag strip needs it.
struct ExtraGrant {
    std::string_view key;
    std::string_view window;
};
std::span<const ExtraGrant> extra_grants();

}  // namespace qv::config
