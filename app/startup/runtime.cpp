#include "app/startup/runtime.h"

namespace qv::startup {

Runtime& start_runtime(unsigned workers) {
    // Deliberately leaked: destroying it would join threads that only the process's end stops.
    auto* runtime = new Runtime;
    for (unsigned i = 0; i < workers; ++i) {
        runtime->workers.emplace_back([runtime] { runtime->io.run(); });
    }
    return *runtime;
}

}  // namespace qv::startup
