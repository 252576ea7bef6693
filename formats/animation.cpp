#include "formats/animation.h"

#include <algorithm>

namespace {

constexpr BYTE kKeyIndex = 255;
constexpr DWORD kColourBits = 0x00FFFFFF;

}  // namespace

int AnimationCount(const CFlicFile& flic)
{
    // Header words are signed: a grid of -2 x -3 frames of -2 x -3 pixels loads, as the sheet
    // builds it, but shows nothing.
    const CFlicHeader& h = flic.m_header;
    if (flic.m_pFrames == nullptr || flic.GetFrameCount() <= 0 || h.width <= 0 || h.height <= 0)
        return 0;
    if (flic.IsOrdinary())
        return 1;
    return h.rows > 0 && h.lastColumn >= 0 ? h.rows : 0;
}

CAnimation AnimationFromFlic(const CFlicFile& flic, int nIndex)
{
    CAnimation anim;
    anim.nWidth = flic.m_header.width;
    anim.nHeight = flic.m_header.height;
    anim.nDelayMs = flic.GetFrameDelayMs();
    const auto nPixels = static_cast<std::size_t>(anim.nWidth) * static_cast<std::size_t>(anim.nHeight);

    if (flic.IsOrdinary()) {
        const LONGLONG nFrames = flic.GetFrameCount();
        anim.frames.reserve(static_cast<std::size_t>(nFrames));
        for (LONGLONG k = 0; k < nFrames; ++k)
            anim.frames.push_back({flic.m_pFrames[k].m_pPixels, flic.m_pFrames[k].m_palette});
        return anim;
    }

    // The sheet masks by colour, not by index: a pixel of another index whose colour equals the
    // key's shows transparent too, so it is written as the key's index.
    const DWORD* pPalette = flic.m_pFrames[0].m_palette;
    const DWORD key = pPalette[kKeyIndex] & kColourBits;
    bool keyed[kPaletteSize];
    for (int p = 0; p < kPaletteSize; ++p)
        keyed[p] = (pPalette[p] & kColourBits) == key;

    const LONG nColumns = LONG{flic.m_header.lastColumn} + 1;
    anim.nTransparentIndex = kKeyIndex;
    anim.pixels.resize(static_cast<std::size_t>(nColumns) * nPixels);
    for (LONG j = 0; j < nColumns; ++j) {
        const BYTE* pIn = flic.m_pFrames[LONGLONG{nIndex} * nColumns + j].m_pPixels;
        BYTE* pOut = anim.pixels.data() + static_cast<std::size_t>(j) * nPixels;
        std::transform(pIn, pIn + nPixels, pOut, [&keyed](BYTE p) { return keyed[p] ? kKeyIndex : p; });
    }
    for (LONG j = 0; j < nColumns; ++j)
        anim.frames.push_back({anim.pixels.data() + static_cast<std::size_t>(j) * nPixels, pPalette});
    return anim;
}
