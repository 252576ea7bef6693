// CSurface: a 32-bit picture in memory, the pixels of bitmaps and of a window's client area.
// Pixels are 32-bit words (red in bits 16-23, green 8-15, blue 0-7), rows from the top, each row
// GetWidth() words long with nothing between rows.
#pragma once

#include <memory>

#include "platform/core/exception.h"
#include "platform/core/memory.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/types.h"

// A pixel buffer of the layer: zeroed words from AfxAllocPixels, which a surface can take over.
struct CPixelBufferDeleter : CZeroedBytesDeleter {
    using CZeroedBytesDeleter::CZeroedBytesDeleter;
};
using CPixelBuffer = std::unique_ptr<DWORD[], CPixelBufferDeleter>;

// nCount zeroed words; a negative or unrepresentable count or a failed allocation raises
// CMemoryException. Untouched pages cost nothing until written.
CPixelBuffer AfxAllocPixels(LONGLONG nCount);

class CSurface {
public:
    // An empty surface of 0 x 0 pixels.
    CSurface() = default;
    // A surface of cx x cy black pixels. A negative size or memory that cannot be had raises
    // CMemoryException; a size of 0 gives an empty surface.
    CSurface(int cx, int cy);
    // Takes over pixels, which must hold at least cx x cy words (both sizes 0 or more).
    CSurface(int cx, int cy, CPixelBuffer pixels);

    CSurface(CSurface&& other) noexcept;
    CSurface& operator=(CSurface&& other) noexcept;
    CSurface(const CSurface&) = delete;
    CSurface& operator=(const CSurface&) = delete;
    ~CSurface() = default;

    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    CSize GetSize() const { return CSize(m_nWidth, m_nHeight); }
    CRect GetRect() const { return CRect(0, 0, m_nWidth, m_nHeight); }
    BOOL IsEmpty() const { return m_nWidth == 0 || m_nHeight == 0; }
    LONGLONG GetPixelCount() const { return LONGLONG{m_nWidth} * m_nHeight; }

    // All pixels, row after row; null for an empty surface.
    DWORD* GetBits() { return m_pBits.get(); }
    const DWORD* GetBits() const { return m_pBits.get(); }
    // The first pixel of row y (0 <= y < GetHeight()).
    DWORD* GetRow(int y) { return m_pBits.get() + LONGLONG{y} * m_nWidth; }
    const DWORD* GetRow(int y) const { return m_pBits.get() + LONGLONG{y} * m_nWidth; }

    // Outside the surface GetPixel answers 0 and SetPixel does nothing.
    DWORD GetPixel(int x, int y) const;
    void SetPixel(int x, int y, DWORD pixel);
    void Fill(DWORD pixel);

private:
    int m_nWidth = 0;
    int m_nHeight = 0;
    CPixelBuffer m_pBits;
};
