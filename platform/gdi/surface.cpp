/*
 * Allocates pixel memory and gives CSurface sole ownership of it. Sizes and buffer change
 * together, so an empty surface has both sizes 0 and the bounds tests in GetPixel and SetPixel
 * keep them off its null buffer.
 */
#include "platform/gdi/surface.h"

#include <algorithm>
#include <utility>

#include "platform/core/memory.h"

CPixelBuffer AfxAllocPixels(LONGLONG nCount)
{
    // Dividing the limit instead of multiplying the count keeps the test itself, and the product
    // below, from overflowing.
    if (nCount < 0 || nCount > std::numeric_limits<LONGLONG>::max() / LONGLONG{sizeof(DWORD)})
        AfxThrowMemoryException();
    const LONGLONG nBytes = nCount * LONGLONG{sizeof(DWORD)};
    return CPixelBuffer(reinterpret_cast<DWORD*>(AfxAllocZeroedBytes(nBytes).release()),
                        CPixelBufferDeleter(static_cast<std::size_t>(nBytes)));
}

CSurface::CSurface(int cx, int cy)
{
    if (cx < 0 || cy < 0)
        AfxThrowMemoryException();
    if (cx > 0 && cy > 0) {
        // Widened before multiplying: 65536 x 65536 would not fit in an int.
        m_pBits = AfxAllocPixels(LONGLONG{cx} * cy);
        m_nWidth = cx;
        m_nHeight = cy;
    }
}

CSurface::CSurface(int cx, int cy, CPixelBuffer pixels)
{
    // Anything unusable leaves the members at their defaults, an empty surface.
    if (cx > 0 && cy > 0 && pixels) {
        m_pBits = std::move(pixels);
        m_nWidth = cx;
        m_nHeight = cy;
    }
}

// Zeroing the other's sizes leaves it a valid empty surface.
CSurface::CSurface(CSurface&& other) noexcept
    : m_nWidth(std::exchange(other.m_nWidth, 0)),
      m_nHeight(std::exchange(other.m_nHeight, 0)),
      m_pBits(std::move(other.m_pBits))
{
}

CSurface& CSurface::operator=(CSurface&& other) noexcept
{
    if (this != &other) {
        m_nWidth = std::exchange(other.m_nWidth, 0);
        m_nHeight = std::exchange(other.m_nHeight, 0);
        m_pBits = std::move(other.m_pBits);
    }
    return *this;
}

DWORD CSurface::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return 0;
    return GetRow(y)[x];
}

void CSurface::SetPixel(int x, int y, DWORD pixel)
{
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight)
        return;
    GetRow(y)[x] = pixel;
}

void CSurface::Fill(DWORD pixel)
{
    std::fill_n(m_pBits.get(), GetPixelCount(), pixel);
}
