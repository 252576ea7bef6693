#include "sheet/sprite_sheet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/core/exception.h"

namespace {

// Palette indices to bitmap words. Eight indices are taken at a time as one 64-bit load: through
// byte pointers every store could alias the next index, so one at a time the compiler reloads.
void ConvertLine(const BYTE* pIn, DWORD* pOut, std::size_t n, const DWORD (&lut)[kPaletteSize])
{
    std::size_t l = 0;
    for (; l + 8 <= n; l += 8) {
        std::uint64_t v;
        std::memcpy(&v, pIn + l, sizeof v);
        for (int b = 0; b < 8; ++b)
            pOut[l + static_cast<std::size_t>(b)] = lut[(v >> (8 * b)) & 0xFF];
    }
    for (; l < n; ++l)
        pOut[l] = lut[pIn[l]];
}

}  // namespace

CSpriteSheet::~CSpriteSheet()
{
    DeleteObject();
}

void CSpriteSheet::Build(const CFlicFile* pFlic)
{
    const LONG W = pFlic->m_header.width;
    const LONG H = pFlic->m_header.height;
    const LONG R = pFlic->m_header.rows;
    const LONG C = LONG{pFlic->m_header.lastColumn} + 1;
    const bool bHasCells = W > 0 && H > 0 && R > 0 && C > 0;

    // 1. The word buffer, sized in 64 bits; it becomes the bitmap's own pixels.
    CPixelBuffer pWords;
    if (bHasCells) {
        const LONGLONG nWords = LONGLONG{C} * W * H * R;
        if (nWords > CFlicLoadBudget::kLargestBitmapBytes / LONGLONG{sizeof(DWORD)})
            AfxThrowMemoryException();
        pWords = AfxAllocPixels(nWords);
    }

    // Frames are read only where they exist.
    const LONGLONG nFrames = pFlic->m_pFrames != nullptr ? pFlic->GetFrameCount() : 0;
    const CFlicFrame* pFirst = nFrames > 0 ? &pFlic->m_pFrames[0] : nullptr;

    // The first frame's palette in the bitmap's pixel layout, converted once.
    DWORD lut[kPaletteSize] = {};
    if (pFirst != nullptr)
        for (int p = 0; p < kPaletteSize; ++p)
            lut[p] = PixelFromColorref(pFirst->m_palette[p]);

    // 2. One pass in the bitmap's own order (row, line, column, pixel), so that its fresh pages
    //    are written front to back, each once.
    if (bHasCells) {
        const auto nLine = static_cast<std::size_t>(W);
        DWORD* pOut = pWords.get();
        for (LONG i = 0; i < R; ++i) {
            for (LONG k = 0; k < H; ++k) {
                for (LONG j = 0; j < C; ++j, pOut += nLine) {
                    const LONGLONG nFrame = LONGLONG{i} * C + j;
                    const BYTE* pPixels = nFrame < nFrames ? pFlic->m_pFrames[nFrame].m_pPixels : nullptr;
                    if (pPixels == nullptr) {
                        std::fill_n(pOut, nLine, lut[255]);
                        continue;
                    }
                    ConvertLine(pPixels + static_cast<std::size_t>(k) * nLine, pOut, nLine, lut);
                }
            }
        }
    }

    // 3. Key and geometry.
    m_crTransparent = pFirst != nullptr ? pFirst->m_palette[255] : 0;
    m_nHeight = H;
    m_nRows = R;
    m_nWidth = W;
    m_nCols = C;

    // 4-6. The bitmap takes over the words and replaces any earlier one.
    DeleteObject();
    if (!pWords)
        return;
    HBITMAP hBitmap = AfxCreateBitmapFromPixels(W * C, H * R, std::move(pWords));
    if (hBitmap == nullptr)
        return;
    try {
        if (!Attach(hBitmap))
            ::DeleteObject(hBitmap);
    } catch (...) {
        ::DeleteObject(hBitmap);
        throw;
    }
}
