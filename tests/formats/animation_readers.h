// Reads written GIF and WebP animations back with the libraries of their formats, and the
// sprite sheet's cells, all as pictures of one kind: what a viewer shows, pixel by pixel.
#pragma once

#include <string>
#include <vector>

#include <gif_lib.h>

#include "platform/core/types.h"
#include "sheet/sprite_sheet.h"

namespace testanim {

// A shown pixel: red | green << 8 | blue << 16, or kClear. WebP pixels neither opaque nor
// clear come out as kPartial, which no expected picture holds.
inline constexpr DWORD kClear = 0xFF000000;
inline constexpr DWORD kPartial = 0xFE000000;

using Picture = std::vector<DWORD>;  // width x height pixels, row by row

struct Shown {
    int width = 0;
    int height = 0;
    std::vector<Picture> frames;
    std::vector<int> delays;  // GIF: centiseconds; WebP: milliseconds
    int loopCount = -1;       // -1: the file has no loop count
    std::string error;        // "" when the file read
};

// A GIF read whole by giflib's DGifSlurp; closed when it goes.
class SlurpedGif {
public:
    explicit SlurpedGif(const std::vector<BYTE>& bytes);
    ~SlurpedGif();
    SlurpedGif(const SlurpedGif&) = delete;
    SlurpedGif& operator=(const SlurpedGif&) = delete;

    GifFileType* gif = nullptr;  // null when it could not be read
    std::string error;
    // The file's graphics control of image i.
    GraphicsControlBlock Control(int i) const;
    // The loop count of the NETSCAPE2.0 extension, or -1.
    int LoopCount() const;

private:
    std::vector<BYTE> m_bytes;
    std::size_t m_nRead = 0;
    static int Read(GifFileType* gif, GifByteType* pData, int nBytes);
};

// Plays the GIF as a browser does: each image drawn over the canvas (its transparent index
// drawing nothing), shown, then disposed. `passes` plays it that many times over without clearing
// the canvas in between, as decoders that do not clear when a loop starts again.
Shown ShowGif(const std::vector<BYTE>& bytes, int passes = 1);

// What shows in the middle of each tick (the animation's own delay, in the shown delays' unit),
// ticks for as long as the frames show: a frame shown for several ticks, as encoders write a frame
// that repeats the one before, is there as often. A GIF's frames that start within 5 ms of their
// ticks still show in the middles.
std::vector<Picture> Ticks(const Shown& shown, double tick);

// Plays the WebP through libwebp's demuxer and animation decoder.
Shown ShowWebP(const std::vector<BYTE>& bytes);

// The cells of one row of a built sheet, as the viewer shows them: the key colour clear.
std::vector<Picture> SheetRow(const CSpriteSheet& sheet, int row);

// An ordinary file's frames as they are meant to show: each in its own palette, opaque.
std::vector<Picture> OwnPaletteFrames(const CFlicFile& flic);

// The first differing pixel of two pictures of the given width, as "(x, y): a vs b", or "".
std::string FirstDifference(const Picture& a, const Picture& b, int width);

}  // namespace testanim
