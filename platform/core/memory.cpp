#include "platform/core/memory.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kHugePage = kAfxHugePageBytes;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to)
{
    return (n + to - 1) & ~(to - 1);
}

// A large buffer comes straight from the system as untouched pages, on whole huge pages: the
// system backs each 2 MiB with one huge page, which makes the first touch (what building a frame
// store or a sheet spends most of its time on) several times cheaper. Left to malloc, the start
// is not aligned, and the first and last 2 MiB fault 4 KiB at a time; the last huge page, written
// in part, costs at most 2 MiB of memory more than asked for.
BYTE* MapZeroedBytes(std::size_t nBytes)
{
    const std::size_t nMapped = RoundUp(nBytes, kHugePage);
    if (nMapped < nBytes || nMapped + kHugePage < nMapped)
        AfxThrowMemoryException();
    void* p = ::mmap(nullptr, nMapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        AfxThrowMemoryException();
    // Mapped with a huge page to spare, then trimmed to the aligned part.
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = RoundUp(base, kHugePage);
    if (start > base)
        ::munmap(p, start - base);
    ::munmap(reinterpret_cast<void*>(start + nMapped), base + kHugePage - start);
    ::madvise(reinterpret_cast<void*>(start), nMapped, MADV_HUGEPAGE);
    return reinterpret_cast<BYTE*>(start);
}

}  // namespace

CZeroedBytes AfxAllocZeroedBytes(LONGLONG nBytes)
{
    if (nBytes < 0 || static_cast<ULONGLONG>(nBytes) > std::numeric_limits<std::size_t>::max())
        AfxThrowMemoryException();
    const auto n = static_cast<std::size_t>(nBytes);
    if (kAfxMapsLargeBuffers && n >= kHugePage)
        return CZeroedBytes(MapZeroedBytes(n), CZeroedBytesDeleter(n));
    // calloc(0) may return null; every successful allocation gets a real pointer.
    void* p = std::calloc(n == 0 ? 1 : n, 1);
    if (p == nullptr)
        AfxThrowMemoryException();
    return CZeroedBytes(static_cast<BYTE*>(p), CZeroedBytesDeleter(n));
}

void CZeroedBytesDeleter::operator()(void* p) const noexcept
{
    if (kAfxMapsLargeBuffers && m_nBytes >= kHugePage)
        ::munmap(p, RoundUp(m_nBytes, kHugePage));
    else
        std::free(p);
}

LONGLONG AfxGetPhysicalMemoryBytes()
{
    const long nPages = ::sysconf(_SC_PHYS_PAGES);
    const long nPageSize = ::sysconf(_SC_PAGESIZE);
    return nPages > 0 && nPageSize > 0 ? LONGLONG{nPages} * nPageSize : 0;
}
