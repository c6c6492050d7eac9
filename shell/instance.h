#pragma once
// One running copy per data folder: a second start hands over to the first (which brings its main
// window to the front) or, when the copies cannot talk, is refused.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qv::shell {

// Held by the running copy for as long as it uses the data folder.
class Instance {
  public:
    virtual ~Instance() = default;
    // What a second start asks of this copy; called on the event loop's thread. Until it is set,
    // such a request is dropped.
    virtual void on_activate(std::function<void()> handler) = 0;
};

// Why this process must not go on with the data folder, and the status to end with.
struct InstanceRefusal {
    int status = 1;       // 0: the running copy took the request over
    std::string message;  // what to print
};

using InstanceClaim = std::expected<std::unique_ptr<Instance>, InstanceRefusal>;

// An exclusive lock on `data_dir`/quorvinel.lock, held until the returned object is destroyed (or
// the process ends, however it ends). Refused with status 1 while another process holds it.
std::expected<std::unique_ptr<Instance>, InstanceRefusal> lock_data_folder(
    const std::filesystem::path& data_dir);

}  // namespace qv::shell
