// The glibc implementation of ReturnLargeBlocksToTheSystem; other C libraries keep their own
// behaviour.
#include "large_blocks.h"

#include <cstdlib>  // tells __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rxwi {

void ReturnLargeBlocksToTheSystem() {
#if defined(__GLIBC__)
    // glibc's initial values, set explicitly: fixed ones are never raised, and a block freed
    // earlier in the run may already have raised them.
    constexpr int kLarge = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLarge);
    mallopt(M_TRIM_THRESHOLD, kLarge);
#endif
}

void ReturnFreeMemoryToTheSystem() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace rxwi
