#pragma once
// Notifications for tests: every message is recorded as "SUMMARY: BODY".
#include <mutex>
#include <string>
#include <vector>

#include "platform/notifier.h"

namespace qv::platform {

class FakeNotifier final : public Notifier {
  public:
    void notify(std::string_view summary, std::string_view body) override;
    std::vector<std::string> shown();

  private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

}  // namespace qv::platform
