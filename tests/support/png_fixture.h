// PNG fixtures for tests, written by libpng's writer from samples the test spells out: every
// colour type and bit depth, with or without tRNS, interlaced or not.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace testpng {

using Bytes = std::vector<BYTE>;

struct Rgb {
    BYTE r, g, b;
};

struct PngDescription {
    int width = 1;
    int height = 1;
    int colorType = 6;  // PNG_COLOR_TYPE_RGBA
    int bitDepth = 8;
    bool bInterlaced = false;
    // width x height x channels samples, row by row, each below 2^bitDepth.
    std::vector<unsigned> samples;
    std::vector<Rgb> palette;    // PLTE, for colour type 3
    std::vector<BYTE> trnsAlpha;  // tRNS of a palette PNG
    // tRNS of a grey (one value) or RGB (three values) PNG, at the bit depth.
    std::optional<std::vector<unsigned>> trnsColour;
};

Bytes WritePng(const PngDescription& picture);

// An 8-bit RGBA PNG of the pixels (4 bytes each).
Bytes WriteRgba(int width, int height, const Bytes& rgba);
// An 8-bit palette PNG of the indices, with tRNS when alpha is not empty.
Bytes WriteIndexed(int width, int height, const Bytes& indices, const std::vector<Rgb>& palette,
                   const Bytes& alpha = {});

// Sets a 32-bit big-endian field of the chunk that starts at offset (its length field) and
// recomputes the chunk's CRC.
void PatchChunk(Bytes& png, std::size_t chunkOffset, std::size_t fieldOffset, unsigned long value);

void WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFile(const std::string& path);

}  // namespace testpng
