// The chunk decoders. Every position a file codes is addressed linearly (a pixel past a row's
// end is a pixel of the next row) and every access outside the picture is dropped, so no count
// in a file can reach memory that is not the frame's.
#include <algorithm>
#include <cstring>

#include "flic/flic_file.h"

namespace {

// A frame's pixels as the decoders address them: nothing at all when a side is not positive.
struct Picture {
    BYTE* pixels;
    LONGLONG width;
    LONGLONG height;
    LONGLONG size;

    Picture(const CFlicFrame& frame, BYTE* p)
        : pixels(p), width(frame.m_pFile->m_header.width), height(frame.m_pFile->m_header.height)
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

void DecodeDeltaFlc(CArchive& ar, Picture& cur, const Picture& prev, CFlicLoadBudget& budget)
{
    // The fill and the line copies each cover the picture at most once per chunk.
    if (!budget.SpendPicturePasses(2 * cur.size))
        throw CFlicFormatException(CFlicFormatException::tooMuchDecoding, ar.GetFile()->GetFilePath());
    // The quirk of grid files: the picture starts as the previous frame's top-left pixel
    // everywhere, not as a copy of the previous frame; only skipped lines and columns copy it.
    if (cur.size > 0)
        std::memset(cur.pixels, prev.pixels[0], static_cast<std::size_t>(cur.size));

    const LONGLONG width = cur.width;
    // Lines at or past the last one hold no pixels; y stops there so it cannot overflow.
    const LONGLONG lastLine = std::max<LONGLONG>(cur.height, 0);
    SHORT groups;
    ar >> groups;
    LONGLONG y = 0;
    for (int g = 0; g < groups; ++g) {
        WORD op;
        for (;;) {
            ar >> op;
            const unsigned kind = op >> 14;
            if (kind == 0)
                break;
            if (kind == 3) {
                const LONGLONG skip = -static_cast<LONGLONG>(static_cast<SHORT>(op));
                const LONGLONG end = std::min(y + skip, lastLine);
                if (end > y)
                    CopyFromPrevious(cur, prev, y * width, (end - y) * width);
                y = end;
            } else if (kind == 2 && y < lastLine) {
                cur.Put(y * width + width - 1, static_cast<BYTE>(op & 0xFF));
            }
        }
        const LONGLONG line = y * width;
        LONGLONG x = 0;
        for (unsigned p = 0; p < op; ++p) {
            BYTE skip;
            ar >> skip;
            if (y < lastLine)
                CopyFromPrevious(cur, prev, line + x, skip);
            x += skip;
            signed char n;
            ar >> n;
            if (n > 0) {
                const UINT bytes = 2 * static_cast<UINT>(n);
                if (y < lastLine)
                    ReadPixels(ar, cur, line + x, bytes);
                else
                    ar.Skip(bytes);
                x += bytes;
            } else if (n < 0) {
                BYTE pair[2];
                ar >> pair[0] >> pair[1];
                const LONGLONG count = -static_cast<LONGLONG>(n);
                const LONGLONG i = line + x;
                if (y < lastLine) {
                    if (pair[0] == pair[1] && i + 2 * count <= cur.size) {
                        std::memset(cur.pixels + i, pair[0], static_cast<std::size_t>(2 * count));
                    } else {
                        for (LONGLONG t = 0; t < 2 * count; ++t)
                            cur.Put(i + t, pair[t & 1]);
                    }
                }
                x += 2 * count;
            }
        }
        y = std::min(y + 1, lastLine);
    }
}

void DecodeByteRun(CArchive& ar, Picture& cur)
{
    const LONGLONG width = cur.width;
    for (LONGLONG y = 0; y < cur.height; ++y) {
        BYTE ignored;
        ar >> ignored;
        const LONGLONG line = y * width;
        LONGLONG x = 0;
        do {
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

}  // namespace

void CFlicChunk::Serialize(CArchive& ar)
{
    const ULONGLONG start = ar.GetPosition();
    m_header.Serialize(ar);
    if (ar.IsStoring())
        return;

    CFlicFrame& frame = *m_pFrame;
    CFlicLoadBudget& budget = frame.m_pFile->m_budget;
    switch (m_header.type) {
    case FLI_COLOR_256:
        DecodeColor256(ar, frame, *m_pPrev);
        break;
    case FLI_DELTA_FLC: {
        Picture cur(frame, frame.m_pPixels);
        DecodeDeltaFlc(ar, cur, Picture(*m_pPrev, m_pPrev->m_pPixels), budget);
        break;
    }
    case FLI_BYTE_RUN: {
        Picture cur(frame, frame.m_pPixels);
        DecodeByteRun(ar, cur);
        break;
    }
    default:
        // One report per type and load: a file of many such chunks would otherwise ask once for
        // each.
        if (!budget.unknownTypesReported.test(m_header.type)) {
            budget.unknownTypesReported.set(m_header.type);
            if (frame.m_pFile->m_pReporter != nullptr)
                frame.m_pFile->m_pReporter->OnUnknownChunkType(m_header.type);
        }
        break;
    }

    // Encoders pad chunks and write chunk types this viewer does not draw: each chunk ends where
    // its header says, unless its data already ran past that.
    const ULONGLONG used = ar.GetPosition() - start;
    if (used < m_header.size)
        ar.Skip(m_header.size - used);
}
