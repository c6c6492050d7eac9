#pragma once
// A start-up for a test to run in a forked child (run_in_child), so that a start that hangs or
// ends the process ends only the child: start_application's own, with the in-memory desktop and
// the shell the test gives.
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/startup/start_application.h"
#include "platform/fake/desktop.h"

namespace qv::testing {

// Runs start_application with the shell `make_shell` gives; a start that returns (it failed)
// writes "start_application returned: " and its error to standard error and gives `failed`.
inline int start_with(const std::function<std::unique_ptr<shell::Builder>()>& make_shell,
                      int failed) {
    static platform::FakeDesktop fakes;
    startup::Backends backends{
        .make_shell = [&](const startup::ShellSettings&) { return make_shell(); },
        .open_desktop = []() -> std::expected<platform::Desktop, std::string> {
            return fakes.desktop;
        },
        .claim_instance = {},
        .updater_settings = {},
    };
    auto started = startup::start_application(backends);
    std::fprintf(stderr, "start_application returned: %s\n",
                 started ? "without an error" : started.error().text().c_str());
    return failed;
}

}  // namespace qv::testing
