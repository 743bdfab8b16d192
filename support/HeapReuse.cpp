#include "HeapReuse.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on that library
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

namespace HeapReuse {

#if defined(__GLIBC__)
namespace {

constexpr std::size_t hugePageBytes = std::size_t(2) << 20;

// Grows the heap once and lets the kernel back that part with huge pages:
// on virtual machines a small page costs microseconds to fault in, and a run
// touches thousands of them.
void preferHugePages(std::size_t bytes)
{
    void *block = std::malloc(bytes);
    if (!block)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + hugePageBytes - 1) / hugePageBytes * hugePageBytes;
    const std::uintptr_t last = (start + bytes) / hugePageBytes * hugePageBytes;
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // advice only
    std::free(block); // kept by the heap: below the trim threshold
}

} // namespace
#endif

void keepFreedMemory()
{
#if defined(__GLIBC__)
    constexpr int largestHeapBlock = 32 << 20; // the library's own ceiling
    // A heap per core: with one for every thread the workers of a batch
    // wait on its lock for each small buffer, and the batch runs no faster
    // on 15 cores than on two.
    mallopt(M_ARENA_MAX, int(std::max(1u, std::thread::hardware_concurrency())));
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 2 * largestHeapBlock);
    mallopt(M_TOP_PAD, 16 << 20);
    preferHugePages(largestHeapBlock - hugePageBytes);
#endif
}

} // namespace HeapReuse
