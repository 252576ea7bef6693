// A strict decoder for checking the FLC writer, written apart from the viewer's decoder. It
// fails (std::runtime_error) on anything a careful encoder would not write: sizes that are not
// exact, a prefix record, runs past the end of a row, opcodes past the picture.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/core/types.h"

namespace reference {

using Bytes = std::vector<BYTE>;
// Entries as the loader holds them: red | green << 8 | blue << 16.
using Palette = std::array<DWORD, 256>;

// How a DELTA_FLC frame starts before its line groups: as a fill of the previous frame's
// top-left pixel (the viewer) or as a copy of the previous frame (other players).
enum class DeltaStart { fill, copy };

struct Frame {
    Bytes pixels;
    Palette palette{};
    std::vector<unsigned> chunkTypes;
};

struct File {
    int width = 0;
    int height = 0;
    int rows = 0;
    int columns = 0;
    std::vector<Frame> frames;  // row by row
};

File Decode(std::span<const BYTE> file, DeltaStart start);

// Single payloads (without the chunk header); every byte of the payload must be used.
void DecodeByteRun(std::span<const BYTE> payload, Bytes& pixels, int width, int height);
void DecodeDeltaFlc(std::span<const BYTE> payload, const Bytes& previous, Bytes& pixels, int width,
                    int height, DeltaStart start);

}  // namespace reference
