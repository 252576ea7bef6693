// The sheet of an animation as a PNG image, its rows produced straight from the frames and their
// palettes one at a time: no sheet is built in memory.
//
// A grid file's sheet shows every cell in frame 0's palette, transparent where a pixel's colour is
// the key (the colour of frame 0's entry 255), so it is written as a palette image by default:
// frame 0's palette, a transparency of 0 for every entry whose colour is the key's and 255 for the
// rest, the frames' own indices. A transparent pixel holds no colour: (0, 0, 0, 0), or with bBleed
// the colour of its cell's nearest opaque pixel (see CFrameBleed); a bled sheet is RGBA, as a
// palette cannot give every transparent pixel a colour of its own. An ordinary animation is
// opaque, each frame in its own palette; it is a palette image only when every frame has the same
// palette (and, if some pixels show no frame, an index no frame uses can stand for them).
// Anything else, or bRgba, is RGBA (RGB without alpha). The pixels that show no frame (empty
// cells, padding, what trimming leaves) are transparent, or without alpha the key's colour (black
// in an ordinary file's sheet); extrusion repeats the frame's edge pixels as the sheet shows them,
// bled ones too.
#pragma once

#include <memory>

#include "formats/frame_bleed.h"
#include "formats/png_writer.h"
#include "formats/sheet_layout.h"

struct CSheetPngOptions {
    bool bRgba = false;  // never a palette image
    bool bAlpha = true;  // false: RGB, or a palette image with no transparency
    bool bBleed = false; // transparent pixels take their nearest opaque colour
    // With bBleed, a grid file's frames as handed to the bleed while the file loaded, all of them
    // whole by now; null: they are bled here.
    const CFrameBleed* pBled = nullptr;
};

class CSheetPng {
public:
    // The flic must outlive this object. The layout must not be empty.
    CSheetPng(const CFlicFile& flic, const CSheetLayout& layout, const CSheetPngOptions& options);

    const CPngFormat& GetFormat() const { return m_format; }
    bool IsPalette() const { return m_format.type == CPngColorType::palette; }
    // Row y of the sheet in the format's layout (GetFormat().GetRowBytes() bytes).
    void GetRow(UINT y, BYTE* pRow) const;

    CSheetPng(const CSheetPng&) = delete;
    CSheetPng& operator=(const CSheetPng&) = delete;

private:
    // Bleeds the frames of row y that no thread has begun.
    void BleedFramesOfRow(UINT y) const;

    // The pixels of no frame: transparent, or the key's colour without alpha.
    void FillEmpty(BYTE* pRow, std::size_t nPixels, std::size_t nBytes) const;
    // n pixels of frame k from nOffset on (in its pixels), in the format's layout.
    void PutPixels(LONGLONG k, std::size_t nOffset, std::size_t n, BYTE* pOut) const;

    // The index that the pixels of no frame show in a palette image.
    BYTE m_emptyIndex = 255;
    // The pixel of each index in the grid's palette, as the bytes red, green, blue, alpha.
    DWORD m_gridRgba[kPaletteSize] = {};
    // With bBleed: the colour of each index with alpha 0, shown where a transparent pixel takes
    // the index of its nearest opaque one.
    DWORD m_bleedRgba[kPaletteSize] = {};
    std::unique_ptr<CFrameBleed> m_pOwnBleed;  // when none was given
    const CFrameBleed* m_pBleed = nullptr;

    const CFlicFile& m_flic;
    CSheetLayout m_layout;
    CPngFormat m_format;
};
