#pragma once
// Giving the system back the memory that long texts left free in the C heap. A list of some
// megabytes is read, replied and let go on worker threads; the heap keeps each freed text for
// later use (it raises its own return threshold past the largest one it has seen), so every copy
// of a first listing stayed resident for as long as the program ran. Safe to call from any
// thread; the memory is returned on the main loop.
#include <cstddef>

namespace qv::shell::gtk {

// Texts at least this long give their memory back once they are let go.
inline constexpr std::size_t kReturnedTextMinBytes = 1024 * 1024;

// Returns the heap's free memory to the system a moment from now (once for any number of calls
// before then), when the texts of the call being answered are gone.
void return_free_memory_soon();

}  // namespace qv::shell::gtk
