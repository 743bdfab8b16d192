#include "HeapReuse.h"

#include <cstdlib> // defines __GLIBC__ on that library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace HeapReuse {

void keepFreedMemory()
{
#if defined(__GLIBC__)
    constexpr int largestHeapBlock = 32 << 20; // the library's own ceiling
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * largestHeapBlock);
    mallopt(M_TOP_PAD, 16 << 20);
#endif
}

} // namespace HeapReuse
