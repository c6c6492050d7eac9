#pragma once
// The progress-log lines of init_app, as the command tests and the qv-call tests expect them.
#include <initializer_list>
#include <string>
#include <vector>

namespace qv::commands::testing {

// The lines of one init_app call on a library holding `found` prompts, with `outcome` between the
// count and the closing line.
inline std::vector<std::string> init_app_log(int found,
                                             std::initializer_list<std::string> outcome) {
    std::vector<std::string> lines = {
        "=== init_app command called ===",
        "Acquiring database lock...",
        "Database lock acquired successfully",
        "Checking prompts count...",
        "Found " + std::to_string(found) + " prompts in database",
    };
    lines.insert(lines.end(), outcome);
    lines.push_back("=== init_app command completed ===");
    return lines;
}

// The lines of init_app on an empty library: it seeds the three samples.
inline std::vector<std::string> init_app_seeding_log() {
    return init_app_log(0, {
                               "Database is empty, adding sample prompts...",
                               "Inserting sample prompt 1/3: Writing Assistant",
                               "Inserting sample prompt 2/3: Code Reviewer",
                               "Inserting sample prompt 3/3: Email Composer",
                               "SUCCESS: Database initialized with 3 sample prompts.",
                           });
}

}  // namespace qv::commands::testing
