#include "formats/sheet_png.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/core/parts.h"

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
            StartBleeding();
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
}

namespace {

// Each transparent pixel of a frame takes the index of an opaque pixel nearest to it (the fewest
// steps to any of the eight neighbours), of equals the lowest. A map word holds a distance and the
// index it was measured from, distance << 8 | index, so that one minimum picks the nearer pixel
// and its index; the words are signed, which SSE2 takes the minimum of four at a time. The rows
// from the first with an opaque pixel to the last (the band) are mapped by the two raster passes
// of the chamfer distance, exact for this distance, each row relaxed through the three neighbours
// in the row before it, then along itself. A shortest way from a row outside the band to an
// opaque pixel steps first into the next row towards the band, so those rows take their words
// from that row's three neighbours alone, outwards from the band. Each row of the map has a
// border of far words, so that every pixel has its neighbours.
using MapWord = std::int32_t;
constexpr MapWord kStep = 1 << 8;               // one pixel further
constexpr MapWord kFar = MapWord{0xFFFF} << 8;  // no opaque pixel yet

std::size_t MapWords(std::size_t w, std::size_t h)
{
    return (w + 2) * h;
}

// Row pRow of the map through the three neighbours of each pixel in the row pFrom.
void RelaxFromRow(MapWord* __restrict pRow, const MapWord* __restrict pFrom, std::size_t w)
{
    for (std::size_t x = 1; x <= w; ++x)
        pRow[x] = std::min(pRow[x], std::min(std::min(pFrom[x - 1], pFrom[x]), pFrom[x + 1]) + kStep);
}

// pOut: the frame's pixels, each transparent one replaced by its nearest opaque one's (its own
// where the frame has none). pMap: MapWords(w, h) words of scratch.
void BleedFrame(std::size_t w, std::size_t h, const DWORD (&rgba)[kPaletteSize], const BYTE* pIn, BYTE* pOut,
                MapWord* pMap)
{
    const std::size_t stride = w + 2;
    MapWord start[kPaletteSize];  // an opaque index's word, or far
    for (int i = 0; i < kPaletteSize; ++i)
        start[i] = rgba[i] != 0 ? MapWord{i} : kFar;
    std::size_t nTop = h, nBottom = 0;  // the band, rows [nTop, nBottom)
    bool bAnyTransparent = false;
    for (std::size_t y = 0; y < h; ++y) {
        MapWord* pRow = pMap + y * stride;
        const BYTE* pPixels = pIn + y * w;
        pRow[0] = pRow[w + 1] = kFar;
        MapWord nearest = kFar, farthest = 0;
        for (std::size_t x = 1; x <= w; ++x) {
            pRow[x] = start[pPixels[x - 1]];
            nearest = std::min(nearest, pRow[x]);
            farthest = std::max(farthest, pRow[x]);
        }
        bAnyTransparent |= farthest == kFar;
        if (nearest != kFar) {
            nTop = std::min(nTop, y);
            nBottom = y + 1;
        }
    }
    if (nTop == h || !bAnyTransparent) {
        std::memcpy(pOut, pIn, w * h);
        return;
    }
    for (std::size_t y = nTop; y < nBottom; ++y) {
        MapWord* pRow = pMap + y * stride;
        if (y > nTop)
            RelaxFromRow(pRow, pRow - stride, w);
        for (std::size_t x = 2; x <= w; ++x)
            pRow[x] = std::min(pRow[x], pRow[x - 1] + kStep);
    }
    // Each row is written out once it is final.
    auto writeRow = [&](std::size_t y) {
        const MapWord* pRow = pMap + y * stride;
        BYTE* pOutRow = pOut + y * w;
        for (std::size_t x = 1; x <= w; ++x)
            pOutRow[x - 1] = static_cast<BYTE>(pRow[x]);
    };
    for (std::size_t y = nBottom; y-- > nTop;) {
        MapWord* pRow = pMap + y * stride;
        if (y + 1 < nBottom)
            RelaxFromRow(pRow, pRow + stride, w);
        for (std::size_t x = w - 1; x >= 1; --x)
            pRow[x] = std::min(pRow[x], pRow[x + 1] + kStep);
        writeRow(y);
    }
    for (std::size_t y = nTop; y-- > 0;) {
        RelaxFromRow(pMap + y * stride, pMap + (y + 1) * stride, w);
        writeRow(y);
    }
    for (std::size_t y = nBottom; y < h; ++y) {
        RelaxFromRow(pMap + y * stride, pMap + (y - 1) * stride, w);
        writeRow(y);
    }
}

}  // namespace

void CSheetPng::StartBleeding()
{
    // Not cleared: each frame's part is written whole before it is read, and its pages are first
    // touched on the thread that bleeds it.
    m_pBled.reset(new BYTE[static_cast<std::size_t>(m_layout.nFrameWidth) *
                           static_cast<std::size_t>(m_layout.nFrameHeight) * static_cast<std::size_t>(m_layout.nFrames)]);
    m_pBleedState = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(m_layout.nFrames));
    // The helpers bleed the frames in their order, ahead of the rows; the frame-by-frame claim
    // lets GetRow take over any they have not reached.
    auto work = [this] {
        try {
            for (LONGLONG k = 0; k < m_layout.nFrames; ++k)
                TryBleed(k);
        } catch (const std::exception&) {
            // Out of memory: GetRow bleeds the rest, or fails.
        }
    };
    m_bleeders.reserve(GetPartCount());
    for (unsigned t = 0; t < GetPartCount(); ++t) {
        try {
            m_bleeders.emplace_back(work);
        } catch (const std::exception&) {
            break;  // GetRow bleeds what they leave
        }
    }
}

CSheetPng::~CSheetPng()
{
    m_bStopBleeding = true;
}

int CSheetPng::TryBleed(LONGLONG k) const
{
    std::atomic<int>& state = m_pBleedState[k];
    int now = state.load(std::memory_order_acquire);
    if (m_bStopBleeding || now != kNotBled || !state.compare_exchange_strong(now, kBleeding, std::memory_order_acquire))
        return now;
    const auto w = static_cast<std::size_t>(m_layout.nFrameWidth);
    const auto h = static_cast<std::size_t>(m_layout.nFrameHeight);
    try {
        std::vector<MapWord> map = TakeMap();
        map.resize(MapWords(w, h));
        BleedFrame(w, h, m_gridRgba, m_flic.GetFramePixels(k), m_pBled.get() + w * h * static_cast<std::size_t>(k),
                   map.data());
        GiveMap(std::move(map));
    } catch (...) {
        // Open again, to the next thread or to the failure raised again.
        state.store(kNotBled, std::memory_order_release);
        state.notify_all();
        throw;
    }
    state.store(kBled, std::memory_order_release);
    state.notify_all();
    return kBled;
}

void CSheetPng::BleedFramesOfRow(UINT y) const
{
    // Frames no thread has started are bled here, then the others waited for.
    for (;;) {
        std::atomic<int>* pBusy = nullptr;
        m_layout.ForEachFrameInRow(y, [&](LONGLONG k, LONGLONG) {
            if (TryBleed(k) == kBleeding)
                pBusy = &m_pBleedState[k];
        });
        if (pBusy == nullptr)
            return;
        pBusy->wait(kBleeding, std::memory_order_acquire);
    }
}

std::vector<std::int32_t> CSheetPng::TakeMap() const
{
    const std::lock_guard lock(m_mapsLock);
    if (m_spareMaps.empty())
        return {};
    std::vector<std::int32_t> map = std::move(m_spareMaps.back());
    m_spareMaps.pop_back();
    return map;
}

void CSheetPng::GiveMap(std::vector<std::int32_t> map) const
{
    const std::lock_guard lock(m_mapsLock);
    m_spareMaps.push_back(std::move(map));
}

void CSheetPng::GetRow(UINT y, BYTE* pRow) const
{
    const std::size_t nBytes = m_format.type == CPngColorType::palette ? 1 : m_format.type == CPngColorType::rgb ? 3 : 4;
    if (m_pBled)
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
        if (m_pBled) {
            const BYTE* pBled = m_pBled.get() + static_cast<std::size_t>(k) * m_layout.nFrameWidth * m_layout.nFrameHeight + nOffset;
            // An opaque pixel's bled index is its own: its colour, and its own alpha.
            for (std::size_t x = 0; x < n; ++x) {
                const DWORD pixel = m_bleedRgba[pBled[x]] | (m_gridRgba[pIn[x]] & kOpaque);
                std::memcpy(pOut + 4 * x, &pixel, 4);
            }
        } else if (pLut != nullptr)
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
