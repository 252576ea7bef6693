#include "flic/flic_writer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/core/ordered_work.h"

namespace {

using Bytes = std::vector<BYTE>;

constexpr DWORD kSpeedMs = 40;
// A coding this much smaller than the other's estimate is taken without coding the other: the
// estimates from every eighth line are off by more only on frames of very uneven lines.
constexpr double kSureRatio = 0.75;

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

// How many of the n bytes from p on equal value: compared eight at a time, as frames are mostly
// long runs of one index.
std::size_t LeadingEqual(const BYTE* p, std::size_t n, BYTE value)
{
    const std::uint64_t pattern = 0x0101010101010101ULL * value;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (const std::uint64_t diff = word ^ pattern) {
            // The first byte in memory that differs.
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(diff) : std::countl_zero(diff);
            return i + static_cast<std::size_t>(bit / 8);
        }
    }
    while (i < n && p[i] == value)
        ++i;
    return i;
}

// One line of a DELTA_FLC chunk: its opcode words and packets.
class CDeltaLine {
public:
    // packets is scratch space, kept from line to line.
    CDeltaLine(const BYTE* pPrevious, const BYTE* pCurrent, int nWidth, BYTE fill, Bytes& packets)
        : m_pPrev(pPrevious), m_pCur(pCurrent), m_nWidth(nWidth), m_fill(fill), m_packets(packets)
    {
    }

    // Appends the opcode words and packets of this line (after any line skips already written).
    // Returns whether it needed a last-pixel word.
    bool Encode(Bytes& out)
    {
        // Pairs past the last one that is not the fill value in both frames may be left to the
        // fill (or to a copy): nothing codes them.
        const int end = BlankTailStart(m_nWidth / 2);
        // Pairs never reach an odd width's last pixel: it has an opcode of its own.
        const bool lastPixel = m_nWidth % 2 != 0 && !Blank(m_nWidth - 1);
        if (lastPixel)
            Put16(out, 0x8000u | m_pCur[m_nWidth - 1]);

        m_packets.clear();
        m_nSkip = 0;
        m_nCount = 0;
        int i = 0;
        while (i < end) {
            const int changed = NextChanged(i, end);
            Skip(changed - i);
            int j = changed;
            while (j < end && !Kept(j))
                ++j;
            Changed(changed, j);
            i = j;
        }
        if (m_nSkip > 0)
            Packet(0);  // the kept pixels before `end` still have to be copied
        Put16(out, static_cast<unsigned>(m_nCount));
        out.insert(out.end(), m_packets.begin(), m_packets.end());
        return lastPixel;
    }

private:
    bool Blank(int x) const { return m_pCur[x] == m_fill && m_pPrev[x] == m_fill; }
    // The first of the pairs before `pairs` from which on every pixel is the fill value in both
    // frames: looked for eight pixels at a time from the line's end, where sprites leave a margin.
    int BlankTailStart(int pairs) const
    {
        const std::uint64_t pattern = 0x0101010101010101ULL * m_fill;
        auto x = static_cast<std::size_t>(2 * pairs);
        for (; x >= 8; x -= 8) {
            std::uint64_t previous, current;
            std::memcpy(&previous, m_pPrev + x - 8, 8);
            std::memcpy(&current, m_pCur + x - 8, 8);
            if (((previous ^ pattern) | (current ^ pattern)) != 0)
                break;
        }
        while (x > 0 && Blank(static_cast<int>(x) - 1))
            --x;
        return static_cast<int>((x + 1) / 2);
    }
    bool Kept(int pair) const
    {
        return m_pCur[2 * pair] == m_pPrev[2 * pair] && m_pCur[2 * pair + 1] == m_pPrev[2 * pair + 1];
    }
    // The first pair from `pair` on that changed, or `end`: kept pixels are compared eight at a
    // time, as most of a line is kept.
    int NextChanged(int pair, int end) const
    {
        auto x = static_cast<std::size_t>(2 * pair);
        const auto stop = static_cast<std::size_t>(2 * end);
        for (; x + 8 <= stop; x += 8) {
            std::uint64_t previous, current;
            std::memcpy(&previous, m_pPrev + x, 8);
            std::memcpy(&current, m_pCur + x, 8);
            if (previous != current)
                break;
        }
        while (x < stop && m_pCur[x] == m_pPrev[x])
            ++x;
        return static_cast<int>(x / 2);
    }
    // Adds n kept pairs to the column skip, in packets of at most 127 pairs (254 pixels: the most
    // one column-skip byte can say).
    void Skip(int n)
    {
        while (m_nSkip + n >= 127) {
            n -= 127 - m_nSkip;
            m_nSkip = 127;
            Packet(0);
        }
        m_nSkip += n;
    }
    WORD Word(int pair) const { return static_cast<WORD>(m_pCur[2 * pair] | m_pCur[2 * pair + 1] << 8); }

    // Starts a packet carrying the pending column skip; the count and data follow.
    void Packet(int count)
    {
        m_packets.push_back(static_cast<BYTE>(2 * m_nSkip));
        m_packets.push_back(static_cast<BYTE>(count));
        m_nSkip = 0;
        ++m_nCount;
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

    const BYTE* m_pPrev;
    const BYTE* m_pCur;
    int m_nWidth;
    BYTE m_fill;
    Bytes& m_packets;
    int m_nSkip = 0;  // pending column skip, in pairs
    int m_nCount = 0;
};

void PutLineSkip(Bytes& out, int lines)
{
    for (; lines > 0; lines -= std::min(lines, 16384))
        Put16(out, static_cast<unsigned>(0x10000 - std::min(lines, 16384)));
}

void PutChunk(Bytes& frame, WORD type, const Bytes& payload)
{
    Put32(frame, 6 + payload.size());
    Put16(frame, type);
    frame.insert(frame.end(), payload.begin(), payload.end());
}

// One line of a BYTE_RUN chunk: its packet count, then runs of 3 or more and literals between.
void AppendByteRunLine(const BYTE* p, int nWidth, Bytes& out)
{
    const std::size_t countAt = out.size();
    out.push_back(0);  // the packet count, once known
    int packets = 0;
    int literal = 0;  // start of the literal bytes not yet written
    auto flushLiterals = [&](int upTo) {
        while (literal < upTo) {
            const int n = std::min(upTo - literal, 128);
            out.push_back(static_cast<BYTE>(-n));
            out.insert(out.end(), p + literal, p + literal + n);
            literal += n;
            ++packets;
        }
    };
    int x = 0;
    while (x < nWidth) {
        // Most literal bytes differ from the next one: only a run is measured a word at a time.
        const int reach = std::min(nWidth - x, 127);
        const int run = reach > 1 && p[x + 1] == p[x]
                            ? 2 + static_cast<int>(LeadingEqual(p + x + 2, static_cast<std::size_t>(reach - 2), p[x]))
                            : 1;
        if (run >= 3) {
            flushLiterals(x);
            out.push_back(static_cast<BYTE>(run));
            out.push_back(p[x]);
            ++packets;
            x += run;
            literal = x;
        } else {
            x += run;
        }
    }
    flushLiterals(nWidth);
    // Readers skip the packet count; it is kept true where a byte can hold it.
    out[countAt] = static_cast<BYTE>(packets < 256 ? packets : 0);
}

// The estimates code every eighth line.
constexpr int kEstimateStep = 8;

using Lines = CFlicWriter::CFrameLines;

// The size of the frame's BYTE_RUN chunk, estimated from a sample of its lines.
double EstimateByteRunSize(Lines frame, int nWidth, int nHeight)
{
    Bytes out;
    int nSampled = 0;
    for (int y = 0; y < nHeight; y += kEstimateStep, ++nSampled)
        AppendByteRunLine(frame.Line(y), nWidth, out);
    return static_cast<double>(out.size()) * nHeight / nSampled;
}

// The size of the frame's DELTA_FLC chunk, estimated from the same lines: unchanged ones cost
// nothing (they join a line skip), the others their opcodes and packets.
double EstimateDeltaSize(Lines previous, Lines current, int nWidth, int nHeight)
{
    const auto width = static_cast<std::size_t>(nWidth);
    const BYTE fill = previous.pFirst[0];
    Bytes out;
    Bytes packets;
    int nSampled = 0;
    for (int y = 0; y < nHeight; y += kEstimateStep, ++nSampled) {
        if (std::memcmp(previous.Line(y), current.Line(y), width) == 0)
            continue;
        Put16(out, 0);  // the line's skip word, if any
        CDeltaLine(previous.Line(y), current.Line(y), nWidth, fill, packets).Encode(out);
    }
    return static_cast<double>(out.size()) * nHeight / nSampled;
}

Bytes ByteRun(Lines frame, int nWidth, int nHeight)
{
    Bytes out;
    for (int y = 0; y < nHeight; ++y)
        AppendByteRunLine(frame.Line(y), nWidth, out);
    return out;
}

Bytes DeltaFlc(Lines previous, Lines current, int nWidth, int nHeight, LONGLONG* pLastPixelWords)
{
    const BYTE fill = previous.pFirst[0];
    const auto width = static_cast<std::size_t>(nWidth);
    auto same = [&](int y) { return std::memcmp(previous.Line(y), current.Line(y), width) == 0; };
    auto blank = [&](int y) {
        return LeadingEqual(previous.Line(y), width, fill) == width && LeadingEqual(current.Line(y), width, fill) == width;
    };

    // Lines after the last group keep the fill, so trailing blank lines are not coded.
    int last = nHeight - 1;
    while (last >= 0 && blank(last))
        --last;

    Bytes groups;
    Bytes packets;
    int count = 0;
    int pending = 0;  // lines to skip before the next group
    LONGLONG nLastPixelWords = 0;
    for (int y = 0; y <= last; ++y) {
        if (same(y) && y < last) {
            ++pending;
            continue;
        }
        if (same(y) && y + 1 < nHeight) {
            // The last coded line is unchanged: skip it too and end on the blank line below.
            PutLineSkip(groups, pending + 1);
            Put16(groups, 0);
        } else {
            PutLineSkip(groups, pending);
            nLastPixelWords += CDeltaLine(previous.Line(y), current.Line(y), nWidth, fill, packets).Encode(groups);
        }
        pending = 0;
        ++count;
    }
    if (pLastPixelWords != nullptr)
        *pLastPixelWords = nLastPixelWords;
    Bytes out;
    out.reserve(2 + groups.size());
    Put16(out, static_cast<unsigned>(count));
    out.insert(out.end(), groups.begin(), groups.end());
    return out;
}

}  // namespace


const char* CFlicWriter::GeometryError(int nWidth, int nHeight, int nRows, int nCols)
{
    if (nWidth < 1 || nWidth > kMaxSide || nHeight < 1 || nHeight > kMaxSide)
        return "the frame size must be 1 to 32767 pixels each way";
    if (nRows < 1 || nCols < 1 || nRows > kMaxRows || nCols > kMaxColumns || nRows > kMaxFrames / nCols)
        return "the grid must have 1 to 32767 rows, 1 to 32768 columns and at most 65535 frames";
    return nullptr;
}

CFlicWriter::CFlicWriter(CByteSink& out, int nWidth, int nHeight, int nRows, int nCols, const DWORD* pPalette,
                         Encoding encoding)
    : m_out(out), m_nWidth(nWidth), m_nHeight(nHeight), m_nRows(nRows), m_nCols(nCols),
      m_encoding(encoding)
{
    if (const char* error = GeometryError(nWidth, nHeight, nRows, nCols))
        m_out.Fail(error);
    std::copy_n(pPalette, kPaletteSize, m_palette);
    const Bytes header(kFlicHeaderSize, 0);  // the header comes last, once the sizes are known
    m_out.Write(header.data(), header.size());
}

void CFlicWriter::WriteFrame(const BYTE* pPixels)
{
    Code({pPixels, static_cast<std::size_t>(m_nWidth)});
    m_previousCopy.assign(pPixels, pPixels + static_cast<std::size_t>(m_nWidth) * static_cast<std::size_t>(m_nHeight));
    m_previous = {m_previousCopy.data(), static_cast<std::size_t>(m_nWidth)};
}

void CFlicWriter::WriteFramesInPlace(const std::vector<CFrameLines>& frames, unsigned nThreads)
{
    const LONGLONG nFirst = m_nFramesWritten;
    if (static_cast<ULONGLONG>(nFirst) + frames.size() > static_cast<ULONGLONG>(LONGLONG{m_nRows} * m_nCols))
        throw std::logic_error("more frames than the grid holds");
    // Threads pay only where there is much to code: a small grid's frames are coded here.
    const ULONGLONG nPixels =
        ULONGLONG{frames.size()} * static_cast<ULONGLONG>(m_nWidth) * static_cast<ULONGLONG>(m_nHeight);
    const unsigned nUsed = nPixels >= kThreadedPixels ? nThreads : 1;
    const CFrameLines before = m_previous;
    auto code = [&](std::size_t i) {
        return CodeFrame(i == 0 ? before : frames[i - 1], frames[i], nFirst + static_cast<LONGLONG>(i));
    };
    RunInOrder(frames.size(), nUsed, 4 * std::size_t{nUsed}, code, [&](std::size_t, CCodedFrame coded) { Put(coded); });
    if (!frames.empty())
        m_previous = frames.back();
}

void CFlicWriter::Code(CFrameLines pixels)
{
    const LONGLONG nFrames = LONGLONG{m_nRows} * m_nCols;
    if (m_nFramesWritten == nFrames)
        throw std::logic_error("every frame of the grid has been written");
    CCodedFrame coded = CodeFrame(m_previous, pixels, m_nFramesWritten);
    Put(coded);
}

CFlicWriter::CCodedFrame CFlicWriter::CodeFrame(CFrameLines previous, CFrameLines pixels, LONGLONG nFrame) const
{
    CCodedFrame coded;
    Bytes& frame = coded.bytes;
    frame.assign(kFrameHeaderSize, 0);
    WORD nChunks = 1;
    const bool bSmaller = nFrame > 0 && m_encoding == encodeSmaller;
    const double nByteRunEstimate = bSmaller ? EstimateByteRunSize(pixels, m_nWidth, m_nHeight) : 0;
    if (nFrame == 0) {
        // The first frame's previous frame is the last one, not yet decoded: it can only be coded
        // whole.
        PutChunk(frame, FLI_COLOR_256, EncodeColor256(m_palette));
        PutChunk(frame, FLI_BYTE_RUN, ByteRun(pixels, m_nWidth, m_nHeight));
        nChunks = 2;
    } else if (m_encoding == encodeByteRun) {
        PutChunk(frame, FLI_BYTE_RUN, ByteRun(pixels, m_nWidth, m_nHeight));
    } else if (bSmaller &&
               nByteRunEstimate < kSureRatio * EstimateDeltaSize(previous, pixels, m_nWidth, m_nHeight)) {
        // Clearly smaller coded whole: the delta is not coded at all.
        PutChunk(frame, FLI_BYTE_RUN, ByteRun(pixels, m_nWidth, m_nHeight));
    } else {
        LONGLONG nLastPixelWords = 0;
        Bytes delta = DeltaFlc(previous, pixels, m_nWidth, m_nHeight, &nLastPixelWords);
        bool bDelta = true;
        // ffmpeg (5.1) stores a last-pixel word past the visible end of the line, so a delta
        // that needs one is read differently there: such a frame is coded whole. Otherwise a
        // delta clearly smaller than the estimate of the whole frame's coding is kept without
        // coding the frame whole; near it, both are compared exactly.
        if (bSmaller && (nLastPixelWords > 0 || static_cast<double>(delta.size()) > kSureRatio * nByteRunEstimate)) {
            Bytes whole = ByteRun(pixels, m_nWidth, m_nHeight);
            if (nLastPixelWords > 0 || whole.size() < delta.size()) {
                bDelta = false;
                delta = std::move(whole);
            }
        }
        PutChunk(frame, bDelta ? FLI_DELTA_FLC : FLI_BYTE_RUN, delta);
        coded.bDelta = bDelta;
    }
    Bytes header;
    Put32(header, frame.size());
    Put16(header, FLI_FRAME_TYPE);
    Put16(header, nChunks);
    std::copy(header.begin(), header.end(), frame.begin());
    return coded;
}

void CFlicWriter::Put(const CCodedFrame& coded)
{
    m_nFileSize += coded.bytes.size();
    if (m_nFileSize > 0xFFFFFFFFULL)
        m_out.Fail("the file would be larger than 4 GiB");
    if (m_nFramesWritten == 0)
        m_nSecondFrame = static_cast<DWORD>(m_nFileSize);
    m_out.Write(coded.bytes.data(), coded.bytes.size());
    m_nDeltaFrames += coded.bDelta;
    ++m_nFramesWritten;
}

void CFlicWriter::Close()
{
    const LONGLONG nFrames = LONGLONG{m_nRows} * m_nCols;
    if (m_nFramesWritten != nFrames)
        throw std::logic_error("the grid's frames have not all been written");

    Bytes h;
    Put32(h, static_cast<unsigned long>(m_nFileSize));
    Put16(h, FLIC_TYPE_FLC);
    Put16(h, static_cast<unsigned>(nFrames));
    Put16(h, static_cast<unsigned>(m_nWidth));
    Put16(h, static_cast<unsigned>(m_nHeight));
    Put16(h, 8);  // depth
    Put16(h, 3);  // flags: written completely
    Put32(h, kSpeedMs);
    h.resize(38, 0);
    Put16(h, 1);  // aspect_dx
    Put16(h, 1);  // aspect_dy
    h.resize(80, 0);
    Put32(h, kFlicHeaderSize);                    // oframe1
    Put32(h, nFrames == 1 ? 0 : m_nSecondFrame);  // oframe2
    h.resize(96, 0);
    Put16(h, static_cast<unsigned>(m_nRows));
    Put16(h, static_cast<unsigned>(m_nCols - 1));
    h.resize(kFlicHeaderSize, 0);

    m_out.WriteAt(0, h.data(), h.size());
}

Bytes CFlicWriter::EncodeColor256(const DWORD* pPalette)
{
    Bytes out;
    Put16(out, 1);     // one packet
    out.push_back(0);  // skip none
    out.push_back(0);  // copy 256
    for (int i = 0; i < kPaletteSize; ++i) {
        out.push_back(static_cast<BYTE>(pPalette[i]));
        out.push_back(static_cast<BYTE>(pPalette[i] >> 8));
        out.push_back(static_cast<BYTE>(pPalette[i] >> 16));
    }
    return out;
}

Bytes CFlicWriter::EncodeByteRun(const BYTE* pPixels, int nWidth, int nHeight)
{
    return ByteRun({pPixels, static_cast<std::size_t>(nWidth)}, nWidth, nHeight);
}

Bytes CFlicWriter::EncodeDeltaFlc(const BYTE* pPrevious, const BYTE* pCurrent, int nWidth, int nHeight,
                                  LONGLONG* pLastPixelWords)
{
    const auto width = static_cast<std::size_t>(nWidth);
    return DeltaFlc({pPrevious, width}, {pCurrent, width}, nWidth, nHeight, pLastPixelWords);
}
