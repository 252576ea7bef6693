// An animation to write as GIF or WebP: frames of palette indices of one size, each with its own
// palette, shown one after the other for the same time and looped.
#pragma once

#include <vector>

#include "flic/flic_file.h"
#include "platform/core/types.h"

struct CAnimationFrame {
    const BYTE* pPixels = nullptr;    // width x height palette indices, row by row; not owned
    const DWORD* pPalette = nullptr;  // kPaletteSize entries, red | green << 8 | blue << 16; not owned
};

struct CAnimation {
    CAnimation() = default;
    // The frames may point into pixels; a copy would point into the original's.
    CAnimation(const CAnimation&) = delete;
    CAnimation& operator=(const CAnimation&) = delete;
    CAnimation(CAnimation&&) = default;
    CAnimation& operator=(CAnimation&&) = default;

    int nWidth = 0;
    int nHeight = 0;
    int nDelayMs = 0;
    int nTransparentIndex = -1;  // every pixel of this index is transparent; -1: all opaque
    std::vector<CAnimationFrame> frames;
    std::vector<BYTE> pixels;  // the frames' pixels where they are not the file's own
};

// The animations a loaded file holds: one per grid row, or one for an ordinary file.
int AnimationCount(const CFlicFile& flic);

// Animation nIndex (0 .. AnimationCount - 1, which must be above 0) of a loaded file. A grid row shows its cells as the
// sheet does: through the first frame's palette, with entry 255 transparent, and so is every
// pixel whose colour is entry 255's (those become index 255). An ordinary file's frames keep
// their own palettes and are opaque. The result points into the file's frames.
CAnimation AnimationFromFlic(const CFlicFile& flic, int nIndex);
