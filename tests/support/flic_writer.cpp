/*
 * Builds FLC files in memory from the inside out: payload builders feed Chunk, chunks feed Frame,
 * frames feed File, and WriteTempFile puts the bytes on disk for code that needs a path. All of it
 * is assembled by ByteWriter, whose calls append and return the writer so that they chain. Chunk
 * and Frame work out their own size fields, while the file header takes its size and frame count
 * from the caller unchecked, which lets a test make files that contradict themselves.
 */
#include "tests/support/flic_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include "flic/flic_file.h"

namespace testflic {

ByteWriter& ByteWriter::u8(unsigned v)
{
    // Only the low 8 bits are kept; a larger value is cut without notice.
    m_data.push_back(static_cast<BYTE>(v));
    return *this;
}

ByteWriter& ByteWriter::u16(unsigned v)
{
    return u8(v & 0xFF).u8((v >> 8) & 0xFF);
}

ByteWriter& ByteWriter::u32(unsigned long v)
{
    // Low word first: 0x00012345 is written as 45 23 01 00.
    return u16(static_cast<unsigned>(v & 0xFFFF)).u16(static_cast<unsigned>((v >> 16) & 0xFFFF));
}

ByteWriter& ByteWriter::bytes(const Bytes& b)
{
    m_data.insert(m_data.end(), b.begin(), b.end());
    return *this;
}

ByteWriter& ByteWriter::bytes(std::initializer_list<unsigned> b)
{
    for (unsigned v : b)
        u8(v);
    return *this;
}

ByteWriter& ByteWriter::fill(std::size_t n, unsigned v)
{
    m_data.insert(m_data.end(), n, static_cast<BYTE>(v));
    return *this;
}

Bytes ChunkSized(unsigned long size, unsigned type, const Bytes& payload)
{
    return ByteWriter().u32(size).u16(type).bytes(payload);
}

Bytes Chunk(unsigned type, const Bytes& payload)
{
    // The size field counts itself and the type, 4 + 2 bytes, so a payload of 10 bytes gives 16.
    return ChunkSized(6 + payload.size(), type, payload);
}

Bytes FrameCounted(int count, const std::vector<Bytes>& chunks)
{
    // Starts at the frame header's 16 bytes: size 4, type 2, count 2 and 8 zeros. The size follows
    // the real chunks even when count does not.
    std::size_t size = 16;
    for (const Bytes& c : chunks)
        size += c.size();
    ByteWriter w;
    w.u32(size).u16(0xF1FA).s16(count).fill(8, 0);
    for (const Bytes& c : chunks)
        w.bytes(c);
    return w;
}

Bytes Frame(const std::vector<Bytes>& chunks)
{
    return FrameCounted(static_cast<int>(chunks.size()), chunks);
}

Bytes FileHeader(const Header& h)
{
    ByteWriter w;
    // These fields take 20 bytes, so the next fill adds 60 to put oframe1 at offset 80. The fill
    // after it puts rows at 96, and the last 28 zeros end the header at 128.
    w.u32(h.size).u16(h.type).u16(h.frames).s16(h.width).s16(h.height).u16(8).u16(0).u32(h.speed);
    w.fill(80 - w.data().size(), 0);
    w.u32(h.oframe1);
    w.fill(96 - w.data().size(), 0);
    w.s16(h.rows).s16(h.lastColumn).fill(28, 0);
    return w;
}

Bytes File(const Header& header, const std::vector<Bytes>& frames)
{
    ByteWriter w;
    w.bytes(FileHeader(header));
    for (const Bytes& f : frames)
        w.bytes(f);
    return w;
}

Bytes Color256(unsigned first, const std::vector<unsigned long>& rgbTriples)
{
    ByteWriter w;
    // One packet: entries to skip, then entries to set. A count of 256 does not fit a byte and is
    // coded as 0.
    w.u16(1).u8(first).u8(rgbTriples.size() == 256 ? 0 : static_cast<unsigned>(rgbTriples.size()));
    for (unsigned long rgb : rgbTriples)
        w.u8((rgb >> 16) & 0xFF).u8((rgb >> 8) & 0xFF).u8(rgb & 0xFF);
    return w;
}

Bytes ByteRunLiteral(int width, int height, const Bytes& pixels)
{
    ByteWriter w;
    for (int y = 0; y < height; ++y) {
        w.u8(0);
        for (int x = 0; x < width;) {
            // The count is a signed byte, negative for literal pixels, so a row is cut into
            // packets of at most 127: width 300 gives 127, 127 and 46.
            const int n = std::min(width - x, 127);
            w.s8(-n);
            for (int i = 0; i < n; ++i)
                w.u8(pixels.at(static_cast<std::size_t>(y * width + x + i)));
            x += n;
        }
    }
    return w;
}

Bytes Prefix(unsigned long size, const Bytes& body)
{
    return ByteWriter().u32(size).u16(0xF100).u16(0).fill(8, 0).bytes(body);
}

Bytes LiteralGridFile(int rows, int columns, int width, int height, const std::vector<unsigned long>& palette,
                      const std::vector<Bytes>& extraChunksOfFirstFrame)
{
    std::vector<Bytes> frames;
    for (int k = 0; k < rows * columns; ++k) {
        // The index wraps in a BYTE, and 255 marks the first pixel, so frames are told apart by
        // their fill only while k + 1 stays below 255.
        Bytes pixels(static_cast<std::size_t>(width * height), static_cast<BYTE>(k + 1));
        pixels[0] = 255;
        std::vector<Bytes> chunks;
        if (k == 0) {
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, palette)));
            for (const Bytes& extra : extraChunksOfFirstFrame)
                chunks.push_back(extra);
        }
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(width, height, pixels)));
        frames.push_back(Frame(chunks));
    }
    Header header;
    header.width = width;
    header.height = height;
    header.rows = rows;
    // The header stores the index of the last column, not their number: 3 columns are written as
    // 2. The size and frames fields stay 0.
    header.lastColumn = columns - 1;
    return File(header, frames);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    ByteWriter w;
    for (const Bytes& p : parts)
        w.bytes(p);
    return w;
}

std::string WriteTempFile(const std::string& name, const Bytes& bytes)
{
    const char* tmp = std::getenv("TMPDIR");
    // The process id keeps test programs running at the same time out of each other's files;
    // within one process, the same name overwrites the earlier file.
    std::filesystem::path dir = std::filesystem::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") /
                                ("kovalin-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Also catches a file that could not be opened, since writing to an unopened stream fails.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
    return path.string();
}

}  // namespace testflic
