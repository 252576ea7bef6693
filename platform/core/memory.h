// Allocation of the platform. A failed allocation, a negative size and a size that cannot be
// represented all raise CMemoryException, so callers may pass sizes computed from file data.
#pragma once

#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "platform/core/exception.h"

// An array of count value-initialised objects, released with delete[].
template <class T>
T* AfxNewArray(LONGLONG count)
{
    if (count < 0 || static_cast<ULONGLONG>(count) > std::numeric_limits<std::size_t>::max() / sizeof(T))
        AfxThrowMemoryException();
    T* p = new (std::nothrow) T[static_cast<std::size_t>(count)]();
    if (p == nullptr)
        AfxThrowMemoryException();
    return p;
}

// Releases a block of AfxAllocZeroedBytes; it carries the block's size, which a mapped block
// needs to be unmapped.
class CZeroedBytesDeleter {
public:
    CZeroedBytesDeleter() noexcept = default;
    explicit CZeroedBytesDeleter(std::size_t nBytes) noexcept : m_nBytes(nBytes) {}
    void operator()(void* p) const noexcept;

private:
    std::size_t m_nBytes = 0;
};
using CZeroedBytes = std::unique_ptr<BYTE[], CZeroedBytesDeleter>;

// Whether buffers of 2 MiB or more are mapped on their own. Not under AddressSanitizer: the guard
// zones its allocator puts around every buffer catch a write past a buffer's end.
#if defined(__SANITIZE_ADDRESS__)
#define KOVALIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVALIN_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef KOVALIN_ADDRESS_SANITIZER
inline constexpr bool kAfxMapsLargeBuffers = false;
#else
inline constexpr bool kAfxMapsLargeBuffers = true;
#endif

// The size of a huge page: a buffer of this size or more is mapped on its own, on whole huge pages.
inline constexpr std::size_t kAfxHugePageBytes = std::size_t{2} << 20;

// A zeroed byte buffer. Zero pages are left to the system, so a large buffer costs nothing until
// it is written; one of 2 MiB or more is mapped on its own, on whole huge pages.
CZeroedBytes AfxAllocZeroedBytes(LONGLONG nBytes);

// An allocator of AfxAllocZeroedBytes's blocks for std::vector, whose resize then makes no pass
// of its own: the bytes are zero already (and a large buffer's pages are not touched until it is
// written). Only for elements whose default is all zero bytes; bytes given back by a shrink and
// taken again by a resize keep what they held.
template <class T>
struct CZeroedAllocator {
    using value_type = T;
    CZeroedAllocator() noexcept = default;
    template <class U>
    CZeroedAllocator(const CZeroedAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) / 2)
            AfxThrowMemoryException();
        return reinterpret_cast<T*>(AfxAllocZeroedBytes(static_cast<LONGLONG>(n * sizeof(T))).release());
    }
    void deallocate(T* p, std::size_t n) noexcept { CZeroedBytesDeleter(n * sizeof(T))(p); }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const CZeroedAllocator&, const CZeroedAllocator&) noexcept { return true; }
};

// The machine's physical memory in bytes, or 0 when the system does not say.
LONGLONG AfxGetPhysicalMemoryBytes();
