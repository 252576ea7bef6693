#include "platform/core/memory.h"

#include <cstdint>

#include <sys/mman.h>

namespace {

// Large buffers come straight from the system as untouched pages; asking for huge pages makes
// their first touch, which dominates building a frame buffer or a sheet, several times cheaper.
void AdviseHugePages(void* p, std::size_t nBytes)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + nBytes) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

BYTE* AfxAllocZeroedBytes(LONGLONG nBytes)
{
    if (nBytes < 0 || static_cast<ULONGLONG>(nBytes) > std::numeric_limits<std::size_t>::max())
        AfxThrowMemoryException();
    // calloc(0) may return null; every successful allocation gets a real pointer.
    void* p = std::calloc(nBytes == 0 ? 1 : static_cast<std::size_t>(nBytes), 1);
    if (p == nullptr)
        AfxThrowMemoryException();
    AdviseHugePages(p, static_cast<std::size_t>(nBytes));
    return static_cast<BYTE*>(p);
}

void AfxFreeBytes(BYTE* p)
{
    std::free(p);
}
