// The procedural sprite that the bundled sample shows: a beetle walking in each of the eight
// compass directions, one direction per grid row, one step per column, written as a grid FLC
// file by the library's writer (CFlicWriter). The benchmarks make their files with it too.
#pragma once

#include <array>
#include <vector>

#include "flic/flic_writer.h"
#include "platform/core/types.h"

namespace sample {

using Bytes = std::vector<BYTE>;

// Entries as the loader and the writer hold them: red | green << 8 | blue << 16.
using Palette = std::array<DWORD, 256>;

// The walking beetle on a transparent background, or fresh random pixels in every frame.
enum class Pattern { sprite, noise };

struct SampleOptions {
    int width = 64;
    int height = 64;
    int rows = 8;
    int columns = 11;
    CFlicWriter::Encoding encoding = CFlicWriter::encodeSmaller;
    Pattern pattern = Pattern::sprite;
};

inline constexpr int kMaxSide = 8192;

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

// Writes the whole grid file. Throws std::invalid_argument for options OptionsError refuses and
// raises out's failure (CFileError) when the file would pass 4 GiB.
void WriteSample(const SampleOptions& options, CByteSink& out);

}  // namespace sample
