// The chunk decoders. Every position a file codes is addressed linearly (a pixel past a row's
// end is a pixel of the next row) and every access outside the picture is dropped, so no count
// in a file can reach memory that is not the frame's.
#include <algorithm>
#include <cstring>

#include "flic/load_context.h"

namespace {

// A frame's pixels as the decoders address them: nothing at all when a side is not positive.
struct Picture {
    BYTE* pixels;
    LONGLONG width;
    LONGLONG height;
    LONGLONG size;

    Picture(const CFlicLoadContext& context, BYTE* p) : pixels(p), width(context.width), height(context.height)
    {
        size = (width > 0 && height > 0) ? width * height : 0;
    }

    // A last-pixel word on a picture 0 pixels wide addresses the byte before it.
    void Put(LONGLONG i, BYTE v)
    {
        if (i >= 0 && i < size)
            pixels[i] = v;
    }
};

// Reads n pixel bytes into the picture at linear index i (i >= 0), dropping those outside it.
// The part inside is read straight into the picture, so a file that ends inside the run keeps
// the bytes it had.
void ReadPixels(CArchive& ar, Picture& pic, LONGLONG i, UINT n)
{
    const LONGLONG inside = std::clamp<LONGLONG>(pic.size - i, 0, n);
    if (inside > 0)
        ar.ReadExact(pic.pixels + i, static_cast<UINT>(inside));
    if (inside < n)
        ar.Skip(n - static_cast<UINT>(inside));
}

// Copies the pixels [i, i + n) of the previous frame into the same places of this frame.
void CopyFromPrevious(Picture& cur, const Picture& prev, LONGLONG i, LONGLONG n)
{
    const LONGLONG end = std::min(i + n, cur.size);
    if (i >= end || cur.pixels == prev.pixels)
        return;
    std::memcpy(cur.pixels + i, prev.pixels + i, static_cast<std::size_t>(end - i));
}

void DecodeColor256(CArchive& ar, CFlicFrame& frame, const CFlicFrame& prev)
{
    LONGLONG i = 0;
    SHORT packets;
    ar >> packets;
    for (int p = 0; p < packets; ++p) {
        BYTE skip;
        ar >> skip;
        const LONGLONG skipEnd = i + skip;
        for (; i < std::min<LONGLONG>(skipEnd, kPaletteSize); ++i)
            frame.m_palette[i] = prev.m_palette[i];
        i = skipEnd;
        BYTE copy;
        ar >> copy;
        const int n = copy == 0 ? 256 : copy;
        for (int t = 0; t < n; ++t, ++i) {
            BYTE b1, b2, b3;
            ar >> b1 >> b2 >> b3;
            if (i < kPaletteSize)
                frame.m_palette[i] = static_cast<DWORD>(b1) | static_cast<DWORD>(b2) << 8 | static_cast<DWORD>(b3) << 16;
        }
    }
}

// A picture's start, made as the decoding goes: the grid fill, or the copy of the previous frame
// an ordinary frame starts as. Every pixel gets its start before anything writes at or past it,
// so that a pixel a line copy or a packet writes is written once, and the picture ends as if it
// had been started first.
struct PendingFill {
    Picture& cur;
    bool bActive;
    BYTE value;
    const BYTE* pCopy = nullptr;  // the pixels to start from instead of the value
    LONGLONG done = 0;            // pixels [0, done) are started or written

    // Starts what lies before pixel i; a write at i may follow.
    void Before(LONGLONG i)
    {
        const LONGLONG end = std::min(i, cur.size);
        if (bActive && end > done) {
            const auto n = static_cast<std::size_t>(end - done);
            if (pCopy != nullptr)
                std::memcpy(cur.pixels + done, pCopy + done, n);
            else
                std::memset(cur.pixels + done, value, n);
        }
        done = std::max(done, end);
    }
    // Pixels before i have been written.
    void After(LONGLONG i) { done = std::max(done, std::min(i, cur.size)); }
};

// Word-oriented delta. A grid file gives the previous frame (pPrev): the picture is filled and
// skipped lines and columns are copied from it. An ordinary file gives none: its picture is, or
// through the fill becomes, a copy of the previous frame, and what a delta skips simply stays.
void DecodeDeltaFlcData(CArchive& ar, Picture& cur, const Picture* pPrev, PendingFill& fill)
{
    const LONGLONG width = cur.width;
    // Lines at or past the last one hold no pixels; y stops there so it cannot overflow.
    const LONGLONG lastLine = std::max<LONGLONG>(cur.height, 0);
    // The line count is signed in grid files and unsigned, as the format defines it, in ordinary
    // ones (which give no previous frame).
    WORD lineCount;
    ar >> lineCount;
    const LONGLONG groups = pPrev != nullptr ? LONGLONG{static_cast<SHORT>(lineCount)} : LONGLONG{lineCount};
    LONGLONG y = 0;
    for (LONGLONG g = 0; g < groups; ++g) {
        WORD op;
        for (;;) {
            ar >> op;
            const unsigned kind = op >> 14;
            if (kind == 0)
                break;
            if (kind == 3) {
                const LONGLONG skip = -static_cast<LONGLONG>(static_cast<SHORT>(op));
                const LONGLONG end = std::min(y + skip, lastLine);
                if (end > y && pPrev != nullptr) {
                    fill.Before(y * width);
                    CopyFromPrevious(cur, *pPrev, y * width, (end - y) * width);
                    fill.After(end * width);
                }
                y = end;
            } else if (kind == 2 && y < lastLine) {
                const LONGLONG i = y * width + width - 1;
                fill.Before(i);
                cur.Put(i, static_cast<BYTE>(op & 0xFF));
                fill.After(i + 1);
            }
        }
        const LONGLONG line = y * width;
        LONGLONG x = 0;
        for (unsigned p = 0; p < op; ++p) {
            BYTE skip;
            ar >> skip;
            if (y < lastLine && pPrev != nullptr) {
                fill.Before(line + x);
                CopyFromPrevious(cur, *pPrev, line + x, skip);
                fill.After(line + x + skip);
            }
            x += skip;
            signed char n;
            ar >> n;
            if (n > 0) {
                const UINT bytes = 2 * static_cast<UINT>(n);
                if (y < lastLine) {
                    // Filled first: bytes the file ends before keep the fill.
                    fill.Before(line + x + bytes);
                    ReadPixels(ar, cur, line + x, bytes);
                } else {
                    ar.Skip(bytes);
                }
                x += bytes;
            } else if (n < 0) {
                BYTE pair[2];
                ar >> pair[0] >> pair[1];
                const LONGLONG count = -static_cast<LONGLONG>(n);
                const LONGLONG i = line + x;
                if (y < lastLine) {
                    fill.Before(i);
                    if (pair[0] == pair[1] && i + 2 * count <= cur.size) {
                        std::memset(cur.pixels + i, pair[0], static_cast<std::size_t>(2 * count));
                    } else {
                        for (LONGLONG t = 0; t < 2 * count; ++t)
                            cur.Put(i + t, pair[t & 1]);
                    }
                    fill.After(i + 2 * count);
                }
                x += 2 * count;
            }
        }
        y = std::min(y + 1, lastLine);
    }
}

// The delta, its picture started wherever the data ends.
void DecodeDeltaFlcStarted(CArchive& ar, Picture& cur, const Picture* pPrev, PendingFill& fill)
{
    try {
        DecodeDeltaFlcData(ar, cur, pPrev, fill);
    } catch (...) {
        fill.Before(cur.size);
        throw;
    }
    fill.Before(cur.size);
}

void DecodeDeltaFlc(CArchive& ar, Picture& cur, const Picture& prev, CFlicLoadContext& context)
{
    // The quirk of grid files: the picture starts as the previous frame's top-left pixel
    // everywhere, not as a copy of the previous frame; only skipped lines and columns copy it.
    PendingFill fill{cur, false, 0};
    // The fill and the line copies each cover the picture at most once per chunk.
    context.SpendPicturePasses(2 * cur.size);
    if (cur.size > 0) {
        fill.value = prev.pixels[0];
        // A frame that is its own previous frame copies from itself: it is filled at once.
        if (cur.pixels == prev.pixels)
            std::memset(cur.pixels, fill.value, static_cast<std::size_t>(cur.size));
        else
            fill.bActive = true;
    }
    DecodeDeltaFlcStarted(ar, cur, &prev, fill);
}

// reached: every pixel before it has been written (for a caller that must complete the picture
// when the data ends early).
void DecodeByteRun(CArchive& ar, Picture& cur, LONGLONG& reached)
{
    const LONGLONG width = cur.width;
    for (LONGLONG y = 0; y < cur.height; ++y) {
        BYTE ignored;
        ar >> ignored;
        const LONGLONG line = y * width;
        LONGLONG x = 0;
        do {
            reached = line + x;
            signed char n;
            ar >> n;
            if (n < 0) {
                const UINT count = static_cast<UINT>(-static_cast<int>(n));
                ReadPixels(ar, cur, line + x, count);
                x += count;
            } else {
                BYTE v;
                ar >> v;
                const LONGLONG i = line + x;
                const LONGLONG end = std::min<LONGLONG>(i + n, cur.size);
                if (end > i)
                    std::memset(cur.pixels + i, v, static_cast<std::size_t>(end - i));
                x += n;
            }
        } while (x < width);
    }
}

// Ordinary palettes: a skip leaves entries as they are (the frame took the previous palette over
// whole), a count of 0 means 256. COLOR_64 holds 6-bit components, widened so that 63 is 255.
void DecodeOrdinaryPalette(CArchive& ar, CFlicFrame& frame, bool bSixBit)
{
    LONGLONG i = 0;
    WORD packets;
    ar >> packets;
    for (unsigned p = 0; p < packets && i < kPaletteSize; ++p) {
        BYTE skip, copy;
        ar >> skip >> copy;
        i += skip;
        const int n = copy == 0 ? 256 : copy;
        for (int t = 0; t < n; ++t, ++i) {
            BYTE c[3];
            ar >> c[0] >> c[1] >> c[2];
            if (bSixBit)
                for (BYTE& v : c)
                    v = static_cast<BYTE>((v << 2) | ((v & 0x3F) >> 4));
            if (i < kPaletteSize)
                frame.m_palette[i] = static_cast<DWORD>(c[0]) | static_cast<DWORD>(c[1]) << 8 | static_cast<DWORD>(c[2]) << 16;
        }
    }
}

// Byte-oriented delta of FLI files: the first line, a line count, then per line a packet count
// and packets of a column skip and a signed size (literal bytes, or one byte repeated).
void DecodeDeltaFliData(CArchive& ar, Picture& cur, PendingFill& start)
{
    WORD first, lines;
    ar >> first >> lines;
    for (LONGLONG y = first; y < LONGLONG{first} + lines; ++y) {
        // A line count past the picture codes nothing that can be shown.
        if (y >= cur.height)
            break;
        BYTE packets;
        ar >> packets;
        LONGLONG i = y * cur.width;
        for (unsigned p = 0; p < packets; ++p) {
            BYTE skip;
            signed char n;
            ar >> skip >> n;
            i += skip;
            if (n > 0) {
                // Started first: bytes the file ends before keep the previous frame's.
                start.Before(i + n);
                ReadPixels(ar, cur, i, static_cast<UINT>(n));
                i += n;
            } else if (n < 0) {
                BYTE v;
                ar >> v;
                const LONGLONG end = std::min<LONGLONG>(i - n, cur.size);
                start.Before(i);
                if (end > i)
                    std::memset(cur.pixels + i, v, static_cast<std::size_t>(end - i));
                start.After(end);
                i -= n;
            }
        }
    }
}

// The delta changes a copy of the previous frame (pStart; nullptr when the picture already is
// one), made as it goes.
void DecodeDeltaFli(CArchive& ar, Picture& cur, const Picture* pStart)
{
    PendingFill start{cur, pStart != nullptr && pStart->pixels != cur.pixels, 0,
                      pStart != nullptr ? pStart->pixels : nullptr};
    try {
        DecodeDeltaFliData(ar, cur, start);
    } catch (...) {
        start.Before(cur.size);
        throw;
    }
    start.Before(cur.size);
}

// Reading one frame of an ordinary file from its own bytes (the frame record's body).
class COrdinaryFrameDecoder {
public:
    COrdinaryFrameDecoder(CFlicLoadContext& context, CFlicFrame& frame, const CFlicFrame& prev)
        : m_context(context), m_frame(frame), m_cur(context, frame.m_pPixels), m_prev(context, prev.m_pPixels),
          m_bStarted(frame.m_nIndex == 0)
    {
    }

    // Decodes the chunks that fit in the frame's nBytes. Each chunk's next one starts where its
    // size says, clamped to the frame, whatever its decoder read: a chunk whose data is shorter
    // than it claims ends at its own end and costs the chunks after it nothing. Returns whether
    // every chunk the frame counts lay whole in the bytes.
    bool Decode(const BYTE* pData, std::size_t nBytes)
    {
        const int nChunks = static_cast<WORD>(m_frame.m_header.chunks);
        std::size_t start = 0;
        bool bWhole = true;
        int i = 0;
        for (; i < nChunks && nBytes - start >= kChunkHeaderSize; ++i) {
            CChunkHeader& header = m_frame.m_pChunks[i].m_header;
            const BYTE* p = pData + start;
            header.size = static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
            header.type = static_cast<WORD>(p[4] | p[5] << 8);
            m_frame.m_nChunksRead = i + 1;
            bWhole = bWhole && header.size <= nBytes - start;
            // A size below the header's own still moves on past the header.
            std::size_t end = start + std::clamp<std::size_t>(header.size, kChunkHeaderSize, nBytes - start);
            // FLI_COPY holds width x height bytes whatever its size says: Animator Pro writes some
            // sizes 2 bytes short, and the next chunk follows the pixels.
            const std::size_t dataEnd = header.type == FLI_COPY ? nBytes : end;
            if (header.type == FLI_COPY)
                end = std::max(end, start + kChunkHeaderSize +
                                        std::min<std::size_t>(static_cast<std::size_t>(m_cur.size),
                                                              nBytes - start - kChunkHeaderSize));
            const std::size_t nData = dataEnd - start - kChunkHeaderSize;
            CMemFile file(p + kChunkHeaderSize, nData, m_context.path);
            CArchive ar(&file, CArchive::load, 4096);
            try {
                DecodeChunk(ar, header.type, nData);
            } catch (const CArchiveException& e) {
                // The chunk's data ended early: it keeps what it decoded.
                if (e.m_cause != CArchiveException::endOfFile)
                    throw;
                if (header.type == FLI_BYTE_RUN)
                    Finish(m_nWritten);
            }
            start = end;
        }
        Start();
        return bWhole && i == nChunks;
    }

private:
    // The ordinary rule: a frame starts as a copy of the one before. The copy is made only when a
    // chunk draws on it; a chunk that overwrites every pixel (BYTE_RUN, FLI_COPY, BLACK) as the
    // frame's first picture chunk makes it needless, and a delta makes it as it goes. Frame 0
    // starts black: its buffer is zeroed.
    void Start()
    {
        if (!m_bStarted)
            CopyFromPrevious(m_cur, m_prev, 0, m_cur.size);
        m_bStarted = true;
    }

    // What a frame shows when a chunk that overwrites it ended early: what was decoded, the rest
    // as before.
    void Finish(LONGLONG nWritten)
    {
        if (!m_bStarted)
            CopyFromPrevious(m_cur, m_prev, nWritten, m_cur.size - nWritten);
        m_bStarted = true;
    }

    // The chunk's payload is the archive's nData bytes.
    void DecodeChunk(CArchive& ar, WORD type, std::size_t nData)
    {
        switch (type) {
        case FLI_COLOR_256:
        case FLI_COLOR_64:
            DecodeOrdinaryPalette(ar, m_frame, type == FLI_COLOR_64);
            break;
        case FLI_DELTA_FLC: {
            // A frame not yet started is copied from the previous one as the delta goes, the
            // pixels it codes not copied first; it has started also when the data ends early.
            PendingFill start{m_cur, !m_bStarted && m_cur.pixels != m_prev.pixels, 0, m_prev.pixels};
            m_bStarted = true;
            DecodeDeltaFlcStarted(ar, m_cur, nullptr, start);
            break;
        }
        case FLI_DELTA_FLI: {
            // Started before it decodes: a delta whose data ends early has started the frame.
            const Picture* pStart = m_bStarted ? nullptr : &m_prev;
            m_bStarted = true;
            DecodeDeltaFli(ar, m_cur, pStart);
            break;
        }
        case FLI_BLACK:
            // A 6-byte chunk clearing the whole picture: charged like a delta's fill.
            m_context.SpendPicturePasses(m_cur.size);
            if (m_cur.size > 0)
                std::memset(m_cur.pixels, 0, static_cast<std::size_t>(m_cur.size));
            m_bStarted = true;
            break;
        case FLI_BYTE_RUN:
            m_nWritten = m_bStarted ? m_cur.size : 0;
            DecodeByteRun(ar, m_cur, m_nWritten);
            m_bStarted = true;
            break;
        case FLI_COPY: {
            // Bytes the frame does not hold leave the previous pixels.
            const LONGLONG n = std::min<LONGLONG>(m_cur.size, static_cast<LONGLONG>(nData));
            if (n > 0)
                ar.ReadExact(m_cur.pixels, static_cast<UINT>(n));
            Finish(n);
            break;
        }
        default:
            // PSTAMP (a thumbnail) and the chunks other programs add: skipped by their size.
            break;
        }
    }

    CFlicLoadContext& m_context;
    CFlicFrame& m_frame;
    Picture m_cur;
    Picture m_prev;
    bool m_bStarted;
    LONGLONG m_nWritten = 0;  // of a BYTE_RUN overwriting a frame not yet started
};

}  // namespace

void CFlicLoadContext::ReportUnknownType(WORD type)
{
    if (m_reportedTypes.test(type))
        return;
    m_reportedTypes.set(type);
    if (m_pReporter != nullptr)
        m_pReporter->OnUnknownChunkType(type);
}

void CFlicLoadContext::SpendPicturePasses(LONGLONG nBytes)
{
    if (!budget.SpendPicturePasses(nBytes))
        throw CFlicFormatException(CFlicFormatException::tooMuchDecoding, path);
}

bool DecodeOrdinaryFrame(CFlicLoadContext& context, CFlicFrame& frame, const CFlicFrame& prev, const BYTE* pData,
                         std::size_t nBytes)
{
    return COrdinaryFrameDecoder(context, frame, prev).Decode(pData, nBytes);
}

void DecodeGridChunk(CArchive& ar, CFlicLoadContext& context, const CChunkHeader& header, CFlicFrame& frame,
                     const CFlicFrame& prev)
{
    switch (header.type) {
    case FLI_COLOR_256:
        DecodeColor256(ar, frame, prev);
        break;
    case FLI_DELTA_FLC: {
        Picture cur(context, frame.m_pPixels);
        const Picture before(context, prev.m_pPixels);
        DecodeDeltaFlc(ar, cur, before, context);
        break;
    }
    case FLI_BYTE_RUN: {
        Picture cur(context, frame.m_pPixels);
        LONGLONG reached = 0;
        DecodeByteRun(ar, cur, reached);
        break;
    }
    // The chunk types of FLI files, which an FLI encoder given grid words writes, mean what they
    // mean in ordinary files.
    case FLI_COLOR_64:
        DecodeOrdinaryPalette(ar, frame, true);
        break;
    case FLI_DELTA_FLI: {
        // Its lines change a copy of the previous frame, charged like a delta's line copies.
        Picture cur(context, frame.m_pPixels);
        context.SpendPicturePasses(cur.size);
        const Picture before(context, prev.m_pPixels);
        DecodeDeltaFli(ar, cur, &before);
        break;
    }
    case FLI_BLACK: {
        Picture cur(context, frame.m_pPixels);
        context.SpendPicturePasses(cur.size);
        if (cur.size > 0)
            std::memset(cur.pixels, 0, static_cast<std::size_t>(cur.size));
        break;
    }
    case FLI_COPY: {
        // Width x height bytes, whatever the chunk's size says (Animator Pro writes some sizes 2
        // bytes short); the next chunk follows them.
        Picture cur(context, frame.m_pPixels);
        if (cur.size > 0)
            ar.ReadExact(cur.pixels, static_cast<UINT>(cur.size));
        break;
    }
    default:
        context.ReportUnknownType(header.type);
        break;
    }
}
