#include "formats/frame_bleed.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace {

// A map word holds a distance and the index it was measured from, distance << 8 | index, so that
// one minimum picks the nearer pixel and its index. The rows from the first with an opaque pixel
// to the last (the band) are mapped by the two raster passes of the chamfer distance, exact for
// this distance, each row relaxed through the three neighbours in the row before it, then along
// itself. A shortest way from a row outside the band to an opaque pixel steps first into the next
// row towards the band, so those rows take their words from that row's three neighbours alone,
// outwards from the band. Each row of the map has a border of far words, so that every pixel has
// its neighbours.
using MapWord = std::int32_t;
constexpr MapWord kStep = 1 << 8;               // one pixel further
constexpr MapWord kFar = MapWord{0xFFFF} << 8;  // no opaque pixel yet

std::size_t MapWords(std::size_t w, std::size_t h)
{
    return (w + 2) * h;
}

// Inlined into each processor's copy of BleedFrame, so that the lanes are its registers.
#define KOVALIN_INLINE [[gnu::always_inline]] inline

// Row pRow of the map through the three neighbours of each pixel in the row pFrom.
KOVALIN_INLINE void RelaxFromRow(MapWord* __restrict pRow, const MapWord* __restrict pFrom, std::size_t w)
{
    for (std::size_t x = 1; x <= w; ++x)
        pRow[x] = std::min(pRow[x], std::min(std::min(pFrom[x - 1], pFrom[x]), pFrom[x + 1]) + kStep);
}

// Each word of a row through the one before it, left to right: word[x] = min over j <= x of
// word[j] + (x - j) steps, which is x steps plus the running minimum of word[j] - j steps; right
// to left the same mirrored. Eight words at a time, each block's running minimum found in three
// shifts, then lowered by the block before it. The same minimums as word by word, so the same
// words.
using MapLanes = MapWord __attribute__((vector_size(8 * sizeof(MapWord))));
constexpr std::size_t kLanes = 8;
constexpr MapWord kNone = std::numeric_limits<MapWord>::max();  // shifted in: lowers nothing

KOVALIN_INLINE void LowerTo(MapLanes& a, const MapLanes& b)
{
    a = b < a ? b : a;
}

// The block of eight words at pBlock, next the word before it (after it, leftwards) plus a step;
// next becomes the block's last word (first) plus a step.
template <bool bLeftwards>
KOVALIN_INLINE void RelaxBlock(MapWord* pBlock, MapWord& next)
{
    const MapLanes steps = (bLeftwards ? MapLanes{7, 6, 5, 4, 3, 2, 1, 0} : MapLanes{0, 1, 2, 3, 4, 5, 6, 7}) * kStep;
    const MapLanes none = MapLanes{} + kNone;
    MapLanes lanes;
    std::memcpy(&lanes, pBlock, sizeof lanes);
    lanes -= steps;
    if constexpr (bLeftwards) {
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 1, 2, 3, 4, 5, 6, 7, 8));
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 2, 3, 4, 5, 6, 7, 8, 8));
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 4, 5, 6, 7, 8, 8, 8, 8));
    } else {
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 8, 0, 1, 2, 3, 4, 5, 6));
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 8, 8, 0, 1, 2, 3, 4, 5));
        LowerTo(lanes, __builtin_shufflevector(lanes, none, 8, 8, 8, 8, 0, 1, 2, 3));
    }
    LowerTo(lanes, MapLanes{} + next);
    lanes += steps;
    std::memcpy(pBlock, &lanes, sizeof lanes);
    next = lanes[bLeftwards ? 0 : kLanes - 1] + kStep;
}

// Words 1 to w of the row; kFar, at least every word, starts the carry.
KOVALIN_INLINE void RelaxRightwards(MapWord* pRow, std::size_t w)
{
    MapWord next = kFar;
    std::size_t x = 1;
    for (; x + kLanes <= w + 1; x += kLanes)
        RelaxBlock<false>(pRow + x, next);
    for (; x <= w; ++x) {
        pRow[x] = std::min(pRow[x], next);
        next = pRow[x] + kStep;
    }
}

KOVALIN_INLINE void RelaxLeftwards(MapWord* pRow, std::size_t w)
{
    MapWord next = kFar;
    std::size_t x = w + 1;  // the blocks end here
    for (; x >= 1 + kLanes; x -= kLanes)
        RelaxBlock<true>(pRow + x - kLanes, next);
    for (; x-- > 1;) {
        pRow[x] = std::min(pRow[x], next);
        next = pRow[x] + kStep;
    }
}

// The minimums of eight words at a time where the processor has AVX2 (about twice as fast as
// SSE2's, which has no minimum of 32-bit words), chosen as the program is loaded. Not under the
// sanitizers, whose runtimes are not started yet when that choice runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KOVALIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define KOVALIN_SANITIZED 1
#endif
#endif
#if defined(__x86_64__) && !defined(KOVALIN_SANITIZED)
#define KOVALIN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOVALIN_AVX2_CLONES
#endif

// The opaque bits (CBledFrame) of the w words of a final row of the map: an opaque pixel is at no
// distance from itself. Eight words to a byte, the set lanes' weights gathered in three shifts.
KOVALIN_INLINE void PutOpaqueBits(const MapWord* pRow, std::size_t w, BYTE* pBits)
{
    const MapLanes weights = {1, 2, 4, 8, 16, 32, 64, 128};
    std::size_t x = 0;
    for (; x + kLanes <= w; x += kLanes) {
        MapLanes lanes;
        std::memcpy(&lanes, pRow + x, sizeof lanes);
        lanes = (lanes < kStep) & weights;
        lanes |= __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7, 0, 1, 2, 3);
        lanes |= __builtin_shufflevector(lanes, lanes, 2, 3, 0, 1, 2, 3, 0, 1);
        lanes |= __builtin_shufflevector(lanes, lanes, 1, 0, 1, 0, 1, 0, 1, 0);
        pBits[x / kLanes] = static_cast<BYTE>(lanes[0]);
    }
    if (x < w) {
        unsigned bits = 0;
        for (std::size_t b = 0; x + b < w; ++b)
            bits |= unsigned{pRow[x + b] < kStep} << b;
        pBits[x / kLanes] = static_cast<BYTE>(bits);
    }
}

// bled: the frame's pixels, each transparent one replaced by its nearest opaque one's, and its
// opaque bits, zero as allocated. pMap: MapWords(w, h) words of scratch. False, and both left
// alone, when that changes nothing: the frame has no opaque pixel or no transparent one.
KOVALIN_AVX2_CLONES bool BleedFrame(std::size_t w, std::size_t h, const bool (&bOpaque)[kPaletteSize], const BYTE* pIn, BYTE* pOut,
                BYTE* pOpaque, MapWord* pMap)
{
    const std::size_t stride = w + 2;
    MapWord start[kPaletteSize];  // an opaque index's word, or far
    for (int i = 0; i < kPaletteSize; ++i)
        start[i] = bOpaque[i] ? MapWord{i} : kFar;
    std::size_t nTop = h, nBottom = 0;  // the band, rows [nTop, nBottom)
    bool bAnyTransparent = false;
    for (std::size_t y = 0; y < h; ++y) {
        MapWord* pRow = pMap + y * stride;
        const BYTE* pPixels = pIn + y * w;
        pRow[0] = pRow[w + 1] = kFar;
        for (std::size_t x = 1; x <= w; ++x)
            pRow[x] = start[pPixels[x - 1]];
        // Far words have bits that no index's has.
        MapWord all = kFar, any = 0;
        for (std::size_t x = 1; x <= w; ++x) {
            all &= pRow[x];
            any |= pRow[x];
        }
        bAnyTransparent |= any >= kStep;
        if (all != kFar) {
            nTop = std::min(nTop, y);
            nBottom = y + 1;
        }
    }
    if (nTop == h || !bAnyTransparent)
        return false;
    for (std::size_t y = nTop; y < nBottom; ++y) {
        MapWord* pRow = pMap + y * stride;
        if (y > nTop)
            RelaxFromRow(pRow, pRow - stride, w);
        RelaxRightwards(pRow, w);
    }
    // Each row is written out once it is final; the rows outside the band have no opaque pixel,
    // and their bits stay zero.
    auto writeRow = [&](std::size_t y) {
        const MapWord* pRow = pMap + y * stride;
        BYTE* pOutRow = pOut + y * w;
        for (std::size_t x = 1; x <= w; ++x)
            pOutRow[x - 1] = static_cast<BYTE>(pRow[x]);
        if (y >= nTop && y < nBottom)
            PutOpaqueBits(pRow + 1, w, pOpaque + y * CBledFrame::OpaqueRowBytes(w));
    };
    for (std::size_t y = nBottom; y-- > nTop;) {
        MapWord* pRow = pMap + y * stride;
        if (y + 1 < nBottom)
            RelaxFromRow(pRow, pRow + stride, w);
        RelaxLeftwards(pRow, w);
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
    return true;
}

// A few helpers: while the file loads they bleed most of a large grid's frames on cores the load
// leaves idle, and beside the export's eight deflating threads they still leave a core of fifteen
// free (more were measured slower, taking cores from the deflate). Each holds a map of its own.
unsigned HelperCount()
{
    constexpr unsigned kMostHelpers = 4;
    const unsigned nCores = std::thread::hardware_concurrency();
    return std::clamp(nCores > 1 ? nCores - 1 : 1, 2u, kMostHelpers);
}

}  // namespace

CFrameBleed::~CFrameBleed()
{
    m_bStop = true;
    // Wakes the helpers waiting for frames, which then see the stop.
    m_nWhole.fetch_add(1);
    m_nWhole.notify_all();
}

void CFrameBleed::OnFramesWhole(const CFlicFile& flic, LONGLONG k)
{
    if (k < 0)
        return;
    if (m_pFlic == nullptr)
        Start(flic);
    m_nWhole.store(k + 1, std::memory_order_release);
    m_nWhole.notify_all();
}

void CFrameBleed::Start(const CFlicFile& flic)
{
    m_nFrameWidth = static_cast<std::size_t>(flic.GetWidth());
    m_nFrameHeight = static_cast<std::size_t>(flic.GetHeight());
    m_nFrames = flic.GetFrameCount();
    for (int i = 0; i < kPaletteSize; ++i)
        m_bOpaque[i] = !flic.IsKeyColour(flic.GetFramePalette(0)[i]);
    // On whole huge pages, first touched by the threads that bleed into them: few page faults
    // while the load and the other helpers fault in pages too.
    m_pBled = AfxAllocZeroedBytes(static_cast<LONGLONG>(FrameBytes()) * m_nFrames);
    m_pOpaque = AfxAllocZeroedBytes(static_cast<LONGLONG>(OpaqueBytes()) * m_nFrames);
    m_pState = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(m_nFrames));
    m_pFlic = &flic;  // started, once all is allocated
    const unsigned nHelpers = m_bHelpers ? HelperCount() : 0;
    m_helpers.reserve(nHelpers);
    for (unsigned t = 0; t < nHelpers; ++t) {
        try {
            m_helpers.emplace_back([this] { Help(); });
        } catch (const std::exception&) {
            break;  // the asking threads bleed what the helpers leave
        }
    }
}

void CFrameBleed::Help()
{
    try {
        // The frames in their order, each taken by one helper, ahead of the threads asking for them.
        for (LONGLONG k = m_nNextForHelpers++; k < m_nFrames; k = m_nNextForHelpers++) {
            for (LONGLONG n = m_nWhole.load(std::memory_order_acquire); n <= k && !m_bStop;
                 n = m_nWhole.load(std::memory_order_acquire))
                m_nWhole.wait(n, std::memory_order_acquire);
            if (m_bStop)
                return;
            TryBleed(k);
        }
    } catch (const std::exception&) {
        // Out of memory: the asking threads bleed the rest, or fail.
    }
}

int CFrameBleed::TryBleed(LONGLONG k) const
{
    std::atomic<int>& state = m_pState[k];
    int now = state.load(std::memory_order_acquire);
    if (now != kNotBled || !state.compare_exchange_strong(now, kBleeding, std::memory_order_acquire))
        return now;
    bool bChanged = false;
    try {
        CBleedMap map = TakeMap();
        map.resize(MapWords(m_nFrameWidth, m_nFrameHeight));
        const auto n = static_cast<std::size_t>(k);
        bChanged = BleedFrame(m_nFrameWidth, m_nFrameHeight, m_bOpaque, m_pFlic->GetFramePixels(k),
                              m_pBled.get() + FrameBytes() * n, m_pOpaque.get() + OpaqueBytes() * n, map.data());
        GiveMap(std::move(map));
    } catch (...) {
        // Open again, to the next thread or to the failure raised again.
        state.store(kNotBled, std::memory_order_release);
        state.notify_all();
        throw;
    }
    now = bChanged ? kBled : kUnchanged;
    state.store(now, std::memory_order_release);
    state.notify_all();
    return now;
}

void CFrameBleed::BleedUnlessBegun(LONGLONG k) const
{
    TryBleed(k);
}

CBledFrame CFrameBleed::GetBled(LONGLONG k) const
{
    for (;;) {
        const int state = TryBleed(k);
        if (state == kBled) {
            const auto n = static_cast<std::size_t>(k);
            return {.pIndices = m_pBled.get() + FrameBytes() * n, .pOpaque = m_pOpaque.get() + OpaqueBytes() * n};
        }
        if (state == kUnchanged)
            return {};
        if (state == kBleeding)
            m_pState[k].wait(kBleeding, std::memory_order_acquire);
    }
}

CBleedMap CFrameBleed::TakeMap() const
{
    const std::lock_guard lock(m_mapsLock);
    if (m_spareMaps.empty())
        return {};
    CBleedMap map = std::move(m_spareMaps.back());
    m_spareMaps.pop_back();
    return map;
}

void CFrameBleed::GiveMap(CBleedMap map) const
{
    const std::lock_guard lock(m_mapsLock);
    m_spareMaps.push_back(std::move(map));
}
