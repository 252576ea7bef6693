#include "sheet/sprite_sheet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "platform/core/exception.h"

namespace {

// Palette indices to bitmap words. Eight indices are taken at a time as one 64-bit load: through
// byte pointers every store could alias the next index, so one at a time the compiler reloads.
// A large sheet looks up two indices at once in a table of every pair of colours (512 KiB, which
// stays in the core's cache): half the lookups and half the stores.
class CIndexConverter {
public:
    CIndexConverter(const DWORD (&lut)[kPaletteSize], LONGLONG nPixels) : m_lut(lut)
    {
        if (nPixels < kPairTableFromPixels)
            return;
        // Only a shortcut: without the memory for it, indices are looked up one at a time.
        m_pPairs.reset(new (std::nothrow) std::uint64_t[kPaletteSize * kPaletteSize]);
        if (m_pPairs == nullptr)
            return;
        for (int second = 0; second < kPaletteSize; ++second)
            for (int first = 0; first < kPaletteSize; ++first) {
                const DWORD words[2] = {lut[first], lut[second]};
                std::memcpy(&m_pPairs[static_cast<std::size_t>(second << 8 | first)], words, sizeof words);
            }
    }

    void Convert(const BYTE* pIn, DWORD* pOut, std::size_t n) const
    {
        std::size_t l = 0;
        if (m_pPairs != nullptr) {
            for (; l + 8 <= n; l += 8) {
                const std::uint64_t v = EightIndices(pIn + l);
                for (int b = 0; b < 8; b += 2)
                    std::memcpy(pOut + l + static_cast<std::size_t>(b), &m_pPairs[(v >> (8 * b)) & 0xFFFF],
                                sizeof(std::uint64_t));
            }
        } else {
            for (; l + 8 <= n; l += 8) {
                const std::uint64_t v = EightIndices(pIn + l);
                for (int b = 0; b < 8; ++b)
                    pOut[l + static_cast<std::size_t>(b)] = m_lut[(v >> (8 * b)) & 0xFF];
            }
        }
        for (; l < n; ++l)
            pOut[l] = m_lut[pIn[l]];
    }

private:
    // Below a million pixels (4 MiB of sheet) building the table costs more than it saves.
    static constexpr LONGLONG kPairTableFromPixels = LONGLONG{1} << 20;

    const DWORD (&m_lut)[kPaletteSize];
    std::unique_ptr<std::uint64_t[]> m_pPairs;  // entry second << 8 | first: both words

    // Index p + b in bits 8b.
    static std::uint64_t EightIndices(const BYTE* p)
    {
        std::uint64_t v;
        std::memcpy(&v, p, sizeof v);
        if constexpr (std::endian::native == std::endian::big)
            v = __builtin_bswap64(v);
        return v;
    }
};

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
        const CIndexConverter converter(lut, LONGLONG{C} * W * H * R);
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
                    converter.Convert(pPixels + static_cast<std::size_t>(k) * nLine, pOut, nLine);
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
