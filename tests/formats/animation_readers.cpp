/*
 * Turns encoded animations and reference frames into one kind of picture, so that tests can
 * compare them pixel by pixel. GIF bytes go through giflib, which decodes the whole file first,
 * and the images are then composed here on a canvas; WebP frames come from libwebp already
 * composed. Sheet cells and FLIC frames are converted to the same red-in-the-low-byte pixels.
 * Failures to open or decode are reported in the result's error text, beside whatever frames were
 * finished by then.
 */
#include "tests/formats/animation_readers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <webp/demux.h>

namespace testanim {

SlurpedGif::SlurpedGif(const std::vector<BYTE>& bytes) : m_bytes(bytes)
{
    int nError = 0;
    // giflib calls Read from inside DGifOpen, so the byte copy and the read position must be ready
    // by now; as members they are set before this body runs. The handle keeps this object's
    // address as its UserData.
    gif = DGifOpen(this, Read, &nError);
    if (gif == nullptr) {
        error = GifErrorString(nError);
        return;
    }
    if (DGifSlurp(gif) == GIF_ERROR) {
        // The message is fetched before the close, which frees the struct holding the code.
        error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &nError);
        // Null tells callers the read failed and keeps the destructor from closing the handle
        // again.
        gif = nullptr;
    }
}

SlurpedGif::~SlurpedGif()
{
    int nError = 0;
    if (gif != nullptr)
        DGifCloseFile(gif, &nError);
}

int SlurpedGif::Read(GifFileType* gif, GifByteType* pData, int nBytes)
{
    auto* self = static_cast<SlurpedGif*>(gif->UserData);
    // The position never passes the size, so the subtraction cannot wrap. With 10 bytes, 8 of them
    // read, a request for 5 gets 2; at the end it gets 0, which giflib takes as a failed read.
    const std::size_t n = std::min(static_cast<std::size_t>(nBytes), self->m_bytes.size() - self->m_nRead);
    std::memcpy(pData, self->m_bytes.data() + self->m_nRead, n);
    self->m_nRead += n;
    return static_cast<int>(n);
}

GraphicsControlBlock SlurpedGif::Control(int i) const
{
    GraphicsControlBlock gcb{};
    // These values stay when the image has no graphics control, as giflib then leaves the block
    // alone. The transparent default matches no index, since indices are 0 to 255.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    gcb.DelayTime = -1;
    gcb.DisposalMode = -1;
    DGifSavedExtensionToGCB(gif, i, &gcb);
    return gcb;
}

int SlurpedGif::LoopCount() const
{
    // DGifSlurp keeps an application extension's sub-blocks as CONTINUE blocks after it.
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
            const ExtensionBlock& app = image.ExtensionBlocks[b];
            const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
            // The length is checked before the name is compared, so memcmp stays inside the block.
            // The count is stored low byte first: bytes 1, 0x2C, 0x01 give 0x2C + 0x100 = 300.
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
                data.ByteCount == 3 && data.Bytes[0] == 1)
                return data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
    return -1;
}

Shown ShowGif(const std::vector<BYTE>& bytes, int passes)
{
    Shown shown;
    const SlurpedGif file(bytes);
    if (file.gif == nullptr) {
        shown.error = file.error;
        return shown;
    }
    GifFileType* gif = file.gif;
    shown.width = gif->SWidth;
    shown.height = gif->SHeight;
    shown.loopCount = file.LoopCount();
    // The canvas lives outside the pass loop, so a second pass draws over whatever the first one
    // left.
    Picture canvas(static_cast<std::size_t>(shown.width) * shown.height, kClear);
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const GifImageDesc& d = image.ImageDesc;
            const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
            const GraphicsControlBlock gcb = file.Control(i);
            // Copied before anything is drawn, for an image whose disposal asks for the earlier
            // canvas back.
            const Picture before = canvas;
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const int index = image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
                    const int cx = d.Left + x;
                    const int cy = d.Top + y;
                    // Transparency is tested before the table lookup, so a transparent index may
                    // lie past the table's end.
                    if (index == gcb.TransparentColor || cx >= shown.width || cy >= shown.height)
                        continue;
                    if (map == nullptr || index >= map->ColorCount) {
                        shown.error = "image " + std::to_string(i) + " uses a colour its table lacks";
                        return shown;
                    }
                    const GifColorType c = map->Colors[index];
                    canvas[static_cast<std::size_t>(cy) * shown.width + cx] =
                        DWORD{c.Red} | DWORD{c.Green} << 8 | DWORD{c.Blue} << 16;
                }
            }
            // The frame is taken before disposal, which only affects what the next image is drawn
            // over.
            shown.frames.push_back(canvas);
            shown.delays.push_back(gcb.DelayTime);
            // The rectangle becomes clear rather than the file's background colour, and is clipped
            // to the canvas. Any other disposal, a missing one included, leaves the image
            // standing.
            if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
                for (int y = d.Top; y < std::min(d.Top + d.Height, shown.height); ++y)
                    for (int x = d.Left; x < std::min(d.Left + d.Width, shown.width); ++x)
                        canvas[static_cast<std::size_t>(y) * shown.width + x] = kClear;
            } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
                canvas = before;
            }
        }
    }
    return shown;
}

Shown ShowWebP(const std::vector<BYTE>& bytes)
{
    Shown shown;
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (decoder == nullptr) {
        shown.error = "WebPAnimDecoderNew refused the file";
        return shown;
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    shown.width = static_cast<int>(info.canvas_width);
    shown.height = static_cast<int>(info.canvas_height);
    shown.loopCount = static_cast<int>(info.loop_count);
    // With end times 40, 80 and 200 the delays come out as 40, 40 and 120.
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
            shown.error = "frame " + std::to_string(shown.frames.size()) + " does not decode";
            // Leaves the loop instead of returning, so the decoder is still deleted.
            break;
        }
        Picture picture(static_cast<std::size_t>(shown.width) * shown.height);
        for (std::size_t p = 0; p < picture.size(); ++p) {
            // The buffer belongs to the decoder and is reused for the next frame, so the pixels
            // are copied out now.
            const uint8_t* px = rgba + 4 * p;
            picture[p] = px[3] == 0     ? kClear
                         : px[3] == 255 ? DWORD{px[0]} | DWORD{px[1]} << 8 | DWORD{px[2]} << 16
                                        : kPartial;
        }
        shown.frames.push_back(std::move(picture));
        // The decoder gives each frame's end time.
        shown.delays.push_back(timestamp - previous);
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return shown;
}

std::vector<Picture> SheetRow(const CSpriteSheet& sheet, int row)
{
    const CSurface* surface = sheet.GetSurface();
    // The key is put in the surface's own pixel form, and the top byte is masked on both sides so
    // that it cannot spoil the match.
    const DWORD key = PixelFromColorref(sheet.m_crTransparent) & 0x00FFFFFF;
    std::vector<Picture> cells;
    for (int column = 0; column < sheet.m_nCols; ++column) {
        Picture cell;
        for (int y = 0; y < sheet.m_nHeight; ++y) {
            const DWORD* pRow = surface->GetRow(row * sheet.m_nHeight + y) + column * sheet.m_nWidth;
            for (int x = 0; x < sheet.m_nWidth; ++x) {
                const DWORD pixel = pRow[x] & 0x00FFFFFF;
                cell.push_back(pixel == key ? kClear : ColorrefFromPixel(pixel));
            }
        }
        cells.push_back(std::move(cell));
    }
    return cells;
}

std::vector<Picture> OwnPaletteFrames(const CFlicFile& flic)
{
    std::vector<Picture> frames;
    const auto nPixels = static_cast<std::size_t>(flic.GetWidth()) * flic.GetHeight();
    for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k) {
        const BYTE* pPixels = flic.GetFramePixels(k);
        // Fetched anew for each frame, as a palette change alone can change the picture. Masking
        // the top byte keeps a colour from ever equalling kClear.
        const DWORD* pPalette = flic.GetFramePalette(k);
        Picture picture(nPixels);
        for (std::size_t p = 0; p < nPixels; ++p)
            picture[p] = pPalette[pPixels[p]] & 0x00FFFFFF;
        frames.push_back(std::move(picture));
    }
    return frames;
}

std::string FirstDifference(const Picture& a, const Picture& b, int width)
{
    // Equal sizes let the loop index both pictures by one position.
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
        if (a[p] != b[p]) {
            char text[96];
            // At width 3, position 7 is reported as (1, 2).
            std::snprintf(text, sizeof text, "(%d, %d): %08X vs %08X", static_cast<int>(p % width),
                          static_cast<int>(p / width), a[p], b[p]);
            return text;
        }
    }
    return "";
}

std::vector<Picture> Ticks(const Shown& shown, double tick)
{
    std::vector<double> ends;
    double now = 0;
    for (std::size_t k = 0; k < shown.frames.size() && k < shown.delays.size(); ++k)
        ends.push_back(now += shown.delays[k]);
    std::vector<Picture> ticks;
    std::size_t k = 0;
    // The tick must be above 0 or this never ends. Delays 4, 8, 4 with a tick of 4 give ends 4,
    // 12, 16 and middles 2, 6, 10, 14, so frames 0, 1, 1, 2 are returned.
    for (double middle = tick / 2; middle < now; middle += tick) {
        // A frame ending exactly on the middle gives way to the next. The last end equals now,
        // which is above the middle, so k stays in range.
        while (ends[k] <= middle)
            ++k;
        ticks.push_back(shown.frames[k]);
    }
    return ticks;
}

}  // namespace testanim
