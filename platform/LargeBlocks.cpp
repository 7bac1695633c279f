#include "platform/LargeBlocks.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void mapLargeBlocksAlone() {
#if defined(__GLIBC__)
    // glibc's own starting threshold: a 100 × 100 picture (40 KB) stays in the heap, a
    // 200 × 200 one (160 KB) is mapped alone.
    constexpr int kLargeBlockBytes = 128 * 1024;
    // Setting it at all fixes it: the threshold no longer moves. The heap's own free
    // top goes back at glibc's starting mark too, which an early free may have raised.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kLargeBlockBytes);
#endif
}

}  // namespace platform
