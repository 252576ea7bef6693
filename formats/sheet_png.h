// The sheet of an animation as a PNG image, its rows produced straight from the frames and their
// palettes one at a time: no sheet is built in memory.
//
// A grid file's sheet shows every cell in frame 0's palette, transparent where a pixel's colour is
// the key (the colour of frame 0's entry 255), so it is written as a palette image by default:
// frame 0's palette, a transparency of 0 for every entry whose colour is the key's and 255 for the
// rest, the frames' own indices. A transparent pixel holds no colour: (0, 0, 0, 0), or with bBleed
// the colour of its cell's nearest opaque pixel (the fewest steps to any of the eight neighbours),
// so that linear filtering at a sprite's edge mixes in nothing but the sprite; a bled sheet is
// RGBA, as a palette cannot give every transparent pixel a colour of its own. An ordinary animation is opaque, each frame in its own palette;
// it is a palette image only when every frame has the same palette (and, if some pixels show no
// frame, an index no frame uses can stand for them). Anything else, or bRgba, is RGBA (RGB
// without alpha). The pixels that show no frame (empty cells, padding, what trimming leaves) are
// transparent, or without alpha the key's colour (black in an ordinary file's sheet); extrusion
// repeats the frame's edge pixels as the sheet shows them, bled ones too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "formats/png_writer.h"
#include "formats/sheet_layout.h"

struct CSheetPngOptions {
    bool bRgba = false;  // never a palette image
    bool bAlpha = true;  // false: RGB, or a palette image with no transparency
    bool bBleed = false; // transparent pixels take their nearest opaque colour
};

class CSheetPng {
public:
    // The flic must outlive this object. The layout must not be empty.
    CSheetPng(const CFlicFile& flic, const CSheetLayout& layout, const CSheetPngOptions& options);

    const CPngFormat& GetFormat() const { return m_format; }
    bool IsPalette() const { return m_format.type == CPngColorType::palette; }
    // Row y of the sheet in the format's layout (GetFormat().GetRowBytes() bytes).
    void GetRow(UINT y, BYTE* pRow) const;

    ~CSheetPng();
    CSheetPng(const CSheetPng&) = delete;
    CSheetPng& operator=(const CSheetPng&) = delete;

private:
    // Starts bleeding the frames, in their order, on a few threads, while the rows before them are
    // compressed. A row whose frames they have not reached bleeds them on the thread that asks for
    // it: each frame is claimed by one thread, and a row waits only for frames being bled.
    void StartBleeding();
    // Bleeds frame k unless another thread has claimed it; returns its state.
    int TryBleed(LONGLONG k) const;
    void BleedFramesOfRow(UINT y) const;
    // The scratch maps of the bleeding, one for each thread bleeding at a time, kept for the next frame.
    std::vector<std::int32_t> TakeMap() const;
    void GiveMap(std::vector<std::int32_t> map) const;

    // The pixels of no frame: transparent, or the key's colour without alpha.
    void FillEmpty(BYTE* pRow, std::size_t nPixels, std::size_t nBytes) const;
    // n pixels of frame k from nOffset on (in its pixels), in the format's layout.
    void PutPixels(LONGLONG k, std::size_t nOffset, std::size_t n, BYTE* pOut) const;

    // The index that the pixels of no frame show in a palette image.
    BYTE m_emptyIndex = 255;
    // The pixel of each index in the grid's palette, as the bytes red, green, blue, alpha.
    DWORD m_gridRgba[kPaletteSize] = {};
    // With bBleed: the colour of each index with alpha 0, and for every frame's pixels the index
    // whose colour each shows (its own where opaque, or where the cell has no opaque pixel).
    DWORD m_bleedRgba[kPaletteSize] = {};
    std::unique_ptr<BYTE[]> m_pBled;  // written each frame once, by a helper or GetRow
    static constexpr int kNotBled = 0, kBleeding = 1, kBled = 2;
    std::unique_ptr<std::atomic<int>[]> m_pBleedState;  // of each frame's part of m_pBled
    mutable std::mutex m_mapsLock;
    mutable std::vector<std::vector<std::int32_t>> m_spareMaps;

    const CFlicFile& m_flic;
    CSheetLayout m_layout;
    CPngFormat m_format;
    std::atomic<bool> m_bStopBleeding{false};  // the helpers leave the frames they have not begun
    // Last: joined before the buffers they write go.
    std::vector<std::jthread> m_bleeders;
};
