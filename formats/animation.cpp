#include "formats/animation.h"

#include <algorithm>

int AnimationCount(const CFlicFile& flic)
{
    // Header words are signed: a grid of -2 x -3 frames of -2 x -3 pixels loads, as the sheet
    // builds it, but shows nothing.
    if (flic.GetFrameCount() <= 0 || flic.GetWidth() <= 0 || flic.GetHeight() <= 0)
        return 0;
    if (flic.IsOrdinary())
        return 1;
    return flic.GetRows() > 0 && flic.GetColumns() > 0 ? flic.GetRows() : 0;
}

CAnimation AnimationFromFlic(const CFlicFile& flic, int nIndex)
{
    CAnimation anim;
    anim.nWidth = flic.GetWidth();
    anim.nHeight = flic.GetHeight();
    anim.nDelayMs = flic.GetFrameDelayMs();
    const auto nPixels = static_cast<std::size_t>(anim.nWidth) * static_cast<std::size_t>(anim.nHeight);

    if (flic.IsOrdinary()) {
        const LONGLONG nFrames = flic.GetFrameCount();
        anim.frames.reserve(static_cast<std::size_t>(nFrames));
        for (LONGLONG k = 0; k < nFrames; ++k)
            anim.frames.push_back({flic.GetFramePixels(k), flic.GetFramePalette(k)});
        return anim;
    }

    // The sheet masks by colour, not by index: a pixel of another index whose colour equals the
    // key's shows transparent too, so it is written as the key's index.
    const DWORD* pPalette = flic.GetFramePalette(0);
    bool keyed[kPaletteSize];
    for (int p = 0; p < kPaletteSize; ++p)
        keyed[p] = flic.IsKeyColour(pPalette[p]);

    const LONG nColumns = flic.GetColumns();
    anim.nTransparentIndex = kKeyIndex;
    anim.pixels.resize(static_cast<std::size_t>(nColumns) * nPixels);
    for (LONG j = 0; j < nColumns; ++j) {
        const BYTE* pIn = flic.GetFramePixels(LONGLONG{nIndex} * nColumns + j);
        BYTE* pOut = anim.pixels.data() + static_cast<std::size_t>(j) * nPixels;
        std::transform(pIn, pIn + nPixels, pOut, [&keyed](BYTE p) { return keyed[p] ? kKeyIndex : p; });
    }
    for (LONG j = 0; j < nColumns; ++j)
        anim.frames.push_back({anim.pixels.data() + static_cast<std::size_t>(j) * nPixels, pPalette});
    return anim;
}
