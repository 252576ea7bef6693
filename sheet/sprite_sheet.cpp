#include "sheet/sprite_sheet.h"

#include <algorithm>
#include <utility>

#include "platform/core/exception.h"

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

    // 2. One pass: row, column, line, pixel.
    if (bHasCells) {
        const auto nLine = static_cast<std::size_t>(W);
        const auto nSheetLine = static_cast<std::size_t>(W) * static_cast<std::size_t>(C);
        DWORD* pBits = pWords.get();
        for (LONG i = 0; i < R; ++i) {
            for (LONG j = 0; j < C; ++j) {
                const LONGLONG nFrame = LONGLONG{i} * C + j;
                const BYTE* pPixels = nFrame < nFrames ? pFlic->m_pFrames[nFrame].m_pPixels : nullptr;
                DWORD* pCell = pBits + (static_cast<std::size_t>(i) * static_cast<std::size_t>(H) * nSheetLine) +
                               static_cast<std::size_t>(j) * nLine;
                for (LONG k = 0; k < H; ++k) {
                    DWORD* pOut = pCell + static_cast<std::size_t>(k) * nSheetLine;
                    if (pPixels == nullptr) {
                        std::fill_n(pOut, nLine, lut[255]);
                        continue;
                    }
                    const BYTE* pIn = pPixels + static_cast<std::size_t>(k) * nLine;
                    for (std::size_t l = 0; l < nLine; ++l)
                        pOut[l] = lut[pIn[l]];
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
