#include "formats/frame_bleed.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// A map word holds a distance and the index it was measured from, distance << 8 | index, so that
// one minimum picks the nearer pixel and its index. The rows from the first with an opaque pixel
// to the last (the band) are mapped by the two raster passes of the chamfer distance, exact for
// this distance, each row relaxed through the three neighbours in the row before it, then along
// itself. A shortest way from a row outside the band to an opaque pixel steps first into the next
// row towards the band, so those rows take their words from that row's three neighbours alone,
// outwards from the band. Each row of the map has a border of far words, so that every pixel has
// its neighbours.
//
// Words are 16 bits where every pixel is nearer than kFar's distance, as in most sprites' frames:
// half the memory of 32-bit words, so that a 512 x 512 frame's map stays in a core's cache, and
// twice the words a step. A word never exceeds kFar, which stands for that distance or more (a
// minimum of words and steps that is kFar or more comes out as kFar), so every word below kFar is
// exact; a frame with a word of kFar in the end is mapped again with 32-bit words, whose kFar no
// frame's distance reaches.
using NarrowWord = std::uint16_t;
using WideWord = std::uint32_t;
template <typename Word>
constexpr Word kStep = 1 << 8;  // one pixel further
// No opaque pixel nearer: 239 steps, or 65535. Room is left above it for a block's steps (RelaxBlock).
template <typename Word>
constexpr Word kFar = std::is_same_v<Word, NarrowWord> ? Word{0xEF00} : Word{0xFFFF} << 8;

std::size_t MapWords(std::size_t w, std::size_t h)
{
    return (w + 2) * h;
}

// Inlined into each processor's copy of BleedFrame, so that the lanes are its registers.
#define KOVALIN_INLINE [[gnu::always_inline]] inline

// Row pRow of the map through the three neighbours of each pixel in the row pFrom.
template <typename Word>
KOVALIN_INLINE void RelaxFromRow(Word* __restrict pRow, const Word* __restrict pFrom, std::size_t w)
{
    for (std::size_t x = 1; x <= w; ++x)
        pRow[x] = std::min(pRow[x], static_cast<Word>(std::min(std::min(pFrom[x - 1], pFrom[x]), pFrom[x + 1]) + kStep<Word>));
}

// The lanes of a block, and of eight words. (GCC takes a vector size only on a named type.)
template <typename Word>
struct CWordVectors;
template <>
struct CWordVectors<NarrowWord> {
    using Block = NarrowWord __attribute__((vector_size(32)));
    using Eight = NarrowWord __attribute__((vector_size(16)));
};
template <>
struct CWordVectors<WideWord> {
    using Block = WideWord __attribute__((vector_size(32)));
    using Eight = WideWord __attribute__((vector_size(32)));
};
template <typename Word>
using MapLanes = typename CWordVectors<Word>::Block;
template <typename Word>
constexpr std::size_t kLanes = 32 / sizeof(Word);

// Each word of a row through the one before it, left to right: word[x] = min over j <= x of
// word[j] + (x - j) steps. In a block of n lanes that is the running minimum of word[j] +
// (n - 1 - j) steps, less (n - 1 - x) steps; right to left the same mirrored. A block's running
// minimum takes a shift for each power of two below n, then the block before it lowers it. The
// same minimums as word by word, so the same words.
template <typename Lanes>
KOVALIN_INLINE void LowerTo(Lanes& a, const Lanes& b)
{
    a = b < a ? b : a;
}

// Each lane lowered to the lane s lanes before it (after it, leftwards), if there is one. No
// vector is passed by value: the ABI of that differs between the processors' copies.
template <bool bLeftwards, std::size_t s, typename Lanes, std::size_t... i>
KOVALIN_INLINE void LowerToShifted(Lanes& lanes, const Lanes& none, std::index_sequence<i...>)
{
    constexpr std::size_t n = sizeof...(i);
    LowerTo(lanes, __builtin_shufflevector(lanes, none, (bLeftwards ? (i + s < n ? i + s : n) : (i >= s ? i - s : n))...));
}

// The running minimum of the lanes, rightwards or leftwards: shifts of 1, 2, 4, ... lanes.
template <bool bLeftwards, typename Word, std::size_t... i>
KOVALIN_INLINE void RunningMinimum(MapLanes<Word>& lanes, std::index_sequence<i...>)
{
    const MapLanes<Word> none = MapLanes<Word>{} + std::numeric_limits<Word>::max();  // lowers nothing
    (LowerToShifted<bLeftwards, std::size_t{1} << i>(lanes, none, std::make_index_sequence<kLanes<Word>>()), ...);
}

// The steps each lane of a block is given: n - 1 - j rightwards, j leftwards.
template <bool bLeftwards, typename Word>
constexpr auto kBlockSteps = [] {
    constexpr std::size_t n = kLanes<Word>;
    std::array<Word, n> steps{};
    for (std::size_t j = 0; j < n; ++j)
        steps[j] = static_cast<Word>((bLeftwards ? j : n - 1 - j) * kStep<Word>);
    return steps;
}();

// The block of lanes at pBlock, next the word before it (after it, leftwards) plus a step; next
// becomes the block's last word (first) plus a step. Words of kFar or less stay below the type's
// limit with a block's steps on them.
template <bool bLeftwards, typename Word>
KOVALIN_INLINE void RelaxBlock(Word* pBlock, Word& next)
{
    constexpr std::size_t n = kLanes<Word>;
    static_assert(kFar<Word> + n * std::size_t{kStep<Word>} <= std::numeric_limits<Word>::max());
    MapLanes<Word> steps, lanes;
    std::memcpy(&steps, kBlockSteps<bLeftwards, Word>.data(), sizeof steps);
    std::memcpy(&lanes, pBlock, sizeof lanes);
    lanes += steps;
    RunningMinimum<bLeftwards, Word>(lanes, std::make_index_sequence<std::bit_width(n) - 1>());
    LowerTo(lanes, MapLanes<Word>{} + static_cast<Word>(next + (n - 1) * kStep<Word>));
    lanes -= steps;
    std::memcpy(pBlock, &lanes, sizeof lanes);
    next = static_cast<Word>(lanes[bLeftwards ? 0 : n - 1] + kStep<Word>);
}

// Words 1 to w of the row; kFar, at least every word, starts the carry.
template <typename Word>
KOVALIN_INLINE void RelaxRightwards(Word* pRow, std::size_t w)
{
    constexpr std::size_t n = kLanes<Word>;
    Word next = kFar<Word>;
    std::size_t x = 1;
    for (; x + n <= w + 1; x += n)
        RelaxBlock<false>(pRow + x, next);
    for (; x <= w; ++x) {
        pRow[x] = std::min(pRow[x], next);
        next = static_cast<Word>(pRow[x] + kStep<Word>);
    }
}

template <typename Word>
KOVALIN_INLINE void RelaxLeftwards(Word* pRow, std::size_t w)
{
    constexpr std::size_t n = kLanes<Word>;
    Word next = kFar<Word>;
    std::size_t x = w + 1;  // the blocks end here
    for (; x >= 1 + n; x -= n)
        RelaxBlock<true>(pRow + x - n, next);
    for (; x-- > 1;) {
        pRow[x] = std::min(pRow[x], next);
        next = static_cast<Word>(pRow[x] + kStep<Word>);
    }
}

// The minimums of many words at a time where the processor has AVX2 (SSE2 has no minimum of
// unsigned 16-bit or 32-bit words), chosen as the program is loaded. Not under the sanitizers,
// whose runtimes are not started yet when that choice runs.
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
template <typename Word>
KOVALIN_INLINE void PutOpaqueBits(const Word* pRow, std::size_t w, BYTE* pBits)
{
    using Eight = typename CWordVectors<Word>::Eight;
    const Eight weights = {1, 2, 4, 8, 16, 32, 64, 128};
    std::size_t x = 0;
    for (; x + 8 <= w; x += 8) {
        Eight lanes;
        std::memcpy(&lanes, pRow + x, sizeof lanes);
        lanes = reinterpret_cast<Eight>(lanes < kStep<Word>) & weights;
        lanes |= __builtin_shufflevector(lanes, lanes, 4, 5, 6, 7, 0, 1, 2, 3);
        lanes |= __builtin_shufflevector(lanes, lanes, 2, 3, 0, 1, 2, 3, 0, 1);
        lanes |= __builtin_shufflevector(lanes, lanes, 1, 0, 1, 0, 1, 0, 1, 0);
        pBits[x / 8] = static_cast<BYTE>(lanes[0]);
    }
    if (x < w) {
        unsigned bits = 0;
        for (std::size_t b = 0; x + b < w; ++b)
            bits |= unsigned{pRow[x + b] < kStep<Word>} << b;
        pBits[x / 8] = static_cast<BYTE>(bits);
    }
}

enum class CBleedResult { unchanged, bled, tooFar };

// bled: the frame's pixels, each transparent one replaced by its nearest opaque one's, and its
// opaque bits, zero as allocated. pMap: MapWords(w, h) words of scratch. Unchanged, and both left
// alone, when bleeding changes nothing: the frame has no opaque pixel or no transparent one. Too
// far, with 16-bit words, when some pixel is kFar or further from every opaque one; pOut and
// pOpaque are then to be written again.
template <typename Word>
KOVALIN_INLINE CBleedResult BleedFrameIn(std::size_t w, std::size_t h, const bool (&bOpaque)[kPaletteSize], const BYTE* pIn,
                                          BYTE* pOut, BYTE* pOpaque, Word* pMap)
{
    constexpr Word far = kFar<Word>;
    const std::size_t stride = w + 2;
    Word start[kPaletteSize];  // an opaque index's word, or far
    int nTransparent = 0;
    BYTE onlyTransparent = 0;
    for (int i = 0; i < kPaletteSize; ++i) {
        start[i] = bOpaque[i] ? static_cast<Word>(i) : far;
        if (!bOpaque[i]) {
            ++nTransparent;
            onlyTransparent = static_cast<BYTE>(i);
        }
    }
    std::size_t nTop = h, nBottom = 0;  // the band, rows [nTop, nBottom)
    bool bAnyTransparent = false;
    for (std::size_t y = 0; y < h; ++y) {
        Word* pRow = pMap + y * stride;
        const BYTE* pPixels = pIn + y * w;
        pRow[0] = pRow[w + 1] = far;
        // One transparent index, as in nearly every file: a comparison, many pixels at a time,
        // instead of a lookup for each.
        if (nTransparent == 1)
            for (std::size_t x = 1; x <= w; ++x)
                pRow[x] = pPixels[x - 1] == onlyTransparent ? far : Word{pPixels[x - 1]};
        else
            for (std::size_t x = 1; x <= w; ++x)
                pRow[x] = start[pPixels[x - 1]];
        // Far words have bits that no index's has.
        Word all = far, any = 0;
        for (std::size_t x = 1; x <= w; ++x) {
            all &= pRow[x];
            any |= pRow[x];
        }
        bAnyTransparent |= any >= kStep<Word>;
        if (all != far) {
            nTop = std::min(nTop, y);
            nBottom = y + 1;
        }
    }
    if (nTop == h || !bAnyTransparent)
        return CBleedResult::unchanged;
    // Rows that far above or below the band are too far whatever their columns.
    if (std::max(nTop, h - nBottom) >= far / kStep<Word>)
        return CBleedResult::tooFar;
    for (std::size_t y = nTop; y < nBottom; ++y) {
        Word* pRow = pMap + y * stride;
        if (y > nTop)
            RelaxFromRow(pRow, pRow - stride, w);
        RelaxRightwards(pRow, w);
    }
    // Each row is written out once it is final; the rows outside the band have no opaque pixel,
    // and their bits stay zero.
    Word highest = 0;
    auto writeRow = [&](std::size_t y) {
        const Word* pRow = pMap + y * stride;
        BYTE* pOutRow = pOut + y * w;
        for (std::size_t x = 1; x <= w; ++x) {
            pOutRow[x - 1] = static_cast<BYTE>(pRow[x]);
            if constexpr (std::is_same_v<Word, NarrowWord>)
                highest = std::max(highest, pRow[x]);
        }
        if (y >= nTop && y < nBottom)
            PutOpaqueBits(pRow + 1, w, pOpaque + y * CBledFrame::OpaqueRowBytes(w));
    };
    for (std::size_t y = nBottom; y-- > nTop;) {
        Word* pRow = pMap + y * stride;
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
    return highest >= far ? CBleedResult::tooFar : CBleedResult::bled;
}

KOVALIN_AVX2_CLONES CBleedResult BleedFrame(std::size_t w, std::size_t h, const bool (&bOpaque)[kPaletteSize], const BYTE* pIn,
                                            BYTE* pOut, BYTE* pOpaque, NarrowWord* pMap)
{
    return BleedFrameIn(w, h, bOpaque, pIn, pOut, pOpaque, pMap);
}

KOVALIN_AVX2_CLONES CBleedResult BleedFrame(std::size_t w, std::size_t h, const bool (&bOpaque)[kPaletteSize], const BYTE* pIn,
                                            BYTE* pOut, BYTE* pOpaque, WideWord* pMap)
{
    return BleedFrameIn(w, h, bOpaque, pIn, pOut, pOpaque, pMap);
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
    CBleedResult result = CBleedResult::unchanged;
    try {
        CBleedScratch scratch = TakeScratch();
        const std::size_t nWords = MapWords(m_nFrameWidth, m_nFrameHeight);
        const auto n = static_cast<std::size_t>(k);
        const BYTE* pIn = m_pFlic->GetFramePixels(k);
        BYTE* pOut = m_pBled.get() + FrameBytes() * n;
        BYTE* pOpaque = m_pOpaque.get() + OpaqueBytes() * n;
        result = CBleedResult::tooFar;
        if (!m_bWideMaps.load(std::memory_order_relaxed)) {
            scratch.narrow.resize(nWords);
            result = BleedFrame(m_nFrameWidth, m_nFrameHeight, m_bOpaque, pIn, pOut, pOpaque, scratch.narrow.data());
        }
        if (result == CBleedResult::tooFar) {
            // The grid's other frames are likely as far: they go straight to wide words.
            m_bWideMaps.store(true, std::memory_order_relaxed);
            scratch.wide.resize(nWords);
            result = BleedFrame(m_nFrameWidth, m_nFrameHeight, m_bOpaque, pIn, pOut, pOpaque, scratch.wide.data());
        }
        GiveScratch(std::move(scratch));
    } catch (...) {
        // Open again, to the next thread or to the failure raised again.
        state.store(kNotBled, std::memory_order_release);
        state.notify_all();
        throw;
    }
    now = result == CBleedResult::bled ? kBled : kUnchanged;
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

CBleedScratch CFrameBleed::TakeScratch() const
{
    const std::lock_guard lock(m_scratchLock);
    if (m_spareScratch.empty())
        return {};
    CBleedScratch scratch = std::move(m_spareScratch.back());
    m_spareScratch.pop_back();
    return scratch;
}

void CFrameBleed::GiveScratch(CBleedScratch scratch) const
{
    const std::lock_guard lock(m_scratchLock);
    m_spareScratch.push_back(std::move(scratch));
}
