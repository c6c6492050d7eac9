#include "shell/gtk/free_memory.h"

#include <glib.h>

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qv::shell::gtk {
namespace {

// After the reply has reached the page and the other window's call of the same change has been
// answered too: both pages ask for the lists at once.
constexpr guint kReturnAfterMs = 500;
std::atomic<bool> pending{false};

}  // namespace

void return_free_memory_soon() {
    if (pending.exchange(true)) return;
    g_timeout_add(
        kReturnAfterMs,
        [](gpointer) {
            pending = false;
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

}  // namespace qv::shell::gtk
