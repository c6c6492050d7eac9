#pragma once
// Messages the desktop shows the user outside the program's windows, such as a pick that was
// refused after the palette had already gone. Backends: freedesktop/ (the
// org.freedesktop.Notifications service on the session bus), fake/ (records, for tests).
//
// Threads: any thread. Waits: never; the message is handed to the desktop and the call returns.
// Failures: a desktop without a notification service shows nothing, which is not an error.
#include <string_view>

namespace qv::platform {

class Notifier {
  public:
    virtual ~Notifier() = default;

    // Shows `summary` with `body` below it, for the time the desktop chooses.
    virtual void notify(std::string_view summary, std::string_view body) = 0;
};

}  // namespace qv::platform
