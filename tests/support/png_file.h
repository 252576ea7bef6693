// PNG files read back with libpng, the reference reader: the chunks as stored (colour type,
// palette, transparency, the rows' raw bytes) and the picture as libpng decodes it to RGBA.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/core/types.h"

namespace testpng {

struct PngFile {
    std::string error;  // empty when it was read
    unsigned width = 0;
    unsigned height = 0;
    int colorType = -1;  // PNG_COLOR_TYPE_*
    int bitDepth = 0;
    std::vector<BYTE> palette;       // red, green, blue of each entry
    std::vector<BYTE> transparency;  // the tRNS entries, if any
    std::vector<BYTE> raw;           // the rows as stored, unfiltered
    std::vector<BYTE> rgba;          // every pixel as red, green, blue, alpha
    std::vector<std::pair<std::string, std::string>> texts;  // the text chunks: keyword, text

    std::size_t RawBytesPerPixel() const;
    // The pixel at (x, y) as red << 24 | green << 16 | blue << 8 | alpha.
    unsigned long RgbaAt(unsigned x, unsigned y) const;
};

PngFile ReadPngFile(const std::string& path);

}  // namespace testpng
