/*
 * Asks glibc to release free heap memory; elsewhere it does nothing.
 */
#include "app/memory_reclaim.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pathwick {

void return_free_memory_to_system() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace pathwick
