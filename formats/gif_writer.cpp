#include "formats/gif_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gif_lib.h>

namespace {

// A pixel as the viewer of the GIF sees it: a colour (red | green << 8 | blue << 16), or clear.
// Palette colours have their top byte zero, so clear is none of them.
constexpr DWORD kClear = 0xFF000000;
constexpr DWORD kColourBits = 0x00FFFFFF;
constexpr int kMaxGifSide = 0xFFFF;

struct MapDeleter {
    void operator()(ColorMapObject* p) const { GifFreeMapObject(p); }
};
using ColorMapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

// Where each index of the animation stands in the GIF's colour tables, and how many entries
// they have (a power of two).
struct CGifIndices {
    BYTE remap[kPaletteSize];
    int nEntries = kPaletteSize;
};

// A colour table of the palette's entries in their places.
ColorMapPtr MakeColorMap(const DWORD* pPalette, const CGifIndices& indices)
{
    GifColorType colours[kPaletteSize] = {};
    for (int p = 0; p < kPaletteSize; ++p) {
        GifColorType& c = colours[indices.remap[p]];
        if (static_cast<int>(indices.remap[p]) < indices.nEntries) {
            c.Red = static_cast<GifByteType>(pPalette[p]);
            c.Green = static_cast<GifByteType>(pPalette[p] >> 8);
            c.Blue = static_cast<GifByteType>(pPalette[p] >> 16);
        }
    }
    return ColorMapPtr(GifMakeMapObject(indices.nEntries, colours));
}

bool SamePalette(const DWORD* pA, const DWORD* pB)
{
    for (int p = 0; p < kPaletteSize; ++p)
        if ((pA[p] & kColourBits) != (pB[p] & kColourBits))
            return false;
    return true;
}

// GIF delays count centiseconds in 16 bits. A frame shown for nTicks ticks from tick nFirstTick
// is given the centiseconds that make it start and end at its ticks' times, k x nDelayMs, rounded
// to the centisecond: the rounding error is carried on rather than added up, so 66 ms frames show
// for 70, 60, 70, 60, 70, 70 ... ms and a loop lasts what the file says within 5 ms. Browsers play
// a delay of 0 or 1 as 10, so 2 a tick is the shortest that plays as written; ticks shorter than
// 20 ms are held that long.
int GifDelay(int nDelayMs, LONGLONG nFirstTick, int nTicks)
{
    auto startCentiseconds = [nDelayMs](LONGLONG k) { return (k * nDelayMs + 5) / 10; };
    const LONGLONG nCentiseconds = startCentiseconds(nFirstTick + nTicks) - startCentiseconds(nFirstTick);
    return static_cast<int>(std::clamp<LONGLONG>(nCentiseconds, LONGLONG{2} * nTicks, 0xFFFF));
}

struct SinkOutput {
    CByteSink* pOut;
    std::exception_ptr failure;  // what the sink raised, raised again once giflib has returned
};

// giflib is C: nothing may be thrown through it.
int WriteToSink(GifFileType* gif, const GifByteType* pData, int nBytes)
{
    auto* pOutput = static_cast<SinkOutput*>(gif->UserData);
    try {
        pOutput->pOut->Write(pData, static_cast<std::size_t>(nBytes));
    } catch (...) {
        pOutput->failure = std::current_exception();
        return 0;
    }
    return nBytes;
}

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0;  // exclusive

    bool IsEmpty() const { return right <= left || bottom <= top; }
    void Add(int x, int y)
    {
        if (IsEmpty()) {
            *this = {x, y, x + 1, y + 1};
            return;
        }
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
    }
    void Add(const Rect& r)
    {
        if (r.IsEmpty())
            return;
        Add(r.left, r.top);
        Add(r.right - 1, r.bottom - 1);
    }
};

// What each index of a frame looks like.
void FrameColours(const CAnimation& anim, const CAnimationFrame& frame, DWORD* pLut)
{
    for (int p = 0; p < kPaletteSize; ++p)
        pLut[p] = p == anim.nTransparentIndex ? kClear : frame.pPalette[p] & kColourBits;
}

// The transparent index of an opaque frame: an index no pixel that changes uses, so that the
// pixels that do not change may take it; of those, the one most unchanged pixels have already,
// so that they keep their runs either way. -1 when every index is needed.
int FreeIndexForUnchanged(const unsigned (&changed)[kPaletteSize], const unsigned (&unchanged)[kPaletteSize],
                          int nEntries)
{
    int best = -1;
    for (int p = 0; p < nEntries; ++p)
        if (changed[p] == 0 && (best < 0 || unchanged[p] > unchanged[best]))
            best = p;
    return best;
}

// Writes the frames, tracking what a decoder's canvas shows after each. Returns false on the
// first failing giflib call.
class CGifFrameWriter {
public:
    CGifFrameWriter(const CAnimation& anim, GifFileType* gif, const CGifIndices& indices)
        : m_anim(anim), m_gif(gif), m_indices(indices),
          m_canvas(static_cast<std::size_t>(anim.nWidth) * anim.nHeight, kClear)
    {
    }

    // Writes frame k, shown for nTicks of the animation's delays, before frame nNext.
    bool WriteFrame(std::size_t k, std::size_t nNext, int nTicks, const ColorMapObject* pLocalMap)
    {
        const CAnimationFrame& frame = m_anim.frames[k];
        const CAnimationFrame& next = m_anim.frames[nNext];
        DWORD target[kPaletteSize];
        DWORD following[kPaletteSize];
        FrameColours(m_anim, frame, target);
        FrameColours(m_anim, next, following);
        const int W = m_anim.nWidth;
        const int H = m_anim.nHeight;
        const bool bClears = m_anim.nTransparentIndex >= 0;
        // The canvas shows the previous frame as it is when that one was not disposed; where its
        // colours are this frame's, a pixel whose index is the same has not changed, and rows
        // are compared a word at a time.
        const BYTE* pPrevious =
            m_pPrevious != nullptr && !m_bDisposed && SameColours(target, m_previousColours) ? m_pPrevious : nullptr;

        // The first frame covers the screen; each later one the pixels that differ from the canvas.
        // Pixels that turn clear in the next frame (or, after the last, in the first, for decoders
        // that do not clear the screen when the loop starts over) cannot be cleared by drawing, as
        // the transparent index draws nothing: this frame then covers them too and is disposed
        // to the background, which decoders show clear.
        Rect rect = m_pPrevious == nullptr ? Rect{0, 0, W, H} : Rect{};
        Rect vanishing;
        for (int y = 0; y < H; ++y) {
            const std::size_t nRow = static_cast<std::size_t>(y) * W;
            const BYTE* pRow = frame.pPixels + nRow;
            const DWORD* pCanvas = m_canvas.data() + nRow;
            if (pPrevious != nullptr)
                AddChangedWords(pRow, pPrevious + nRow, pCanvas, target, W, y, rect);
            else
                for (int x = 0; x < W; ++x)
                    if (target[pRow[x]] != pCanvas[x])
                        rect.Add(x, y);
            if (!bClears)
                continue;
            const BYTE* pNextRow = next.pPixels + nRow;
            for (int x = 0; x < W; ++x)
                if (target[pRow[x]] != kClear && following[pNextRow[x]] == kClear)
                    vanishing.Add(x, y);
        }
        const bool bDispose = !vanishing.IsEmpty();
        rect.Add(vanishing);
        if (rect.IsEmpty())
            rect = {0, 0, 1, 1};  // a frame with nothing new still shows for its delay

        // Pixels the canvas already shows need not be drawn: they may take the transparent
        // index, the animation's own or, in an opaque one, an index no changed pixel uses.
        int nSkip = m_anim.nTransparentIndex;
        if (!bClears)
            nSkip = ChooseSkipIndex(frame, target, rect);

        GraphicsControlBlock gcb{};
        gcb.DisposalMode = bDispose ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = GifDelay(m_anim.nDelayMs, static_cast<LONGLONG>(k), nTicks);
        gcb.TransparentColor = nSkip >= 0 ? nSkip : NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&gcb, extension);
        if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension) == GIF_ERROR)
            return false;
        // giflib 5.2 keeps a copy of the last local table and drops it without freeing when an
        // image comes with none; free it first.
        if (pLocalMap == nullptr && m_gif->Image.ColorMap != nullptr) {
            GifFreeMapObject(m_gif->Image.ColorMap);
            m_gif->Image.ColorMap = nullptr;
        }
        if (EGifPutImageDesc(m_gif, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, false,
                             pLocalMap) == GIF_ERROR)
            return false;

        // A pixel the canvas already shows need not be drawn (see KeepOrSkipUnchanged).
        const auto nRectWidth = static_cast<std::size_t>(rect.right - rect.left);
        const std::size_t nRectPixels = nRectWidth * static_cast<std::size_t>(rect.bottom - rect.top);
        m_pixels.resize(nRectPixels);
        m_unchanged.resize(nRectPixels);
        BYTE* pOut = m_pixels.data();
        BYTE* pUnchanged = m_unchanged.data();
        for (int y = rect.top; y < rect.bottom; ++y) {
            const BYTE* pRow = frame.pPixels + static_cast<std::size_t>(y) * W;
            DWORD* pCanvas = m_canvas.data() + static_cast<std::size_t>(y) * W;
            for (int x = rect.left; x < rect.right; ++x) {
                const DWORD colour = target[pRow[x]];
                *pOut++ = m_indices.remap[pRow[x]];
                *pUnchanged++ = colour == pCanvas[x] ? 1 : 0;
                pCanvas[x] = bDispose ? kClear : colour;
            }
        }
        if (nSkip >= 0)
            KeepOrSkipUnchanged(m_pixels.data(), m_unchanged.data(), nRectPixels, static_cast<BYTE>(nSkip));
        for (std::size_t i = 0; i < nRectPixels; i += nRectWidth)
            if (EGifPutLine(m_gif, m_pixels.data() + i, static_cast<int>(nRectWidth)) == GIF_ERROR)
                return false;
        m_bDisposed = bDispose;
        m_pPrevious = frame.pPixels;
        std::copy(std::begin(target), std::end(target), m_previousColours);
        return true;
    }

private:
    static bool SameColours(const DWORD (&a)[kPaletteSize], const DWORD (&b)[kPaletteSize])
    {
        return std::equal(std::begin(a), std::end(a), std::begin(b));
    }

    // Adds to rect the pixels of row y that differ from the canvas, which shows pPrevious's row
    // in the same colours: words of eight equal indices are passed over whole.
    static void AddChangedWords(const BYTE* pRow, const BYTE* pPrevious, const DWORD* pCanvas,
                                const DWORD (&target)[kPaletteSize], int W, int y, Rect& rect)
    {
        int x = 0;
        for (; x + 8 <= W; x += 8) {
            std::uint64_t a;
            std::uint64_t b;
            std::memcpy(&a, pRow + x, 8);
            std::memcpy(&b, pPrevious + x, 8);
            if (a == b)
                continue;
            for (int i = x; i < x + 8; ++i)
                if (target[pRow[i]] != pCanvas[i])
                    rect.Add(i, y);
        }
        for (; x < W; ++x)
            if (target[pRow[x]] != pCanvas[x])
                rect.Add(x, y);
    }

    // The pixels the canvas already shows, in runs of one index in the order they are coded,
    // take the transparent index, which makes long runs of it, or keep their own where that
    // lengthens a run of drawn pixels: a run that follows a pixel written with its index, or
    // that ends at a changed pixel of its index (a sprite's background that it uncovers, beside
    // background that stays). Measured on a 640 x 480 sprite walking over a plain background,
    // 7% smaller than making every such pixel transparent, and no larger than gifsicle -O3 makes
    // the file; keeping its own index wherever that continues the LZW string was larger.
    static void KeepOrSkipUnchanged(BYTE* pPixels, const BYTE* pUnchanged, std::size_t n, BYTE skip)
    {
        int nWritten = -1;  // the index the pixel before was written with
        for (std::size_t i = 0; i < n;) {
            const BYTE index = pPixels[i];
            if (pUnchanged[i] == 0) {
                nWritten = index;
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end < n && pUnchanged[end] != 0 && pPixels[end] == index)
                ++end;
            const bool bKeep = nWritten == index || (end < n && pPixels[end] == index);
            if (!bKeep)
                std::fill(pPixels + i, pPixels + end, skip);
            nWritten = bKeep ? index : skip;
            i = end;
        }
    }

    int ChooseSkipIndex(const CAnimationFrame& frame, const DWORD (&target)[kPaletteSize], const Rect& rect) const
    {
        unsigned changed[kPaletteSize] = {};
        unsigned unchanged[kPaletteSize] = {};
        const int W = m_anim.nWidth;
        for (int y = rect.top; y < rect.bottom; ++y) {
            const BYTE* pRow = frame.pPixels + static_cast<std::size_t>(y) * W;
            const DWORD* pCanvas = m_canvas.data() + static_cast<std::size_t>(y) * W;
            for (int x = rect.left; x < rect.right; ++x)
                ++(target[pRow[x]] == pCanvas[x] ? unchanged : changed)[m_indices.remap[pRow[x]]];
        }
        return FreeIndexForUnchanged(changed, unchanged, m_indices.nEntries);
    }

    const CAnimation& m_anim;
    GifFileType* m_gif;
    const CGifIndices& m_indices;
    std::vector<DWORD> m_canvas;  // what a decoder shows once the last frame written is disposed
    // The image's pixels as written, and which of them the canvas shows already.
    std::vector<BYTE> m_pixels;
    std::vector<BYTE> m_unchanged;
    const BYTE* m_pPrevious = nullptr;  // the pixels of the frame written last
    DWORD m_previousColours[kPaletteSize] = {};
    bool m_bDisposed = false;
};

// An animation with a transparent index keeps its indices and all 256 entries. An opaque one's
// indices are numbered anew in the order of the palette, the ones no frame uses left out, in
// tables of a power of two entries with at least one to spare, which unchanged pixels can take:
// fewer entries, shorter LZW codes.
CGifIndices GifIndices(const CAnimation& anim)
{
    CGifIndices indices;
    for (int p = 0; p < kPaletteSize; ++p)
        indices.remap[p] = static_cast<BYTE>(p);
    if (anim.nTransparentIndex >= 0)
        return indices;
    bool used[kPaletteSize] = {};
    const std::size_t nPixels = static_cast<std::size_t>(anim.nWidth) * static_cast<std::size_t>(anim.nHeight);
    // A frame's pixels that are the frame before's, eight at a time, were counted with it.
    const BYTE* pBefore = nullptr;
    for (const CAnimationFrame& frame : anim.frames) {
        const BYTE* p = frame.pPixels;
        std::size_t i = 0;
        if (pBefore != nullptr)
            for (; i + 8 <= nPixels; i += 8) {
                std::uint64_t a;
                std::uint64_t b;
                std::memcpy(&a, p + i, 8);
                std::memcpy(&b, pBefore + i, 8);
                if (a != b)
                    for (std::size_t j = i; j < i + 8; ++j)
                        used[p[j]] = true;
            }
        for (; i < nPixels; ++i)
            used[p[i]] = true;
        pBefore = p;
    }
    int nUsed = 0;
    for (int p = 0; p < kPaletteSize; ++p)
        if (used[p])
            indices.remap[p] = static_cast<BYTE>(nUsed++);
    // Unused indices go past the used ones, where no pixel takes them.
    for (int p = 0, nNext = nUsed; p < kPaletteSize; ++p)
        if (!used[p])
            indices.remap[p] = static_cast<BYTE>(nNext++);
    // GIF's tables hold 2 to 256 entries.
    indices.nEntries = std::clamp(static_cast<int>(std::bit_ceil(static_cast<unsigned>(nUsed) + 1)), 2, kPaletteSize);
    return indices;
}

bool WriteLoopForever(GifFileType* gif)
{
    static const char kNetscape[] = "NETSCAPE2.0";
    // Sub-block 1 of the Netscape extension: the loop count, 0 for ever.
    static const GifByteType kLoop[] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, static_cast<int>(std::strlen(kNetscape)), kNetscape) != GIF_ERROR &&
           EGifPutExtensionBlock(gif, sizeof kLoop, kLoop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
}

bool WriteGif(const CAnimation& anim, GifFileType* gif)
{
    const DWORD* pGlobal = anim.frames[0].pPalette;
    const CGifIndices indices = GifIndices(anim);
    const ColorMapPtr globalMap = MakeColorMap(pGlobal, indices);
    if (!globalMap) {
        gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
        return false;
    }
    EGifSetGifVersion(gif, true);
    const int nBackground = anim.nTransparentIndex >= 0 ? anim.nTransparentIndex : 0;
    if (EGifPutScreenDesc(gif, anim.nWidth, anim.nHeight, 8, nBackground, globalMap.get()) == GIF_ERROR)
        return false;
    if (!WriteLoopForever(gif))
        return false;
    // A frame that shows the same as the one before is not written again: the one before shows
    // for longer.
    const std::size_t nPixels = static_cast<std::size_t>(anim.nWidth) * static_cast<std::size_t>(anim.nHeight);
    // A tick's centiseconds differ from the first's by one at most.
    const int nMaxTicks = 0xFFFF / (GifDelay(anim.nDelayMs, 0, 1) + 1);
    std::vector<std::pair<std::size_t, int>> shown;  // frame, ticks
    for (std::size_t k = 0; k < anim.frames.size(); ++k) {
        const CAnimationFrame& frame = anim.frames[k];
        if (!shown.empty() && shown.back().second < nMaxTicks) {
            const CAnimationFrame& before = anim.frames[shown.back().first];
            if (std::memcmp(frame.pPixels, before.pPixels, nPixels) == 0 && SamePalette(frame.pPalette, before.pPalette)) {
                ++shown.back().second;
                continue;
            }
        }
        shown.emplace_back(k, 1);
    }
    CGifFrameWriter writer(anim, gif, indices);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::size_t k = shown[i].first;
        ColorMapPtr localMap;
        if (!SamePalette(anim.frames[k].pPalette, pGlobal)) {
            localMap = MakeColorMap(anim.frames[k].pPalette, indices);
            if (!localMap) {
                gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
                return false;
            }
        }
        if (!writer.WriteFrame(k, shown[(i + 1) % shown.size()].first, shown[i].second, localMap.get()))
            return false;
    }
    return true;
}

[[noreturn]] void GifFailure(int nError, const SinkOutput& output)
{
    if (output.failure)
        std::rethrow_exception(output.failure);
    if (nError == E_GIF_ERR_NOT_ENOUGH_MEM)
        output.pOut->Fail("out of memory");
    const char* pszText = GifErrorString(nError);
    output.pOut->Fail(std::string("giflib: ") + (pszText != nullptr ? pszText : "unknown error"));
}

}  // namespace

void WriteGif(const CAnimation& anim, CByteSink& out)
{
    if (anim.frames.empty())
        out.Fail("the animation has no frames");
    if (anim.nWidth <= 0 || anim.nHeight <= 0 || anim.nWidth > kMaxGifSide || anim.nHeight > kMaxGifSide)
        out.Fail("a GIF holds 1 to 65535 pixels a side, not " + std::to_string(anim.nWidth) + " x " +
                 std::to_string(anim.nHeight));

    SinkOutput output{&out, nullptr};
    int nError = 0;
    GifFileType* gif = EGifOpen(&output, WriteToSink, &nError);
    if (gif == nullptr)
        GifFailure(nError, output);
    bool bWritten = false;
    try {
        bWritten = WriteGif(anim, gif);
    } catch (...) {
        EGifCloseFile(gif, &nError);
        throw;
    }
    if (!bWritten)
        nError = gif->Error;
    // Closing writes the trailer, and frees the handle whatever happened.
    int nCloseError = 0;
    const bool bClosed = EGifCloseFile(gif, &nCloseError) != GIF_ERROR;
    if (bWritten && !bClosed) {
        bWritten = false;
        nError = nCloseError;
    }
    if (!bWritten)
        GifFailure(nError, output);
}
