#include "tools/sample_writer/flc_encoder.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <stdexcept>

namespace flc_encoder {

namespace {

constexpr WORD kFileType = 0xAF12;
constexpr WORD kFrameType = 0xF1FA;
constexpr WORD kColor256 = 4;
constexpr WORD kDeltaFlc = 7;
constexpr WORD kByteRun = 15;
constexpr int kHeaderSize = 128;

void Put16(Bytes& out, unsigned v)
{
    out.push_back(static_cast<BYTE>(v));
    out.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(Bytes& out, unsigned long v)
{
    Put16(out, static_cast<unsigned>(v & 0xFFFF));
    Put16(out, static_cast<unsigned>(v >> 16));
}

// ---------------------------------------------------------------------------------------------
// The sprite, drawn in a 58-unit square around the frame's centre in the beetle's own axes:
// u forward along its heading, v to its side. Only + - * / and comparisons on doubles (the
// library is built without contraction), so the pixels are the same from every compiler.

// sin(2 pi k / 11): the walk cycle has 11 phases.
constexpr double kCycle[11] = {0.0,
                               0.5406408174555976,
                               0.9096319953545183,
                               0.9898214418809328,
                               0.7557495743542583,
                               0.2817325568414297,
                               -0.2817325568414297,
                               -0.7557495743542583,
                               -0.9898214418809328,
                               -0.9096319953545183,
                               -0.5406408174555976};

constexpr double kDiagonal = 0.70710678118654752;

struct Heading {
    double fx, fy;  // image axes, y down
};
constexpr Heading kHeadings[8] = {
    {-kDiagonal, kDiagonal},  // south-west
    {0, 1},                   // south
    {kDiagonal, kDiagonal},   // south-east
    {1, 0},                   // east
    {kDiagonal, -kDiagonal},  // north-east
    {0, -1},                  // north
    {-kDiagonal, -kDiagonal}, // north-west
    {-1, 0},                  // west
};

class Canvas {
public:
    Canvas(Bytes& pixels, int width, int height, Heading heading)
        : m_pixels(pixels), m_width(width), m_height(height), m_f(heading),
          m_scale(std::min(width, height) / 58.0), m_cx(width / 2.0), m_cy(height / 2.0)
    {
    }

    void Ellipse(double cu, double cv, double a, double b, BYTE color)
    {
        const double aa = a * a, bb = b * b;
        Paint(cu, cv, cu, cv, std::max(a, b), color, [&](double u, double v) {
            const double du = u - cu, dv = v - cv;
            return du * du * bb + dv * dv * aa <= aa * bb;
        });
    }

    void OutlinedEllipse(double cu, double cv, double a, double b, BYTE color)
    {
        constexpr double kOutline = 1.2;
        Ellipse(cu, cv, a + kOutline, b + kOutline, kInk);
        Ellipse(cu, cv, a, b, color);
    }

    // A stroke of radius r from (u0, v0) to (u1, v1) with round ends.
    void Capsule(double u0, double v0, double u1, double v1, double r, BYTE color)
    {
        const double du = u1 - u0, dv = v1 - v0;
        const double length2 = du * du + dv * dv;
        Paint(u0, v0, u1, v1, r, color, [&](double u, double v) {
            const double pu = u - u0, pv = v - v0;
            double t = length2 > 0 ? (pu * du + pv * dv) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double eu = pu - t * du, ev = pv - t * dv;
            return eu * eu + ev * ev <= r * r;
        });
    }

private:
    // Sets every pixel whose centre is inside, looking only at the box around the shape.
    template <typename Inside>
    void Paint(double u0, double v0, double u1, double v1, double reach, BYTE color, Inside inside)
    {
        const double x0 = ImageX(u0, v0), y0 = ImageY(u0, v0);
        const double x1 = ImageX(u1, v1), y1 = ImageY(u1, v1);
        const double r = reach * m_scale + 1;
        const int left = std::max(0, static_cast<int>(std::min(x0, x1) - r));
        const int right = std::min(m_width - 1, static_cast<int>(std::max(x0, x1) + r));
        const int top = std::max(0, static_cast<int>(std::min(y0, y1) - r));
        const int bottom = std::min(m_height - 1, static_cast<int>(std::max(y0, y1) + r));
        for (int y = top; y <= bottom; ++y) {
            const double dy = (y + 0.5 - m_cy) / m_scale;
            BYTE* line = m_pixels.data() + static_cast<std::size_t>(y) * m_width;
            for (int x = left; x <= right; ++x) {
                const double dx = (x + 0.5 - m_cx) / m_scale;
                if (inside(dx * m_f.fx + dy * m_f.fy, dy * m_f.fx - dx * m_f.fy))
                    line[x] = color;
            }
        }
    }

    double ImageX(double u, double v) const { return m_cx + (u * m_f.fx - v * m_f.fy) * m_scale; }
    double ImageY(double u, double v) const { return m_cy + (u * m_f.fy + v * m_f.fx) * m_scale; }

    Bytes& m_pixels;
    int m_width, m_height;
    Heading m_f;
    double m_scale, m_cx, m_cy;
};

void DrawBeetle(Canvas& canvas, int phase)
{
    // Tripod gait: the left front, right middle and left back legs swing together, the others
    // against them.
    const double swing = 3.5 * kCycle[phase];
    constexpr double kAttach[3] = {3, -4, -11};
    constexpr double kReach[3] = {5, 0, -5};
    for (int pair = 0; pair < 3; ++pair) {
        for (int side : {-1, 1}) {
            const double s = (pair % 2 == 0) == (side < 0) ? swing : -swing;
            canvas.Capsule(kAttach[pair], 5.0 * side, kAttach[pair] + kReach[pair] + s, 16.0 * side,
                           1.0, kInk);
        }
    }
    const double wiggle = 0.9 * kCycle[(phase + 3) % 11];
    for (int side : {-1, 1})
        canvas.Capsule(10.5, 1.8 * side, 19.0, (6.5 + wiggle) * side, 0.7, kInk);

    canvas.OutlinedEllipse(-6.5, 0, 12.5, 9, kShell);
    canvas.Ellipse(-4, -4.4, 5, 2, kShine);
    canvas.Capsule(-18.5, 0, 4.5, 0, 0.55, kInk);
    canvas.OutlinedEllipse(7.5, 0, 5, 5, kHead);
    for (int side : {-1, 1})
        canvas.Ellipse(9.3, 2.9 * side, 1.5, 1.5, kEye);
    canvas.OutlinedEllipse(12.8, 0, 2.3, 2.3, kNose);
}

// splitmix64: fast, and the same stream everywhere.
std::uint64_t NextRandom(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// ---------------------------------------------------------------------------------------------
// DELTA_FLC

class DeltaLine {
public:
    DeltaLine(const BYTE* previous, const BYTE* current, int width, BYTE fill)
        : m_prev(previous), m_cur(current), m_width(width), m_fill(fill)
    {
    }

    // Appends the opcode words and packets of this line (after any line skips already written).
    void Encode(Bytes& out)
    {
        const int pairs = m_width / 2;
        // Pairs past the last one that is not the fill value in both frames may be left to the
        // fill (or to a copy): nothing codes them.
        int end = pairs;
        while (end > 0 && Blank(2 * end - 2) && Blank(2 * end - 1))
            --end;
        // Pairs never reach an odd width's last pixel: it has an opcode of its own.
        if (m_width % 2 != 0 && !Blank(m_width - 1))
            Put16(out, 0x8000u | m_cur[m_width - 1]);

        m_packets.clear();
        m_skip = 0;
        m_count = 0;
        int i = 0;
        while (i < end) {
            if (Kept(i)) {
                ++m_skip;
                ++i;
                if (m_skip == 127) {  // 254 pixels: the most one column-skip byte can say
                    Packet(0);
                }
                continue;
            }
            int j = i;
            while (j < end && !Kept(j))
                ++j;
            Changed(i, j);
            i = j;
        }
        if (m_skip > 0)
            Packet(0);  // the kept pixels before `end` still have to be copied
        Put16(out, static_cast<unsigned>(m_count));
        out.insert(out.end(), m_packets.begin(), m_packets.end());
    }

private:
    bool Blank(int x) const { return m_cur[x] == m_fill && m_prev[x] == m_fill; }
    bool Kept(int pair) const
    {
        return m_cur[2 * pair] == m_prev[2 * pair] && m_cur[2 * pair + 1] == m_prev[2 * pair + 1];
    }
    WORD Word(int pair) const
    {
        return static_cast<WORD>(m_cur[2 * pair] | m_cur[2 * pair + 1] << 8);
    }

    // Starts a packet carrying the pending column skip; the count and data follow.
    void Packet(int count)
    {
        m_packets.push_back(static_cast<BYTE>(2 * m_skip));
        m_packets.push_back(static_cast<BYTE>(count));
        m_skip = 0;
        ++m_count;
    }

    // Codes pairs [first, last), all changed: repeated words of three or more as runs, the rest
    // as literals.
    void Changed(int first, int last)
    {
        int literal = first;  // start of the literal words not yet written
        auto flushLiterals = [&](int upTo) {
            while (literal < upTo) {
                const int n = std::min(upTo - literal, 127);
                Packet(n);
                for (int k = 0; k < n; ++k)
                    Put16(m_packets, Word(literal + k));
                literal += n;
            }
        };
        int i = first;
        while (i < last) {
            int run = 1;
            while (i + run < last && run < 128 && Word(i + run) == Word(i))
                ++run;
            if (run >= 3) {
                flushLiterals(i);
                Packet(-run);
                Put16(m_packets, Word(i));
                i += run;
                literal = i;
            } else {
                i += run;
            }
        }
        flushLiterals(last);
    }

    const BYTE* m_prev;
    const BYTE* m_cur;
    int m_width;
    BYTE m_fill;
    Bytes m_packets;
    int m_skip = 0;  // pending column skip, in pairs
    int m_count = 0;
};

void PutLineSkip(Bytes& out, int lines)
{
    for (; lines > 0; lines -= std::min(lines, 16384))
        Put16(out, static_cast<unsigned>(0x10000 - std::min(lines, 16384)));
}

// ---------------------------------------------------------------------------------------------
// The file

Bytes Chunk(WORD type, const Bytes& payload)
{
    Bytes chunk;
    chunk.reserve(6 + payload.size());
    Put32(chunk, 6 + payload.size());
    Put16(chunk, type);
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    return chunk;
}

Bytes Frame(const std::vector<Bytes>& chunks)
{
    std::size_t size = 16;
    for (const Bytes& c : chunks)
        size += c.size();
    Bytes frame;
    frame.reserve(size);
    Put32(frame, size);
    Put16(frame, kFrameType);
    Put16(frame, static_cast<unsigned>(chunks.size()));
    frame.resize(16, 0);
    for (const Bytes& c : chunks)
        frame.insert(frame.end(), c.begin(), c.end());
    return frame;
}

Bytes FileHeader(const SampleOptions& o, unsigned long fileSize, unsigned long secondFrame)
{
    Bytes h;
    Put32(h, fileSize);
    Put16(h, kFileType);
    Put16(h, static_cast<unsigned>(o.rows * o.columns));
    Put16(h, static_cast<unsigned>(o.width));
    Put16(h, static_cast<unsigned>(o.height));
    Put16(h, 8);   // depth
    Put16(h, 3);   // flags: written completely
    Put32(h, 40);  // speed, ms
    h.resize(38, 0);
    Put16(h, 1);  // aspect_dx
    Put16(h, 1);  // aspect_dy
    h.resize(80, 0);
    Put32(h, kHeaderSize);  // oframe1
    Put32(h, secondFrame);  // oframe2
    h.resize(96, 0);
    Put16(h, static_cast<unsigned>(o.rows));
    Put16(h, static_cast<unsigned>(o.columns - 1));
    h.resize(kHeaderSize, 0);
    return h;
}

}  // namespace

const char* OptionsError(const SampleOptions& o)
{
    if (o.width < 1 || o.width > kMaxSide || o.height < 1 || o.height > kMaxSide)
        return "the frame size must be 1 to 8192 pixels each way";
    if (o.rows < 1 || o.columns < 1 || o.rows > kMaxFrames / o.columns)
        return "the grid must have at least one row and one column and at most 65535 frames";
    return nullptr;
}

const Palette& SamplePalette()
{
    static const Palette palette = [] {
        Palette p{};
        for (int i = 0; i < 256; ++i) {  // a grey ramp for the entries the sprite leaves free
            const auto v = static_cast<BYTE>(i);
            p[i] = {v, v, v};
        }
        p[kInk] = {40, 30, 22};
        p[kShell] = {52, 150, 66};
        p[kShine] = {140, 214, 128};
        p[kHead] = {240, 192, 48};
        p[kNose] = {220, 36, 36};
        p[kEye] = {24, 20, 36};
        p[kTransparent] = {255, 0, 255};
        return p;
    }();
    return palette;
}

Bytes RenderFrame(const SampleOptions& o, int row, int column)
{
    const std::size_t size = static_cast<std::size_t>(o.width) * o.height;
    if (o.pattern == Pattern::noise) {
        Bytes pixels(size);
        std::uint64_t state = static_cast<std::uint64_t>(row) * o.columns + column;
        for (std::size_t i = 0; i < size; i += 8) {
            const std::uint64_t r = NextRandom(state);
            for (std::size_t k = 0; k < 8 && i + k < size; ++k)
                pixels[i + k] = static_cast<BYTE>(r >> (8 * k));
        }
        return pixels;
    }
    Bytes pixels(size, kTransparent);
    Canvas canvas(pixels, o.width, o.height, kHeadings[row % 8]);
    DrawBeetle(canvas, column * 11 / o.columns);
    return pixels;
}

Bytes EncodeColor256(const Palette& palette)
{
    Bytes out;
    Put16(out, 1);    // one packet
    out.push_back(0);  // skip none
    out.push_back(0);  // copy 256
    for (const Rgb& c : palette) {
        out.push_back(c.r);
        out.push_back(c.g);
        out.push_back(c.b);
    }
    return out;
}

Bytes EncodeByteRun(std::span<const BYTE> pixels, int width, int height)
{
    Bytes out;
    Bytes line;
    for (int y = 0; y < height; ++y) {
        const BYTE* p = pixels.data() + static_cast<std::size_t>(y) * width;
        line.clear();
        int packets = 0;
        int literal = 0;  // start of the literal bytes not yet written
        auto flushLiterals = [&](int upTo) {
            while (literal < upTo) {
                const int n = std::min(upTo - literal, 128);
                line.push_back(static_cast<BYTE>(-n));
                line.insert(line.end(), p + literal, p + literal + n);
                literal += n;
                ++packets;
            }
        };
        int x = 0;
        while (x < width) {
            int run = 1;
            while (x + run < width && run < 127 && p[x + run] == p[x])
                ++run;
            if (run >= 3) {
                flushLiterals(x);
                line.push_back(static_cast<BYTE>(run));
                line.push_back(p[x]);
                ++packets;
                x += run;
                literal = x;
            } else {
                x += run;
            }
        }
        flushLiterals(width);
        // Readers skip the packet count; it is kept true where a byte can hold it.
        out.push_back(static_cast<BYTE>(packets < 256 ? packets : 0));
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

Bytes EncodeDeltaFlc(std::span<const BYTE> previous, std::span<const BYTE> current, int width,
                     int height)
{
    const BYTE fill = previous[0];
    auto line = [width](std::span<const BYTE> frame, int y) {
        return frame.data() + static_cast<std::size_t>(y) * width;
    };
    auto same = [&](int y) { return std::memcmp(line(previous, y), line(current, y), width) == 0; };
    auto blank = [&](int y) {
        const BYTE* p = line(previous, y);
        const BYTE* c = line(current, y);
        return std::all_of(p, p + width, [fill](BYTE b) { return b == fill; }) &&
               std::all_of(c, c + width, [fill](BYTE b) { return b == fill; });
    };

    // Lines after the last group keep the fill, so trailing blank lines are not coded.
    int last = height - 1;
    while (last >= 0 && blank(last))
        --last;

    Bytes groups;
    int count = 0;
    int pending = 0;  // lines to skip before the next group
    for (int y = 0; y <= last; ++y) {
        if (same(y) && y < last) {
            ++pending;
            continue;
        }
        if (same(y) && y + 1 < height) {
            // The last coded line is unchanged: skip it too and end on the blank line below.
            PutLineSkip(groups, pending + 1);
            Put16(groups, 0);
        } else {
            PutLineSkip(groups, pending);
            DeltaLine(line(previous, y), line(current, y), width, fill).Encode(groups);
        }
        pending = 0;
        ++count;
    }
    Bytes out;
    out.reserve(2 + groups.size());
    Put16(out, static_cast<unsigned>(count));
    out.insert(out.end(), groups.begin(), groups.end());
    return out;
}

void WriteSample(const SampleOptions& o, std::ostream& out)
{
    if (const char* error = OptionsError(o))
        throw std::invalid_argument(error);

    auto put = [&out](const Bytes& bytes) {
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    const std::ios::pos_type start = out.tellp();
    put(Bytes(kHeaderSize, 0));  // the header comes last, once the sizes are known

    unsigned long long fileSize = kHeaderSize;
    unsigned long secondFrame = 0;
    Bytes previous;
    for (int row = 0; row < o.rows; ++row) {
        for (int column = 0; column < o.columns; ++column) {
            const bool first = row == 0 && column == 0;
            Bytes pixels = RenderFrame(o, row, column);
            std::vector<Bytes> chunks;
            if (first) {
                // The first frame's previous frame is the last one, not yet decoded: it can only
                // be coded whole.
                chunks.push_back(Chunk(kColor256, EncodeColor256(SamplePalette())));
                chunks.push_back(Chunk(kByteRun, EncodeByteRun(pixels, o.width, o.height)));
            } else if (o.encoding == Encoding::byterun) {
                chunks.push_back(Chunk(kByteRun, EncodeByteRun(pixels, o.width, o.height)));
            } else {
                WORD type = kDeltaFlc;
                Bytes payload = EncodeDeltaFlc(previous, pixels, o.width, o.height);
                if (o.encoding == Encoding::mixed) {
                    Bytes whole = EncodeByteRun(pixels, o.width, o.height);
                    if (whole.size() < payload.size()) {
                        type = kByteRun;
                        payload = std::move(whole);
                    }
                }
                chunks.push_back(Chunk(type, payload));
            }
            const Bytes frame = Frame(chunks);
            if (first)
                secondFrame = static_cast<unsigned long>(fileSize + frame.size());
            fileSize += frame.size();
            if (fileSize > 0xFFFFFFFFULL)
                throw std::runtime_error("the file would be larger than 4 GiB");
            put(frame);
            if (!out)
                throw std::runtime_error("the file could not be written");
            previous = std::move(pixels);
        }
    }
    if (o.rows * o.columns == 1)
        secondFrame = 0;

    out.seekp(start);
    put(FileHeader(o, static_cast<unsigned long>(fileSize), secondFrame));
    out.seekp(0, std::ios::end);
    out.flush();
    if (!out)
        throw std::runtime_error("the file could not be written");
}

}  // namespace flc_encoder
