#include "formats/sheet_png.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace {

static_assert(std::endian::native == std::endian::little, "RGBA rows are copied from DWORDs in memory order");

constexpr DWORD kOpaque = 0xFF000000;

// Indices filtered UP: a sprite's rows repeat much of the row above (the background, still
// parts), which UP turns into zeros; measured about 6% smaller than NONE on the large sample
// at the same speed. RGBA and RGB rows likewise where they are deflated in strips: on the large
// sample 7% smaller and 4% faster than NONE, a bled sheet (whose transparent pixels repeat the
// colours above them) 18% smaller. Through libpng on one thread, as a batch writes each file,
// NONE was the faster for them.
constexpr CPngFilter kPaletteFilter = CPngFilter::up;
constexpr CPngFilter kDirectColourFilter = CPngFilter::upInStrips;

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
    const std::size_t nPixels = static_cast<std::size_t>(layout.nFrameWidth) * static_cast<std::size_t>(layout.nFrameHeight);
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

// n RGBA pixels of a bled frame from pixel nOffset on, from the bled frame alone: a transparent
// pixel in its bled index's colour with alpha 0 (bleedRgba), an opaque one as the grid shows it
// (gridRgba). Eight pixels to a byte of the opaque bits; a byte of one kind, as most of a sprite
// frame's are, takes one table for all eight.
void PutBledPixels(const CBledFrame& bled, std::size_t nWidth, std::size_t nOffset, std::size_t n,
                   const DWORD* pBleedRgba, const DWORD* pGridRgba, BYTE* pOut)
{
    const BYTE* pIndices = bled.pIndices + nOffset;
    const BYTE* pBits = bled.pOpaque + nOffset / nWidth * CBledFrame::OpaqueRowBytes(nWidth);
    const std::size_t x0 = nOffset % nWidth;
    auto putMixed = [&](std::size_t from, std::size_t to) {
        for (std::size_t x = from; x < to; ++x) {
            const std::size_t b = x0 + x;
            const DWORD pixel = pBleedRgba[pIndices[x]] | (0u - (pBits[b / 8] >> (b % 8) & 1u)) << 24;
            std::memcpy(pOut + 4 * x, &pixel, 4);
        }
    };
    // Up to the first whole byte of bits, then a byte at a time, then the rest.
    std::size_t x = std::min(n, (8 - x0 % 8) % 8);
    putMixed(0, x);
    for (; x + 8 <= n; x += 8) {
        const unsigned bits = pBits[(x0 + x) / 8];
        if (bits != 0 && bits != 0xFF) {
            putMixed(x, x + 8);
            continue;
        }
        const DWORD* pLut = bits == 0 ? pBleedRgba : pGridRgba;
        for (std::size_t i = x; i < x + 8; ++i)
            std::memcpy(pOut + 4 * i, &pLut[pIndices[i]], 4);
    }
    putMixed(x, n);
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
        bool bTransparent[kPaletteSize];
        for (int i = 0; i < kPaletteSize; ++i) {
            const DWORD cr = pFirst != nullptr ? pFirst[i] & 0x00FFFFFF : 0;
            bTransparent[i] = flic.IsKeyColour(cr) && options.bAlpha;
            m_gridRgba[i] = bTransparent[i] ? 0 : cr | kOpaque;
            m_bleedRgba[i] = bTransparent[i] ? 0 : cr;
        }
        m_emptyIndex = kKeyIndex;
        if (options.bBleed && options.bAlpha && pFirst != nullptr) {
            m_pBleed = options.pBled;
            if (m_pBleed == nullptr) {
                m_pOwnBleed = std::make_unique<CFrameBleed>();
                m_pOwnBleed->OnFramesWhole(flic);
                m_pBleed = m_pOwnBleed.get();
            }
        } else if (!options.bRgba && pFirst != nullptr) {
            m_format.type = CPngColorType::palette;
            m_format.filter = kPaletteFilter;
            for (int i = 0; i < kPaletteSize; ++i) {
                AppendColor(m_format.palette, bTransparent[i] ? 0 : pFirst[i]);
                if (options.bAlpha)
                    m_format.transparency.push_back(bTransparent[i] ? 0 : 255);
            }
            return;
        }
    } else if (!options.bRgba && SamePalettes(flic, layout.nFrames)) {
        const bool bHasGaps = layout.HasGaps();
        const int nUnused = bHasGaps ? UnusedIndex(flic, layout) : -1;
        if (!bHasGaps || nUnused >= 0) {
            m_format.type = CPngColorType::palette;
            m_format.filter = kPaletteFilter;
            for (int i = 0; i < kPaletteSize; ++i)
                AppendColor(m_format.palette, i == nUnused ? 0 : pFirst[i]);
            if (nUnused >= 0 && options.bAlpha) {
                // Only the entries up to the gaps' need a transparency; the rest are opaque.
                m_format.transparency.assign(static_cast<std::size_t>(nUnused) + 1, 255);
                m_format.transparency[static_cast<std::size_t>(nUnused)] = 0;
            }
            m_emptyIndex = static_cast<BYTE>(nUnused >= 0 ? nUnused : 0);
            return;
        }
    }
    m_format.type = options.bAlpha ? CPngColorType::rgba : CPngColorType::rgb;
    m_format.filter = kDirectColourFilter;
}

void CSheetPng::BleedFramesOfRow(UINT y) const
{
    // Frames no thread has begun are bled here first; PutPixels waits for the others.
    m_layout.ForEachFrameInRow(y, [&](LONGLONG k, LONGLONG) { m_pBleed->BleedUnlessBegun(k); });
}

void CSheetPng::GetRow(UINT y, BYTE* pRow) const
{
    const std::size_t nBytes = m_format.type == CPngColorType::palette ? 1 : m_format.type == CPngColorType::rgb ? 3 : 4;
    if (m_pBleed != nullptr)
        BleedFramesOfRow(y);
    if (m_layout.HasGaps())
        FillEmpty(pRow, m_format.nWidth, nBytes);
    const auto nFrameWidth = static_cast<std::size_t>(m_layout.nFrameWidth);
    const LONGLONG nExtrude = m_layout.nExtrude;
    m_layout.ForEachFrameInRow(y, [&](LONGLONG k, LONGLONG nLine) {
        const CSheetRect source = m_layout.GetSourceRect(k);
        const CSheetRect at = m_layout.GetFrameRect(k);
        // The extrusion above and below repeats the first and the last line.
        const auto nSourceLine = static_cast<std::size_t>(source.y + std::clamp(nLine, LONGLONG{0}, source.h - 1));
        const auto n = static_cast<std::size_t>(source.w);
        BYTE* pOut = pRow + static_cast<std::size_t>(at.x) * nBytes;
        PutPixels(k, nSourceLine * nFrameWidth + static_cast<std::size_t>(source.x), n, pOut);
        for (LONGLONG i = 1; i <= nExtrude; ++i) {
            std::memcpy(pOut - static_cast<std::size_t>(i) * nBytes, pOut, nBytes);
            std::memcpy(pOut + (n - 1 + static_cast<std::size_t>(i)) * nBytes, pOut + (n - 1) * nBytes, nBytes);
        }
    });
}

void CSheetPng::FillEmpty(BYTE* pRow, std::size_t nPixels, std::size_t nBytes) const
{
    if (nBytes == 1) {
        std::memset(pRow, m_emptyIndex, nPixels);
        return;
    }
    const DWORD empty = m_layout.bOrdinary ? 0 : m_gridRgba[kKeyIndex];
    for (std::size_t x = 0; x < nPixels; ++x)
        std::memcpy(pRow + x * nBytes, &empty, nBytes);
}

void CSheetPng::PutPixels(LONGLONG k, std::size_t nOffset, std::size_t n, BYTE* pOut) const
{
    const BYTE* pIn = m_flic.GetFramePixels(k) + nOffset;
    const CPngColorType type = m_format.type;
    if (type == CPngColorType::palette) {
        std::memcpy(pOut, pIn, n);
        return;
    }
    // A pixel's bytes red, green, blue, alpha are the DWORD's in memory order.
    const DWORD* pLut = m_layout.bOrdinary ? nullptr : m_gridRgba;
    const DWORD* pPalette = m_flic.GetFramePalette(k);
    if (type == CPngColorType::rgba) {
        if (const CBledFrame bled = m_pBleed != nullptr ? m_pBleed->GetBled(k) : CBledFrame(); bled.pIndices != nullptr)
            PutBledPixels(bled, static_cast<std::size_t>(m_layout.nFrameWidth), nOffset, n, m_bleedRgba, m_gridRgba, pOut);
        else if (pLut != nullptr)
            for (std::size_t x = 0; x < n; ++x)
                std::memcpy(pOut + 4 * x, &pLut[pIn[x]], 4);
        else
            for (std::size_t x = 0; x < n; ++x) {
                const DWORD pixel = (pPalette[pIn[x]] & 0x00FFFFFF) | kOpaque;
                std::memcpy(pOut + 4 * x, &pixel, 4);
            }
        return;
    }
    for (std::size_t x = 0; x < n; ++x, pOut += 3) {
        const DWORD pixel = pLut != nullptr ? pLut[pIn[x]] : pPalette[pIn[x]];
        pOut[0] = static_cast<BYTE>(pixel);
        pOut[1] = static_cast<BYTE>(pixel >> 8);
        pOut[2] = static_cast<BYTE>(pixel >> 16);
    }
}
