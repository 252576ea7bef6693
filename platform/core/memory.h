// Allocation of the platform. A failed allocation, a negative size and a size that cannot be
// represented all raise CMemoryException, so callers may pass sizes computed from file data.
#pragma once

#include <cstdlib>
#include <limits>
#include <new>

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

// A zeroed byte buffer, released with AfxFreeBytes. Zero pages are left to the system, so a
// large buffer costs nothing until it is written.
BYTE* AfxAllocZeroedBytes(LONGLONG nBytes);
void AfxFreeBytes(BYTE* p);
