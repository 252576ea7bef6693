#include "sheet/sprite_sheet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/core/exception.h"
#include "platform/core/parts.h"

namespace {

// Palette indices to bitmap words. Eight indices are taken at a time as one 64-bit load: through
// byte pointers every store could alias the next index, so one at a time the compiler reloads.
// A large sheet looks up two indices at once in a table of every pair of colours (512 KiB, which
// stays in the core's cache): half the lookups and half the stores. The table is kept in the
// sheet's own last 512 KiB, which are written last: fresh pages of its own would cost more to
// fault in than building it does, and the sheet's pages are faulted in anyway.
class CIndexConverter {
public:
    // pWords: the sheet's nWords words, written front to back.
    CIndexConverter(const DWORD (&lut)[kPaletteSize], DWORD* pWords, LONGLONG nWords) : m_lut(lut)
    {
        if (nWords < kPairTableFromWords)
            return;
        DWORD* pTable = pWords + (nWords - kPairTableWords);
        for (int second = 0; second < kPaletteSize; ++second)
            for (int first = 0; first < kPaletteSize; ++first) {
                pTable[2 * (second << 8 | first)] = lut[first];
                pTable[2 * (second << 8 | first) + 1] = lut[second];
            }
        m_pTableStart = pTable;
    }

    void Convert(const BYTE* pIn, DWORD* pOut, std::size_t n) const
    {
        std::size_t l = 0;
        // Words that would overwrite the table while it is used are looked up one at a time.
        if (m_pTableStart != nullptr && pOut + n <= m_pTableStart) {
            const auto* pPairs = reinterpret_cast<const BYTE*>(m_pTableStart);
            for (; l + 8 <= n; l += 8) {
                const std::uint64_t v = EightIndices(pIn + l);
                for (int b = 0; b < 8; b += 2)
                    std::memcpy(pOut + l + static_cast<std::size_t>(b), pPairs + 8 * ((v >> (8 * b)) & 0xFFFF), 8);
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

    // The first word of the pair table in the sheet, or null when indices go one at a time.
    const DWORD* GetPairTable() const { return m_pTableStart; }

private:
    static constexpr LONGLONG kPairTableWords = 2 * kPaletteSize * kPaletteSize;
    // Below a million pixels (4 MiB of sheet) building the table costs more than it saves.
    static constexpr LONGLONG kPairTableFromWords = LONGLONG{1} << 20;

    const DWORD (&m_lut)[kPaletteSize];
    // Entry second << 8 | first holds both words, 8 bytes.
    const DWORD* m_pTableStart = nullptr;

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

CSpriteSheetPixels CSpriteSheet::MakePixels(const CFlicFile* pFlic)
{
    const LONG W = pFlic->GetWidth();
    const LONG H = pFlic->GetHeight();
    const LONG R = pFlic->GetRows();
    const LONG C = pFlic->GetColumns();
    const bool bHasCells = W > 0 && H > 0 && R > 0 && C > 0;

    // The word buffer, sized in 64 bits; it becomes the bitmap's own pixels.
    CPixelBuffer pWords;
    const LONGLONG nWords = bHasCells ? LONGLONG{C} * W * H * R : 0;
    if (bHasCells) {
        if (nWords > CFlicLoadBudget::kLargestBitmapBytes / LONGLONG{sizeof(DWORD)})
            AfxThrowMemoryException();
        pWords = AfxAllocPixels(nWords);
    }

    // Frames are read only where they exist.
    const LONGLONG nFrames = pFlic->GetFrameCount();
    const DWORD* pFirst = nFrames > 0 ? pFlic->GetFramePalette(0) : nullptr;

    // The first frame's palette in the bitmap's pixel layout, converted once.
    DWORD lut[kPaletteSize] = {};
    if (pFirst != nullptr)
        for (int p = 0; p < kPaletteSize; ++p)
            lut[p] = PixelFromColorref(pFirst[p]);

    // The words in the bitmap's own order (row, line, column, pixel), so that its fresh pages
    // are written front to back, each once. A large sheet is written in parts on several cores
    // at once: most of its cost is the first touch of its pages, which the system serves on each
    // core in parallel. The lines over the pair table are written last, once no part reads it
    // any more.
    if (bHasCells) {
        const CIndexConverter converter(lut, pWords.get(), nWords);
        const auto nLine = static_cast<std::size_t>(W);
        const LONGLONG nSheetLine = LONGLONG{C} * W;
        // Sheet line s is line s % H of every cell of row s / H.
        const auto convertLines = [&](LONGLONG first, LONGLONG last) {
            DWORD* pOut = pWords.get() + first * nSheetLine;
            for (LONGLONG s = first; s < last; ++s) {
                const LONGLONG k = s % H;
                for (LONGLONG nFrame = s / H * C; nFrame < (s / H + 1) * C; ++nFrame, pOut += nLine) {
                    const BYTE* pPixels = nFrame < nFrames ? pFlic->GetFramePixels(nFrame) : nullptr;
                    if (pPixels == nullptr)
                        std::fill_n(pOut, nLine, lut[kKeyIndex]);
                    else
                        converter.Convert(pPixels + static_cast<std::size_t>(k) * nLine, pOut, nLine);
                }
            }
        };
        const LONGLONG nLines = LONGLONG{R} * H;
        if (converter.GetPairTable() == nullptr) {
            convertLines(0, nLines);
        } else {
            const LONGLONG nBeforeTable = (converter.GetPairTable() - pWords.get()) / nSheetLine;
            RunInParts(nBeforeTable, convertLines);
            convertLines(nBeforeTable, nLines);
        }
    }

    return CSpriteSheetPixels{W, H, R, C, pFlic->GetKeyColour(), std::move(pWords)};
}

void CSpriteSheet::TakePixels(CSpriteSheetPixels pixels)
{
    // Key and geometry.
    m_crTransparent = pixels.crTransparent;
    m_nHeight = pixels.nHeight;
    m_nRows = pixels.nRows;
    m_nWidth = pixels.nWidth;
    m_nCols = pixels.nCols;

    // The bitmap takes over the words and replaces any earlier one.
    DeleteObject();
    if (!pixels.pWords)
        return;
    HBITMAP hBitmap = AfxCreateBitmapFromPixels(m_nWidth * m_nCols, m_nHeight * m_nRows, std::move(pixels.pWords));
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
