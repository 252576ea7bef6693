#include "formats/sheet_png.h"

#include <bit>
#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little, "RGBA rows are copied from DWORDs in memory order");

constexpr DWORD kOpaque = 0xFF000000;

// Indices filtered UP: a sprite's rows repeat much of the row above (the background, still
// parts), which UP turns into zeros; measured about 6% smaller than NONE on the large sample
// at the same speed. RGBA and RGB rows are written with NONE, the fastest.
constexpr CPngFilter kPaletteFilter = CPngFilter::up;

bool SamePalettes(const CFlicFile& flic, LONGLONG nFrames)
{
    for (LONGLONG k = 1; k < nFrames; ++k)
        if (std::memcmp(flic.GetFramePalette(k), flic.GetFramePalette(0), kPaletteSize * sizeof(DWORD)) != 0)
            return false;
    return true;
}

// An index that no pixel of any frame uses, or -1.
int UnusedIndex(const CFlicFile& flic, const CSheetLayout& layout)
{
    bool used[kPaletteSize] = {};
    const std::size_t nPixels = static_cast<std::size_t>(layout.nCellWidth) * static_cast<std::size_t>(layout.nCellHeight);
    for (LONGLONG k = 0; k < layout.nFrames; ++k) {
        const BYTE* p = flic.GetFramePixels(k);
        for (std::size_t i = 0; i < nPixels; ++i)
            used[p[i]] = true;
    }
    for (int i = kPaletteSize - 1; i >= 0; --i)
        if (!used[i])
            return i;
    return -1;
}

void AppendColor(std::vector<BYTE>& palette, DWORD cr)
{
    palette.push_back(static_cast<BYTE>(cr));
    palette.push_back(static_cast<BYTE>(cr >> 8));
    palette.push_back(static_cast<BYTE>(cr >> 16));
}

}  // namespace

CSheetPng::CSheetPng(const CFlicFile& flic, const CSheetLayout& layout, const CSheetPngOptions& options)
    : m_flic(flic), m_layout(layout)
{
    m_format.nWidth = static_cast<UINT>(layout.GetWidth());
    m_format.nHeight = static_cast<UINT>(layout.GetHeight());
    const DWORD* pFirst = layout.nFrames > 0 ? flic.GetFramePalette(0) : nullptr;

    if (!layout.bOrdinary) {
        for (int i = 0; i < kPaletteSize; ++i) {
            const DWORD cr = pFirst != nullptr ? pFirst[i] & 0x00FFFFFF : 0;
            m_gridRgba[i] = cr | (flic.IsKeyColour(cr) && options.bAlpha ? 0 : kOpaque);
        }
        m_emptyIndex = kKeyIndex;
        if (!options.bRgba && pFirst != nullptr) {
            m_format.type = CPngColorType::palette;
            m_format.filter = kPaletteFilter;
            for (int i = 0; i < kPaletteSize; ++i) {
                AppendColor(m_format.palette, pFirst[i]);
                if (options.bAlpha)
                    m_format.transparency.push_back(flic.IsKeyColour(pFirst[i]) ? 0 : 255);
            }
            return;
        }
    } else if (!options.bRgba && SamePalettes(flic, layout.nFrames)) {
        const bool bHasEmptyCells = layout.nRows * layout.nColumns > layout.nFrames;
        const int nUnused = bHasEmptyCells ? UnusedIndex(flic, layout) : -1;
        if (!bHasEmptyCells || nUnused >= 0) {
            m_format.type = CPngColorType::palette;
            m_format.filter = kPaletteFilter;
            for (int i = 0; i < kPaletteSize; ++i)
                AppendColor(m_format.palette, i == nUnused ? 0 : pFirst[i]);
            if (nUnused >= 0 && options.bAlpha) {
                // Only the entries up to the empty cells' need a transparency; the rest are opaque.
                m_format.transparency.assign(static_cast<std::size_t>(nUnused) + 1, 255);
                m_format.transparency[static_cast<std::size_t>(nUnused)] = 0;
            }
            m_emptyIndex = static_cast<BYTE>(nUnused >= 0 ? nUnused : 0);
            return;
        }
    }
    m_format.type = options.bAlpha ? CPngColorType::rgba : CPngColorType::rgb;
}

void CSheetPng::GetRow(UINT y, BYTE* pRow) const
{
    const LONGLONG nCellRow = y / static_cast<UINT>(m_layout.nCellHeight);
    const std::size_t nLine = y % static_cast<UINT>(m_layout.nCellHeight);
    const auto nWidth = static_cast<std::size_t>(m_layout.nCellWidth);
    const CPngColorType type = m_format.type;
    for (LONGLONG j = 0; j < m_layout.nColumns; ++j) {
        const LONGLONG k = m_layout.GetFrameAt(nCellRow, j);
        const BYTE* pIn = k >= 0 ? m_flic.GetFramePixels(k) + nLine * nWidth : nullptr;
        if (type == CPngColorType::palette) {
            BYTE* pOut = pRow + static_cast<std::size_t>(j) * nWidth;
            if (pIn != nullptr)
                std::memcpy(pOut, pIn, nWidth);
            else
                std::memset(pOut, m_emptyIndex, nWidth);
            continue;
        }
        // A pixel's bytes red, green, blue, alpha are the DWORD's in memory order.
        const DWORD* pLut = m_layout.bOrdinary ? nullptr : m_gridRgba;
        const DWORD empty = pLut != nullptr ? pLut[kKeyIndex] : 0;
        const DWORD* pPalette = k >= 0 ? m_flic.GetFramePalette(k) : nullptr;
        const std::size_t nBytes = type == CPngColorType::rgba ? 4 : 3;
        BYTE* pOut = pRow + static_cast<std::size_t>(j) * nWidth * nBytes;
        if (type == CPngColorType::rgba) {
            if (pIn == nullptr)
                for (std::size_t x = 0; x < nWidth; ++x)
                    std::memcpy(pOut + 4 * x, &empty, 4);
            else if (pLut != nullptr)
                for (std::size_t x = 0; x < nWidth; ++x)
                    std::memcpy(pOut + 4 * x, &pLut[pIn[x]], 4);
            else
                for (std::size_t x = 0; x < nWidth; ++x) {
                    const DWORD pixel = (pPalette[pIn[x]] & 0x00FFFFFF) | kOpaque;
                    std::memcpy(pOut + 4 * x, &pixel, 4);
                }
            continue;
        }
        for (std::size_t x = 0; x < nWidth; ++x, pOut += 3) {
            const DWORD pixel = pIn == nullptr ? empty : pLut != nullptr ? pLut[pIn[x]] : pPalette[pIn[x]];
            pOut[0] = static_cast<BYTE>(pixel);
            pOut[1] = static_cast<BYTE>(pixel >> 8);
            pOut[2] = static_cast<BYTE>(pixel >> 16);
        }
    }
}
