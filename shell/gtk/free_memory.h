#pragma once
// Giving the system back the memory that long texts left free in the C heap. Lists and page
// assets of some megabytes are made, sent and let go on several threads; the heap keeps what they
// freed for later use and hands memory back on its own only past a threshold that it raises to
// the largest block it has seen, so after the first listings about 6 MB stayed resident for the
// program's whole run. Safe to call from any thread; the memory is returned on the main loop.
#include <cstddef>

namespace qv::shell::gtk {

// Texts at least this long give their memory back once they are let go.
inline constexpr std::size_t kReturnedTextMinBytes = 1024 * 1024;

// Returns the heap's free memory to the system a moment from now (once for any number of calls
// before then), when the texts of the call being answered are gone.
void return_free_memory_soon();

}  // namespace qv::shell::gtk
