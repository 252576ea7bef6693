#include "formats/gif_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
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

ColorMapPtr MakeColorMap(const DWORD* pPalette)
{
    GifColorType colours[kPaletteSize];
    for (int p = 0; p < kPaletteSize; ++p) {
        colours[p].Red = static_cast<GifByteType>(pPalette[p]);
        colours[p].Green = static_cast<GifByteType>(pPalette[p] >> 8);
        colours[p].Blue = static_cast<GifByteType>(pPalette[p] >> 16);
    }
    return ColorMapPtr(GifMakeMapObject(kPaletteSize, colours));
}

bool SamePalette(const DWORD* pA, const DWORD* pB)
{
    for (int p = 0; p < kPaletteSize; ++p)
        if ((pA[p] & kColourBits) != (pB[p] & kColourBits))
            return false;
    return true;
}

// GIF delays count centiseconds in 16 bits. Each frame's is chosen so that the frame starts at
// its time k x nDelayMs rounded to the centisecond, the rounding error carried on rather than
// added up: 66 ms frames show for 70, 60, 70, 60, 70, 70 ... cs, and a loop lasts what the file
// says within 5 ms. Browsers play a delay of 0 or 1 as 10, so 2 is the shortest that plays as
// written; frames shorter than 20 ms are held that long.
int GifDelay(int nDelayMs, LONGLONG nFrame)
{
    auto startCentiseconds = [nDelayMs](LONGLONG k) { return (k * nDelayMs + 5) / 10; };
    const LONGLONG nCentiseconds = startCentiseconds(nFrame + 1) - startCentiseconds(nFrame);
    return static_cast<int>(std::clamp<LONGLONG>(nCentiseconds, 2, 0xFFFF));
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

// Writes the frames, tracking what a decoder's canvas shows after each. Returns false on the
// first failing giflib call.
class CGifFrameWriter {
public:
    CGifFrameWriter(const CAnimation& anim, GifFileType* gif)
        : m_anim(anim), m_gif(gif), m_canvas(static_cast<std::size_t>(anim.nWidth) * anim.nHeight, kClear),
          m_line(static_cast<std::size_t>(anim.nWidth))
    {
    }

    bool WriteFrame(std::size_t k, const ColorMapObject* pLocalMap)
    {
        const CAnimationFrame& frame = m_anim.frames[k];
        const CAnimationFrame& next = m_anim.frames[(k + 1) % m_anim.frames.size()];
        DWORD target[kPaletteSize];
        DWORD following[kPaletteSize];
        FrameColours(m_anim, frame, target);
        FrameColours(m_anim, next, following);
        const int W = m_anim.nWidth;
        const int H = m_anim.nHeight;

        // The first frame covers the screen; each later one the pixels that differ from the canvas.
        // Pixels that turn clear in the next frame (or, after the last, in the first, for decoders
        // that do not clear the screen when the loop starts over) cannot be cleared by drawing, as
        // the transparent index draws nothing: this frame then covers them too and is disposed
        // to the background, which decoders show clear.
        Rect rect = k == 0 ? Rect{0, 0, W, H} : Rect{};
        Rect vanishing;
        for (int y = 0; y < H; ++y) {
            const BYTE* pRow = frame.pPixels + static_cast<std::size_t>(y) * W;
            const BYTE* pNextRow = next.pPixels + static_cast<std::size_t>(y) * W;
            const DWORD* pCanvas = m_canvas.data() + static_cast<std::size_t>(y) * W;
            for (int x = 0; x < W; ++x) {
                const DWORD colour = target[pRow[x]];
                if (colour != pCanvas[x])
                    rect.Add(x, y);
                if (colour != kClear && following[pNextRow[x]] == kClear)
                    vanishing.Add(x, y);
            }
        }
        const bool bDispose = !vanishing.IsEmpty();
        rect.Add(vanishing);
        if (rect.IsEmpty())
            rect = {0, 0, 1, 1};  // a frame with nothing new still shows for its delay

        GraphicsControlBlock gcb{};
        gcb.DisposalMode = bDispose ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = GifDelay(m_anim.nDelayMs, static_cast<LONGLONG>(k));
        gcb.TransparentColor = m_anim.nTransparentIndex >= 0 ? m_anim.nTransparentIndex : NO_TRANSPARENT_COLOR;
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

        // A pixel the canvas already shows is written transparent where the animation has a
        // transparent index: long runs of one index pack better.
        const bool bSkipUnchanged = m_anim.nTransparentIndex >= 0;
        const auto skip = static_cast<BYTE>(m_anim.nTransparentIndex);
        for (int y = rect.top; y < rect.bottom; ++y) {
            const BYTE* pRow = frame.pPixels + static_cast<std::size_t>(y) * W;
            DWORD* pCanvas = m_canvas.data() + static_cast<std::size_t>(y) * W;
            BYTE* pOut = m_line.data();
            for (int x = rect.left; x < rect.right; ++x) {
                const DWORD colour = target[pRow[x]];
                *pOut++ = bSkipUnchanged && colour == pCanvas[x] ? skip : pRow[x];
                pCanvas[x] = bDispose ? kClear : colour;
            }
            if (EGifPutLine(m_gif, m_line.data(), rect.right - rect.left) == GIF_ERROR)
                return false;
        }
        return true;
    }

private:
    const CAnimation& m_anim;
    GifFileType* m_gif;
    std::vector<DWORD> m_canvas;  // what a decoder shows once the last frame written is disposed
    std::vector<BYTE> m_line;
};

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
    const ColorMapPtr globalMap = MakeColorMap(pGlobal);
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
    CGifFrameWriter writer(anim, gif);
    for (std::size_t k = 0; k < anim.frames.size(); ++k) {
        ColorMapPtr localMap;
        if (!SamePalette(anim.frames[k].pPalette, pGlobal)) {
            localMap = MakeColorMap(anim.frames[k].pPalette);
            if (!localMap) {
                gif->Error = E_GIF_ERR_NOT_ENOUGH_MEM;
                return false;
            }
        }
        if (!writer.WriteFrame(k, localMap.get()))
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
