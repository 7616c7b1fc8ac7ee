#include "app/desktop/memory_reclaim.h"

// __GLIBC__ comes from <features.h>, which only a libc header brings in: test
// it before that and the trim below is silently compiled out.
#if __has_include(<features.h>)
#include <features.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pathwick {

void return_free_memory_to_system() {
#if defined(__GLIBC__)
    // glibc keeps freed small blocks (the rows of an emptied tree) for reuse;
    // trimming also releases the free pages in the middle of the heap.
    malloc_trim(0);
#endif
}

namespace {

#if defined(__GLIBC__)
[[maybe_unused]] const bool one_heap_for_all_threads = mallopt(M_ARENA_MAX, 1) == 1;
#endif

}  // namespace

}  // namespace pathwick
