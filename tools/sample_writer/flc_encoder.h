// A small FLC encoder and the procedural sprite that the bundled sample shows: a beetle walking
// in each of the eight compass directions, one direction per grid row, one step per column.
//
// DELTA_FLC frames are coded for a decoder that starts each delta frame as a fill of the
// previous frame's top-left pixel: every pixel that must keep the previous frame's value is
// covered by a line skip or a column skip, and only pixels that equal the fill value in both
// frames are left uncoded, so the files also decode the same where a delta starts from a copy.
#pragma once

#include <array>
#include <iosfwd>
#include <span>
#include <vector>

#include "platform/core/types.h"

namespace flc_encoder {

using Bytes = std::vector<BYTE>;

struct Rgb {
    BYTE r, g, b;
    bool operator==(const Rgb&) const = default;
};
using Palette = std::array<Rgb, 256>;

// What the frames after the first are coded as: the smaller of DELTA_FLC and BYTE_RUN, every one
// a DELTA_FLC, or every one a BYTE_RUN. The first frame is always a palette and a BYTE_RUN.
enum class Encoding { mixed, delta, byterun };
// The walking beetle on a transparent background, or fresh random pixels in every frame.
enum class Pattern { sprite, noise };

struct SampleOptions {
    int width = 64;
    int height = 64;
    int rows = 8;
    int columns = 11;
    Encoding encoding = Encoding::mixed;
    Pattern pattern = Pattern::sprite;
};

inline constexpr int kMaxSide = 8192;
inline constexpr int kMaxFrames = 65535;  // the header's frame count is a 16-bit word

// Palette indices of the sprite. The background is the transparent key.
inline constexpr BYTE kInk = 1;    // outlines, legs, antennae
inline constexpr BYTE kShell = 2;  // the body
inline constexpr BYTE kShine = 3;  // the highlight on the body
inline constexpr BYTE kHead = 4;
inline constexpr BYTE kNose = 5;
inline constexpr BYTE kEye = 6;
inline constexpr BYTE kTransparent = 255;  // magenta

// Why the options cannot be written, or nullptr when they can.
const char* OptionsError(const SampleOptions& options);

const Palette& SamplePalette();
// The palette indices of frame (row, column), width x height of them, row by row from the top.
// Row r faces 0 south-west, 1 south, 2 south-east, 3 east, 4 north-east, 5 north, 6 north-west,
// 7 west (further rows repeat the cycle).
Bytes RenderFrame(const SampleOptions& options, int row, int column);

// Chunk payloads, without the 6-byte chunk header.
Bytes EncodeColor256(const Palette& palette);
Bytes EncodeByteRun(std::span<const BYTE> pixels, int width, int height);
Bytes EncodeDeltaFlc(std::span<const BYTE> previous, std::span<const BYTE> current, int width,
                     int height);

// Writes the whole grid file. Throws std::invalid_argument for options OptionsError refuses and
// std::runtime_error when the stream fails or the file would pass 4 GiB. The stream must be
// seekable: the header, which holds the file's size, is written last.
void WriteSample(const SampleOptions& options, std::ostream& out);

}  // namespace flc_encoder
