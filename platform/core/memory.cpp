#include "platform/core/memory.h"

BYTE* AfxAllocZeroedBytes(LONGLONG nBytes)
{
    if (nBytes < 0 || static_cast<ULONGLONG>(nBytes) > std::numeric_limits<std::size_t>::max())
        AfxThrowMemoryException();
    // calloc(0) may return null; every successful allocation gets a real pointer.
    void* p = std::calloc(nBytes == 0 ? 1 : static_cast<std::size_t>(nBytes), 1);
    if (p == nullptr)
        AfxThrowMemoryException();
    return static_cast<BYTE*>(p);
}

void AfxFreeBytes(BYTE* p)
{
    std::free(p);
}
