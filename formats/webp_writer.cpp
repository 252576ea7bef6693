/*
 * Turns palette frames into ARGB pixels and has libwebp join them into one animation in memory,
 * which is then written in a single call. One picture is allocated and refilled for each frame,
 * and a running timestamp says when each begins. Size and total duration are checked before any
 * encoding, so the timestamps cannot overflow. The encoder, the picture's pixels and the finished
 * data have owners that release them when a failure is raised midway.
 */
#include "formats/webp_writer.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

namespace {

// Browsers play very short frames slower, as they do in GIFs; a WebP frame's duration is 24-bit.
constexpr int kShortestDelayMs = 20;
constexpr int kLongestDelayMs = 0xFFFFFF;

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* p) const { WebPAnimEncoderDelete(p); }
};

// Frees the pixels that the picture holds, not the WebPPicture itself, which is a local variable
// of WriteWebP.
struct PictureDeleter {
    void operator()(WebPPicture* p) const { WebPPictureFree(p); }
};

// Fills the picture with the frame in libwebp's ARGB words.
void FillPicture(const CAnimation& anim, const CAnimationFrame& frame, WebPPicture& picture)
{
    // One word per index, so the palette is converted once a frame and not once a pixel. Red moves
    // from the low byte to the third: 0x332211 becomes 0xFF112233. A transparent index outside 0
    // to 255 matches no entry and leaves the frame opaque.
    uint32_t lut[kPaletteSize];
    for (int p = 0; p < kPaletteSize; ++p) {
        const DWORD entry = frame.pPalette[p];
        lut[p] = p == anim.nTransparentIndex
                     ? 0
                     : 0xFF000000u | (entry & 0xFF) << 16 | (entry & 0xFF00) | (entry >> 16 & 0xFF);
    }
    for (int y = 0; y < anim.nHeight; ++y) {
        const BYTE* pIn = frame.pPixels + static_cast<std::size_t>(y) * anim.nWidth;
        // argb_stride counts pixels, not bytes, and need not equal the width.
        uint32_t* pOut = picture.argb + static_cast<std::size_t>(y) * picture.argb_stride;
        for (int x = 0; x < anim.nWidth; ++x)
            pOut[x] = lut[pIn[x]];
    }
}

[[noreturn]] void EncoderFailure(WebPAnimEncoder* pEncoder, const CByteSink& out)
{
    const char* pszText = WebPAnimEncoderGetError(pEncoder);
    out.Fail(std::string("libwebp: ") + (pszText != nullptr && *pszText != '\0' ? pszText : "encoding failed"));
}

struct DataDeleter {
    void operator()(WebPData* p) const { WebPDataClear(p); }
};

}  // namespace

void WriteWebP(const CAnimation& anim, CByteSink& out)
{
    if (anim.frames.empty())
        out.Fail("the animation has no frames");
    if (anim.nWidth <= 0 || anim.nHeight <= 0 || anim.nWidth > WEBP_MAX_DIMENSION ||
        anim.nHeight > WEBP_MAX_DIMENSION)
        out.Fail("a WebP holds 1 to " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side, not " +
                 std::to_string(anim.nWidth) + " x " + std::to_string(anim.nHeight));
    const int nDelayMs = std::clamp(anim.nDelayMs, kShortestDelayMs, kLongestDelayMs);
    // Multiplied in 64 bits, since the product is the closing timestamp, an int. At 40 ms a frame,
    // 53687091 frames are the most that pass.
    if (LONGLONG{nDelayMs} * static_cast<LONGLONG>(anim.frames.size()) > INT_MAX)
        out.Fail("the animation lasts longer than a WebP can say");

    WebPAnimEncoderOptions options;
    WebPConfig config;
    // These calls check the library's version and fill in every default, so the settings below
    // must come after them.
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config))
        out.Fail("libwebp: version mismatch");
    options.anim_params.loop_count = 0;  // for ever
    options.anim_params.bgcolor = 0;     // clear
    options.allow_mixed = 0;             // lossless frames only
    config.lossless = 1;
    if (!WebPValidateConfig(&config))
        out.Fail("libwebp: invalid configuration");

    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(anim.nWidth, anim.nHeight, &options));
    if (!encoder)
        out.Fail("out of memory");
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        out.Fail("libwebp: version mismatch");
    // The allocation reads these three fields: use_argb makes it provide the argb buffer that
    // FillPicture writes to.
    picture.use_argb = 1;
    picture.width = anim.nWidth;
    picture.height = anim.nHeight;
    if (!WebPPictureAlloc(&picture))
        out.Fail("out of memory");
    // Declared after the picture, so the pixels are freed while the struct still exists.
    const std::unique_ptr<WebPPicture, PictureDeleter> pictureOwner(&picture);

    int nTimestamp = 0;
    for (const CAnimationFrame& frame : anim.frames) {
        FillPicture(anim, frame, picture);
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, nTimestamp, &config))
            EncoderFailure(encoder.get(), out);
        // Timestamps are start times: at 40 ms the frames begin at 0, 40, 80 and so on.
        nTimestamp += nDelayMs;
    }
    // The closing call gives the last frame its duration.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, nTimestamp, nullptr))
        EncoderFailure(encoder.get(), out);
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data))
        EncoderFailure(encoder.get(), out);
    // Holds the assembled bytes until the write below has finished, even if that write raises.
    const std::unique_ptr<WebPData, DataDeleter> dataOwner(&data);
    out.Write(data.bytes, data.size);
}
