// A test-only FLC writer, independent of the decoder: fixtures are spelled out byte by byte.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/types.h"

namespace testflic {

using Bytes = std::vector<BYTE>;

// Little-endian byte assembly.
class ByteWriter {
public:
    ByteWriter& u8(unsigned v);
    ByteWriter& s8(int v) { return u8(static_cast<unsigned>(v) & 0xFF); }
    ByteWriter& u16(unsigned v);
    ByteWriter& s16(int v) { return u16(static_cast<unsigned>(v) & 0xFFFF); }
    ByteWriter& u32(unsigned long v);
    ByteWriter& bytes(const Bytes& b);
    ByteWriter& bytes(std::initializer_list<unsigned> b);
    ByteWriter& fill(std::size_t n, unsigned v);
    const Bytes& data() const { return m_data; }
    operator const Bytes&() const { return m_data; }

private:
    Bytes m_data;
};

struct Header {
    int width = 4;
    int height = 2;
    int rows = 1;
    int lastColumn = 0;
    unsigned type = 0xAF12;
    unsigned frames = 0;  // written as is; grid files do not use it
    unsigned long size = 0;
    unsigned long speed = 40;
    unsigned long oframe1 = 0;
};

// A chunk whose size field is 6 + the payload's length, or the given size.
Bytes Chunk(unsigned type, const Bytes& payload);
Bytes ChunkSized(unsigned long size, unsigned type, const Bytes& payload);
// A frame header counting the chunks given (or claiming `count`), followed by them.
Bytes Frame(const std::vector<Bytes>& chunks);
Bytes FrameCounted(int count, const std::vector<Bytes>& chunks);
// The 128-byte file header.
Bytes FileHeader(const Header& header);
// Header followed by the frames.
Bytes File(const Header& header, const std::vector<Bytes>& frames);

// COLOR_256 payload setting entries first..first+n-1 to the triples (one packet).
Bytes Color256(unsigned first, const std::vector<unsigned long>& rgbTriples);
// BYTE_RUN payload coding every row as literal packets (no compression), packet count 0.
Bytes ByteRunLiteral(int width, int height, const Bytes& pixels);
// A grid file of rows x columns frames of width x height pixels, frame k all index k + 1 but for
// index 255 at its first pixel, each a BYTE_RUN literal; the first frame carries the palette
// (256 triples) and then the extra chunks.
Bytes LiteralGridFile(int rows, int columns, int width, int height, const std::vector<unsigned long>& palette,
                      const std::vector<Bytes>& extraChunksOfFirstFrame = {});
// A prefix record as Animator Pro writes it: 16-byte header of type 0xF100 plus the body.
Bytes Prefix(unsigned long size, const Bytes& body);

Bytes Concat(std::initializer_list<Bytes> parts);

// Writes the bytes to a fresh file in the test's temporary folder and returns its path.
std::string WriteTempFile(const std::string& name, const Bytes& bytes);

}  // namespace testflic
