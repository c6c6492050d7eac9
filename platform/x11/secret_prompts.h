#pragma once
// The programs whose only job is to ask for a secret (a passphrase, a PIN, a password for the
// keyring or for running a command as another user), known by their names. Many of them grab the
// keyboard while they ask, but not all (gpg-agent's no-grab option), and some draw with a toolkit
// that is not on the accessibility bus (GTK 2): a pick into one of their windows is refused by
// what the program is, whatever its focused field shows.
#include <span>
#include <string_view>

namespace qv::platform {

struct SecretPrompt {
    enum class Match { kWhole, kPrefix, kPart };
    std::string_view name;  // in lower case
    Match match = Match::kWhole;
};

std::span<const SecretPrompt> secret_prompts();

// Whether `name` (a part of WM_CLASS or a program's file name, in any case) names a program of
// secret_prompts().
bool names_secret_prompt(std::string_view name);

}  // namespace qv::platform
