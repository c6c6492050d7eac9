#pragma once
// Desktop notifications through the org.freedesktop.Notifications service of the session bus.
// The call is made without waiting; its answer is taken on the GLib main context of the process
// (the toolkit's event loop), where a refusal, or a bus without the service, is only logged.
#include <memory>
#include <string>

#include "platform/notifier.h"

namespace qv::platform {

// Notifications sent under the application name `app_name`. Connects to the session bus on the
// first message.
std::unique_ptr<Notifier> make_freedesktop_notifier(std::string app_name);

}  // namespace qv::platform
