// Reading a PNG image whole, through libpng and its transformations: a palette PNG keeps its
// palette and indices (1, 2 and 4-bit indices are widened to a byte); every other colour type
// becomes 8-bit RGBA (grey widened to RGB, a tRNS colour to alpha, 16-bit samples scaled to 8).
// Colour values are taken as stored: no gamma or colour-profile correction.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/core/memory.h"
#include "platform/core/string.h"
#include "platform/core/types.h"

// Pixels, in blocks that come zeroed (and a large one on huge pages, untouched until written).
using CPixelBytes = std::vector<BYTE, CZeroedAllocator<BYTE>>;

struct CPngImage {
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    bool m_bPalette = false;  // colour type 3: m_pixels holds indices into m_palette
    // Row by row: one index a pixel for a palette PNG, else red, green, blue, alpha.
    CPixelBytes m_pixels;
    // A palette PNG's PLTE entries (red | green << 8 | blue << 16) and their alpha from tRNS,
    // 255 where tRNS gives none. Every pixel's index has its entry.
    std::vector<DWORD> m_palette;
    std::vector<BYTE> m_alpha;
    // A palette PNG's entries that its pixels use, found as its rows are read.
    std::array<bool, 256> m_used{};
    // The tEXt chunks: keyword, text (the first of a keyword that comes twice).
    std::map<std::string, std::string> m_texts;
};

// Takes the rows of an image that becomes RGBA as they are read, so that the whole image is
// never held.
class CPngRowSink {
public:
    virtual ~CPngRowSink() = default;
    // Before the first row, once the size has passed the reader's checks.
    virtual void BeginRows(LONG nWidth, LONG nHeight) = 0;
    // Row y (from 0) of nWidth pixels, red, green, blue, alpha.
    virtual void TakeRow(const BYTE* pRow, LONG y) = 0;
};

// Reads the PNG file at strPath, or bytes in memory named strName in messages. A picture of more
// than nMaxPixels pixels is refused before its pixels are allocated. Every failure is a
// CFileError naming the file and what is wrong (not a PNG, truncated, no pixels, too
// large, damaged, an animated PNG, an index past the palette) or a CFileException when the file
// cannot be opened. With pRgbaRows, the rows of a non-interlaced image that becomes RGBA go there
// as they are read instead of into m_pixels, which stays empty (an interlaced one is read whole).
CPngImage ReadPngFile(const CString& strPath, LONGLONG nMaxPixels, CPngRowSink* pRgbaRows = nullptr);
CPngImage ReadPngBytes(const BYTE* pData, std::size_t nSize, const CString& strName, LONGLONG nMaxPixels,
                       CPngRowSink* pRgbaRows = nullptr);
