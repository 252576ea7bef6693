/*
 * Decodes a whole FLC grid file strictly, as a yardstick for tests: whatever departs from the
 * expected layout throws through Fail instead of being skipped or repaired. Decode checks the file
 * header, then walks the frames in order and hands each chunk's payload to the decoder for its
 * type, along with the pixels or palette of the frame before. File and payloads alike are read
 * through Reader, which checks bounds, and sizes are verified at each level: chunk, frame and
 * file.
 */
#include "tests/support/reference_decoder.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace reference {

namespace {

[[noreturn]] void Fail(const std::string& what)
{
    throw std::runtime_error(what);
}

// A cursor over bytes it does not own. m_pos never passes the end of m_data, which keeps the
// subtraction in take from wrapping.
class Reader {
public:
    explicit Reader(std::span<const BYTE> data) : m_data(data) {}

    unsigned u8()
    {
        if (m_pos >= m_data.size())
            Fail("read past the end at offset " + std::to_string(m_pos));
        return m_data[m_pos++];
    }
    // Reads the byte as two's complement: 0xFD is -3.
    int s8() { return static_cast<signed char>(u8()); }
    unsigned u16() { return u8() | u8() << 8; }
    int s16() { return static_cast<std::int16_t>(u16()); }
    unsigned long u32() { return u16() | static_cast<unsigned long>(u16()) << 16; }
    std::size_t pos() const { return m_pos; }
    std::span<const BYTE> take(std::size_t n)
    {
        // Compares with what is left instead of adding n to m_pos, so a huge size from the file
        // cannot overflow the sum.
        if (n > m_data.size() - m_pos)
            Fail("a record runs past the end of the file at offset " + std::to_string(m_pos));
        // A view into the same bytes, not a copy; the caller's buffer must outlive it.
        const auto part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }
    bool done() const { return m_pos == m_data.size(); }

private:
    std::span<const BYTE> m_data;
    std::size_t m_pos = 0;
};

void ExpectAllUsed(const Reader& in, const char* what)
{
    // Decoders stop when their picture or packets are complete, so even one spare or padding byte
    // at the end of a chunk fails.
    if (!in.done())
        Fail(std::string(what) + " has " + std::to_string(in.pos()) +
             " bytes of data but a larger size");
}

void DecodeColor256(std::span<const BYTE> payload, const Palette& previous, Palette& palette)
{
    Reader in(payload);
    const int packets = in.s16();
    std::size_t i = 0;
    for (int p = 0; p < packets; ++p) {
        // Skipped entries are taken from the previous palette, and i runs on from packet to
        // packet. A packet with skip 2 and count 1 at the start copies entries 0 and 1 and sets
        // entry 2.
        for (unsigned s = in.u8(); s > 0; --s, ++i)
            if (i < 256)
                palette[i] = previous[i];
        unsigned n = in.u8();
        // A byte cannot hold 256, so 0 stands for the whole palette.
        if (n == 0)
            n = 256;
        for (; n > 0; --n, ++i) {
            const DWORD r = in.u8();
            const DWORD g = in.u8();
            const DWORD b = in.u8();
            if (i >= 256)
                Fail("COLOR_256 sets an entry past 255");
            // Red goes in the low byte: 10 20 30 is stored as 0x302010.
            palette[i] = r | g << 8 | b << 16;
        }
    }
    ExpectAllUsed(in, "COLOR_256");
}

}  // namespace

void DecodeByteRun(std::span<const BYTE> payload, Bytes& pixels, int width, int height)
{
    Reader in(payload);
    for (int y = 0; y < height; ++y) {
        BYTE* line = pixels.data() + static_cast<std::size_t>(y) * width;
        // The row's packet count is read and ignored; a row ends when width pixels are filled.
        in.u8();
        int x = 0;
        while (x < width) {
            const int n = in.s8();
            const int count = n < 0 ? -n : n;
            // A count of 0 would use up bytes without moving x, so it is refused.
            if (n == 0)
                Fail("BYTE_RUN packet of count 0");
            if (x + count > width)
                Fail("BYTE_RUN packet runs past the end of row " + std::to_string(y));
            // Negative counts copy, positive ones repeat: FD is followed by 3 pixels of their own,
            // 03 by one byte used 3 times.
            if (n < 0) {
                for (int k = 0; k < count; ++k)
                    line[x++] = static_cast<BYTE>(in.u8());
            } else {
                std::fill_n(line + x, count, static_cast<BYTE>(in.u8()));
                x += count;
            }
        }
    }
    ExpectAllUsed(in, "BYTE_RUN");
}

void DecodeDeltaFlc(std::span<const BYTE> payload, const Bytes& previous, Bytes& pixels, int width,
                    int height, DeltaStart start)
{
    // With fill, the picture starts as one flat index and skipped lines and columns are copied in
    // explicitly below. Pixels the chunk does not mention, such as lines after the last group,
    // then keep the flat index instead of quietly matching the previous frame.
    if (start == DeltaStart::fill)
        std::fill(pixels.begin(), pixels.end(), previous[0]);
    else
        pixels = previous;
    Reader in(payload);
    const int groups = in.s16();
    if (groups < 0)
        Fail("negative line count");
    int y = 0;
    for (int g = 0; g < groups; ++g) {
        unsigned word;
        // The top two bits give the word's kind: 11 skips lines, 10 sets a last pixel, and 00 ends
        // this loop as the line's packet count. Only that last kind completes a group, so skips do
        // not count towards groups.
        while (((word = in.u16()) & 0xC000) != 0) {
            switch (word & 0xC000) {
            case 0xC000: {
                // The skip is stored negated: 0xFFFE gives 0x10000 - 0xFFFE = 2 lines.
                const int lines = 0x10000 - static_cast<int>(word);
                if (y + lines > height)
                    Fail("line skip past the last line");
                const auto from = static_cast<std::size_t>(y) * width;
                std::copy_n(previous.begin() + from, static_cast<std::size_t>(lines) * width,
                            pixels.begin() + from);
                y += lines;
                break;
            }
            case 0x8000:
                if (y >= height)
                    Fail("last-pixel word past the last line");
                // The low byte goes to the line's last column. y stays put, as the packet count
                // for the same line is still to come.
                pixels[static_cast<std::size_t>(y) * width + width - 1] = static_cast<BYTE>(word);
                break;
            default:
                Fail("opcode word of kind 01");
            }
        }
        if (y >= height)
            Fail("line group past the last line");
        const auto line = static_cast<std::size_t>(y) * width;
        int x = 0;
        // A count of 0 is valid, for a line changed only by its last-pixel word; y still moves on
        // below.
        for (unsigned p = word; p > 0; --p) {
            const int skip = static_cast<int>(in.u8());
            if (x + skip > width)
                Fail("column skip past the end of line " + std::to_string(y));
            std::copy_n(previous.begin() + line + x, skip, pixels.begin() + line + x);
            x += skip;
            // The count is in words of two pixels, and its sign works the other way round from
            // BYTE_RUN: positive counts copy, negative ones repeat. A count of -3 with the word
            // 0x0201 writes 01 02 01 02 01 02.
            const int n = in.s8();
            const int words = n < 0 ? -n : n;
            if (x + 2 * words > width)
                Fail("packet past the end of line " + std::to_string(y));
            const unsigned repeated = n < 0 ? in.u16() : 0;
            for (int k = 0; k < words; ++k) {
                const unsigned value = n < 0 ? repeated : in.u16();
                pixels[line + x++] = static_cast<BYTE>(value);
                pixels[line + x++] = static_cast<BYTE>(value >> 8);
            }
        }
        ++y;
    }
    ExpectAllUsed(in, "DELTA_FLC");
}

File Decode(std::span<const BYTE> bytes, DeltaStart start)
{
    Reader in(bytes);
    File file;
    const unsigned long size = in.u32();
    // The size field must cover the entire file, header included.
    if (size != bytes.size())
        Fail("header size " + std::to_string(size) + " for a file of " +
             std::to_string(bytes.size()));
    if (in.u16() != 0xAF12)
        Fail("not an FLC header");
    const unsigned frames = in.u16();
    file.width = in.s16();
    file.height = in.s16();
    if (in.u16() != 8)
        Fail("depth is not 8");
    in.u16();
    if (in.u32() != 40)
        Fail("speed is not 40 ms");
    // Position 20 is reached here, so 76 bytes are passed over unchecked.
    in.take(96 - in.pos());
    file.rows = in.s16();
    // The file holds the last column's index: 2 means 3 columns.
    file.columns = in.s16() + 1;
    in.take(128 - in.pos());
    // Must come before the products below, where a negative value would turn into a huge unsigned
    // one.
    if (file.width < 1 || file.height < 1 || file.rows < 1 || file.columns < 1)
        Fail("empty picture or grid");
    const std::size_t count = static_cast<std::size_t>(file.rows) * file.columns;
    if (frames != count)
        Fail("frames is " + std::to_string(frames) + " for a grid of " + std::to_string(count));

    const std::size_t pixels = static_cast<std::size_t>(file.width) * file.height;
    // Sized once, before the loop, so that the references to frames taken there stay valid.
    file.frames.resize(count);
    for (Frame& f : file.frames)
        f.pixels.assign(pixels, 0);
    for (std::size_t k = 0; k < count; ++k) {
        Frame& frame = file.frames[k];
        // Frame 0 refers to the last frame, whose pixels are still all 0 at that point, so a delta
        // there builds on index 0. Each later frame refers to one already decoded.
        const Frame& previous = file.frames[k == 0 ? count - 1 : k - 1];
        // The palette carries over when a frame has no colour chunk. Pixels do not: without a
        // picture chunk they stay 0.
        if (k > 0)
            frame.palette = previous.palette;
        const std::size_t frameStart = in.pos();
        const unsigned long frameSize = in.u32();
        if (in.u16() != 0xF1FA)
            Fail("frame " + std::to_string(k) + " is not a frame record");
        const int chunks = in.s16();
        in.take(8);
        for (int c = 0; c < chunks; ++c) {
            const unsigned long chunkSize = in.u32();
            const unsigned type = in.u16();
            // Keeps the subtraction below from wrapping round to a huge payload size.
            if (chunkSize < 6)
                Fail("chunk smaller than its header");
            const auto payload = in.take(chunkSize - 6);
            frame.chunkTypes.push_back(type);
            switch (type) {
            case 4:
                DecodeColor256(payload, previous.palette, frame.palette);
                break;
            case 7:
                DecodeDeltaFlc(payload, previous.pixels, frame.pixels, file.width, file.height,
                               start);
                break;
            case 15:
                DecodeByteRun(payload, frame.pixels, file.width, file.height);
                break;
            default:
                Fail("chunk of type " + std::to_string(type));
            }
        }
        // Catches a frame whose size field disagrees with the chunks its count made the loop read.
        if (in.pos() - frameStart != frameSize)
            Fail("frame " + std::to_string(k) + " size differs from its chunks");
    }
    if (!in.done())
        Fail("bytes after the last frame");
    return file;
}

}  // namespace reference
