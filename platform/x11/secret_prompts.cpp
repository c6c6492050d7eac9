#include "platform/x11/secret_prompts.h"

#include <algorithm>
#include <array>
#include <string>

namespace qv::platform {
namespace {

using Match = SecretPrompt::Match;

constexpr std::array kSecretPrompts{
    // GnuPG's PIN and passphrase dialogs: pinentry-gtk-2, -gnome3, -qt, -fltk, -x2go, -efl, ...
    SecretPrompt{.name = "pinentry", .match = Match::kPrefix},
    // OpenSSH's SSH_ASKPASS helpers and their kin: ssh-askpass, x11-ssh-askpass,
    // gnome-ssh-askpass, ssh-askpass-fullscreen, ksshaskpass, lxqt-openssh-askpass, the
    // keyring's gcr-ssh-askpass, and sudo's askpass programs.
    SecretPrompt{.name = "askpass", .match = Match::kPart},
    // The desktop keyring's prompt (GNOME's gcr-prompter; the older gnome-keyring-prompt) and
    // KDE's wallet service, whose windows ask for the wallet's password.
    SecretPrompt{.name = "gcr-prompter"},
    SecretPrompt{.name = "gnome-keyring-prompt"},
    SecretPrompt{.name = "kwalletd", .match = Match::kPrefix},
    // The desktops' polkit agents, which ask for a password before an action as another user:
    // polkit-gnome-, polkit-kde-, polkit-mate-authentication-agent-1, lxpolkit, xfce-polkit,
    // lxqt-policykit-agent.
    SecretPrompt{.name = "polkit", .match = Match::kPart},
    SecretPrompt{.name = "policykit", .match = Match::kPart},
    // Graphical su and sudo front ends.
    SecretPrompt{.name = "gksu"},
    SecretPrompt{.name = "gksudo"},
    SecretPrompt{.name = "kdesu"},
    SecretPrompt{.name = "kdesudo"},
    SecretPrompt{.name = "lxqt-sudo"},
    SecretPrompt{.name = "lxsudo"},
};

bool matches(const SecretPrompt& prompt, std::string_view name) {
    switch (prompt.match) {
        case Match::kWhole:
            return name == prompt.name;
        case Match::kPrefix:
            return name.starts_with(prompt.name);
        case Match::kPart:
            return name.find(prompt.name) != std::string_view::npos;
    }
    return false;
}

}  // namespace

std::span<const SecretPrompt> secret_prompts() { return kSecretPrompts; }

bool names_secret_prompt(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return std::any_of(kSecretPrompts.begin(), kSecretPrompts.end(),
                       [&](const SecretPrompt& prompt) { return matches(prompt, lower); });
}

}  // namespace qv::platform
