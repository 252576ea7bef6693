#include "flic/flic_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "flic/load_context.h"
#include "platform/core/exception.h"
#include "platform/core/fault_ahead.h"
#include "platform/core/memory.h"

LONGLONG CFlicLoadBudget::PictureBytesFor(LONGLONG nPhysicalBytes)
{
    return std::max(kLeastPictureBytes, nPhysicalBytes / kPhysicalMemoryShare);
}

LONGLONG CFlicLoadBudget::LargestPixelCount(bool bOrdinary)
{
    const LONGLONG nBytes = PictureBytesFor(AfxGetPhysicalMemoryBytes());
    if (bOrdinary)
        return nBytes / kOrdinaryBytesPerPixel;
    return std::min(nBytes / kGridBytesPerPixel, kLargestBitmapBytes / LONGLONG{sizeof(DWORD)});
}

bool CFlicLoadBudget::SpendRecordBytes(LONGLONG nBytes)
{
    if (nBytes < 0 || nBytes > nRecordBytesLeft)
        return false;
    nRecordBytesLeft -= nBytes;
    return true;
}

bool CFlicLoadBudget::SpendPicturePasses(LONGLONG nBytes)
{
    if (nBytes > nPicturePassBytesLeft)
        return false;
    nPicturePassBytesLeft -= nBytes;
    return true;
}

namespace {

// A size for people: "4.7 GiB", "88.0 MiB", "512 bytes".
std::string SizeText(LONGLONG nBytes)
{
    const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
    if (nBytes < 1024)
        return std::to_string(nBytes) + " bytes";
    double size = static_cast<double>(nBytes);
    int unit = -1;
    // Sizes that would show as 1024.0 of a unit show as 1.0 of the next.
    while (size >= 1023.95 && unit + 1 < static_cast<int>(std::size(units))) {
        size /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", size, units[unit]);
    return text;
}

}  // namespace

CString CFlicFormatException::GetErrorMessage() const
{
    const CString name = AfxFileNameForMessage(m_strFileName);
    switch (m_cause) {
    case notFlic:
        return CString::FormatMessage1("%1 is not a FLIC animation.", name);
    case unreadFlicKind:
        return CString::FormatMessage1("%1 is a kind of FLIC animation that Kovalin does not read.", name);
    case noSpriteGrid:
        return CString::FormatMessage1("%1 holds no sprite grid.", name);
    case noFrames:
        return CString::FormatMessage1("%1 holds no frames.", name);
    case tooMuchDecoding:
        return CString::FormatMessage1("%1 has more picture chunks than its frames can use.", name);
    case tooLarge: {
        const std::string text = "%1 asks for " + std::to_string(m_nFrames) +
                                 (m_nFrames == 1 ? " frame of " : " frames of ") + std::to_string(m_nWidth) + " x " +
                                 std::to_string(m_nHeight) + " pixels (" + SizeText(m_nFrames * m_nWidth * m_nHeight) +
                                 "), more than Kovalin loads (" + SizeText(m_nLimitPixels) + " on this machine).";
        return CString::FormatMessage1(text.c_str(), name);
    }
    case tooManyChunks:
        return CString::FormatMessage1("%1 has frames of more chunks than Kovalin loads.", name);
    }
    return CString();
}

LONGLONG CFlicFile::GetDeclaredFrameCount() const
{
    return m_bOrdinary ? m_header.frames : LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
}

int CFlicFile::GetFrameDelayMs() const
{
    if (!m_bOrdinary)
        return 40;
    if (m_header.speed == 0)
        return 70;
    const double ms = m_header.type == FLIC_TYPE_FLI ? m_header.speed * 1000.0 / 70.0 : m_header.speed;
    return static_cast<int>(std::min(std::lround(ms), 0x7FFFFFFFL));
}

DWORD CFlicFile::GetKeyColour() const
{
    return GetFrameCount() > 0 ? m_pFrames[0].m_palette[kKeyIndex] & 0x00FFFFFF : 0;
}

std::map<WORD, LONGLONG> CFlicFile::GetChunkTypeCounts() const
{
    std::map<WORD, LONGLONG> counts;
    for (LONGLONG k = 0; k < GetFrameCount(); ++k) {
        const CFlicFrame& frame = m_pFrames[k];
        for (int i = 0; i < frame.m_nChunksRead; ++i)
            ++counts[frame.m_pChunks[i].m_header.type];
    }
    return counts;
}

void CFlicFile::Load(CString path, CFlicLoadReporter* pReporter)
{
    CFile file;
    // Read 64 KiB at a time: a few reads for a whole sprite file, where 4 KiB took a hundred.
    CArchive ar(&file, CArchive::load, 64 * 1024);
    // A file that does not open fails at the first read, with the path and the open's reason.
    file.Open(path, CFile::modeRead | CFile::shareDenyNone);
    Serialize(ar, pReporter);
}

namespace {

DWORD Le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
}

WORD Le16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// The type of the record that starts next, or 0 where no record header fits before the end.
WORD NextRecordType(CArchive& ar)
{
    try {
        return Le16(ar.Peek(kChunkHeaderSize) + 4);
    } catch (const CArchiveException&) {
        return 0;
    }
}

// Skips one record by its size, but never by less than a frame header, so that each costs bytes
// of the file: a size below 16 (Animator Pro writes 0 in empty prefix records) still leaves its
// header.
void SkipRecord(CArchive& ar)
{
    ar.Skip(std::max<DWORD>(Le32(ar.Peek(kChunkHeaderSize)), kFrameHeaderSize));
}

// The one reader of frame records, for grid and ordinary files alike: skips the records before
// frame k's, reads its header, makes its chunk array and hands the palette of the frame before
// on to it. What stands before a frame: in an ordinary file any record that is not a frame
// (prefix records, segment tables and the like); in a grid file only the prefix record Animator
// Pro writes before the first frame, which read as a frame would shift every frame after it.
void ReadFrameRecordHeader(CArchive& ar, CFlicLoadContext& context, CFlicFrame* pFrames, LONGLONG k, bool bOrdinary)
{
    CFlicFrame& frame = pFrames[k];
    if (bOrdinary) {
        while (Le16(ar.Peek(kChunkHeaderSize) + 4) != FLI_FRAME_TYPE)
            SkipRecord(ar);
    } else if (k == 0 && Le16(ar.Peek(kChunkHeaderSize) + 4) == FLI_PREFIX_TYPE) {
        SkipRecord(ar);
    }
    frame.m_header.Serialize(ar);
    // The count is unsigned in ordinary files, as the format defines it; in a grid file a count
    // with its sign bit set cannot be allocated.
    LONGLONG nChunks = bOrdinary ? LONGLONG{static_cast<WORD>(frame.m_header.chunks)} : frame.m_header.chunks;
    // An ordinary frame's chunks end with its bytes, each taking at least a chunk header.
    if (bOrdinary)
        nChunks = std::min<LONGLONG>(nChunks, (std::max<DWORD>(frame.m_header.size, kFrameHeaderSize) -
                                               kFrameHeaderSize) / kChunkHeaderSize);
    if (nChunks < 0)
        AfxThrowMemoryException();
    if (!context.budget.SpendRecordBytes(nChunks * static_cast<LONGLONG>(sizeof(CFlicChunk))))
        throw CFlicFormatException(CFlicFormatException::tooManyChunks, context.path);
    frame.m_pChunks.reset(AfxNewArray<CFlicChunk>(nChunks));
    if (k >= 1)
        std::memcpy(frame.m_palette, pFrames[k - 1].m_palette, sizeof frame.m_palette);
}

// Reads the archive on to the end of its file, or to its read limit (bAtReadLimit), into one
// buffer of nBytes that is not cleared first. It is sized from the file's size, with a byte to
// spare so that the first read already meets the end; a file that grows meanwhile, or a pipe
// (which has no size), is read on into a buffer twice as large each time.
std::unique_ptr<BYTE[]> ReadRest(CArchive& ar, std::size_t& nBytes, bool& bAtReadLimit)
{
    constexpr ULONGLONG kLeastStep = 64 << 10;
    const ULONGLONG position = ar.GetPosition();
    const ULONGLONG length = ar.GetFile()->GetLength();
    const ULONGLONG limit = ar.GetReadLimit();
    const ULONGLONG room = limit > position ? limit - position : 0;
    ULONGLONG want = std::min(length > position ? length - position : 0, room) + 1;
    want = std::max(want, kLeastStep);
    std::unique_ptr<BYTE[]> data;
    std::size_t capacity = 0;
    nBytes = 0;
    bAtReadLimit = false;
    for (;;) {
        const ULONGLONG step = std::min<ULONGLONG>(want, std::numeric_limits<UINT>::max());
        if (nBytes + step > std::numeric_limits<std::size_t>::max())
            AfxThrowMemoryException();
        if (nBytes + step > capacity) {
            const std::size_t grown = static_cast<std::size_t>(nBytes + step);
            std::unique_ptr<BYTE[]> larger(new (std::nothrow) BYTE[grown]);
            if (larger == nullptr)
                AfxThrowMemoryException();
            if (nBytes > 0)
                std::memcpy(larger.get(), data.get(), nBytes);
            data = std::move(larger);
            capacity = grown;
        }
        const ULONGLONG before = ar.GetPosition();
        UINT n = 0;
        try {
            n = ar.Read(data.get() + nBytes, static_cast<UINT>(step));
        } catch (const CArchiveException& e) {
            if (e.m_cause != CArchiveException::readLimit)
                throw;
            // What the read took before it met the limit is kept.
            nBytes += static_cast<std::size_t>(ar.GetPosition() - before);
            bAtReadLimit = true;
            return data;
        }
        nBytes += n;
        if (n < step)
            return data;
        want = nBytes;
    }
}

}  // namespace

void CFlicFile::Serialize(CArchive& ar, CFlicLoadReporter* pReporter)
{
    m_header.Serialize(ar);
    m_pFrames.reset();
    m_pPixelStore.reset();

    CFlicLoadContext context(ar.GetFile()->GetFilePath(), pReporter);
    const CString& path = context.path;
    switch (m_header.type) {
    case FLIC_TYPE_FLI:
    case FLIC_TYPE_FLC:
        break;
    case FLIC_TYPE_DEEP_COLOR:
    case FLIC_TYPE_HUFFMAN:
    case FLIC_TYPE_BWT:
        throw CFlicFormatException(CFlicFormatException::unreadFlicKind, path);
    default:
        throw CFlicFormatException(CFlicFormatException::notFlic, path);
    }

    m_bOrdinary = m_header.rows == 0 && m_header.lastColumn == 0;
    m_bRingFrame = false;
    m_nTruncatedAt = -1;
    const LONGLONG nFrames = GetDeclaredFrameCount();
    const LONGLONG nPixels = LONGLONG{GetWidth()} * GetHeight();
    if (m_bOrdinary && (nFrames == 0 || nPixels == 0))
        throw CFlicFormatException(CFlicFormatException::noFrames, path);
    // A grid of no frames is named as such whatever its picture size says.
    if (nFrames == 0)
        throw CFlicFormatException(CFlicFormatException::noSpriteGrid, path);
    if (nFrames < 0 || nPixels < 0)
        AfxThrowMemoryException();

    // Everything is sized before anything large is allocated: a file that could never be shown
    // is refused while it has cost nothing.
    context.width = GetWidth();
    context.height = GetHeight();
    CFlicLoadBudget& budget = context.budget;
    const LONGLONG nLimitPixels = CFlicLoadBudget::LargestPixelCount(m_bOrdinary);
    if (nFrames * nPixels > nLimitPixels ||
        !budget.SpendRecordBytes(nFrames * static_cast<LONGLONG>(sizeof(CFlicFrame))))
        throw CFlicFormatException(path, nFrames, context.width, context.height, nLimitPixels);
    budget.nPicturePassBytesLeft =
        CFlicLoadBudget::kPicturePassesPerFrame * nFrames * nPixels + CFlicLoadBudget::kPicturePassFloorBytes;
    ar.SetReadLimit(ar.GetPosition() + CFlicLoadBudget::kReadBytesPerPixel * nFrames * nPixels +
                    CFlicLoadBudget::kReadFloorBytes);

    m_pPixelStore = AfxAllocZeroedBytes(nFrames * nPixels);
    m_pFrames.reset(AfxNewArray<CFlicFrame>(nFrames));
    m_nFramesHeld = nFrames;
    for (LONGLONG k = 0; k < nFrames; ++k) {
        CFlicFrame& frame = m_pFrames[k];
        frame.m_nIndex = static_cast<int>(k);
        frame.m_pPixels = m_pPixelStore.get() + k * nPixels;
        frame.m_pPrev = &m_pFrames[k >= 1 ? k - 1 : nFrames - 1];
    }

    if (m_bOrdinary)
        ReadOrdinaryFrames(ar, context, nFrames);
    else
        ReadGridFrames(ar, context, nFrames);
}

void CFlicFile::ReadGridFrames(CArchive& ar, CFlicLoadContext& context, LONGLONG nFrames)
{
    // The frames are written in order, each once: their fresh pages are faulted in on other
    // threads meanwhile.
    CFaultAhead faultAhead(m_pPixelStore.get(), static_cast<std::size_t>(nFrames * GetWidth() * GetHeight()));
    // A grid file's frame header is read whole but its size and type are not looked at: the
    // chunks alone say where the next frame starts, as the files of this viewer are written.
    for (LONGLONG k = 0; k < nFrames; ++k) {
        faultAhead.Reached(static_cast<std::size_t>(m_pFrames[k].m_pPixels - m_pPixelStore.get()));
        ReadFrameRecordHeader(ar, context, m_pFrames.get(), k, false);
        CFlicFrame& frame = m_pFrames[k];
        for (int i = 0; i < frame.m_header.chunks; ++i) {
            CChunkHeader& header = frame.m_pChunks[i].m_header;
            const ULONGLONG start = ar.GetPosition();
            header.Serialize(ar);
            DecodeGridChunk(ar, context, header, frame, *frame.m_pPrev);
            // Encoders pad chunks and write chunk types this viewer does not draw: each chunk ends
            // where its header says, unless its data already ran past that.
            const ULONGLONG used = ar.GetPosition() - start;
            if (used < header.size)
                ar.Skip(header.size - used);
            frame.m_nChunksRead = i + 1;
        }
        context.ReportGridFrame(*this, k);
    }
}

void CFlicFile::ReadOrdinaryFrames(CArchive& ar, CFlicLoadContext& context, LONGLONG nFrames)
{
    // The rest of the file, as far as the load may read, in one buffer: frame records are found
    // and decoded in it. Bytes past the read limit are left unread; a frame that would need them
    // fails as that limit.
    std::size_t nData = 0;
    bool bAtReadLimit = false;
    std::unique_ptr<BYTE[]> data = ReadRest(ar, nData, bAtReadLimit);
    // The frames are written in order, each once, from the one before: their fresh pages are
    // faulted in on other threads meanwhile. Made once the file is read, so that the read's
    // allocation does not wait for a helper's fault.
    CFaultAhead faultAhead(m_pPixelStore.get(), static_cast<std::size_t>(nFrames * GetWidth() * GetHeight()));

    // FLC's oframe1 says where frame 0 starts. It is followed when a frame record stands there;
    // otherwise (FLI has no such field) frames start after the header, records before them
    // skipped by their size.
    std::size_t start = 0;
    if (m_header.type == FLIC_TYPE_FLC && m_header.oframe1 > kFlicHeaderSize) {
        const std::size_t offset = m_header.oframe1 - kFlicHeaderSize;
        if (offset <= nData && nData - offset >= kChunkHeaderSize &&
            Le16(data.get() + offset + 4) == FLI_FRAME_TYPE)
            start = offset;
    }
    CMemFile file(data.get() + start, nData - start, context.path);
    CArchive in(&file, CArchive::load, 4096);
    // A file that ends early keeps the frames it holds, as players show them; one that ends
    // before its first frame is whole holds nothing to show.
    const auto endsIn = [&](LONGLONG k, LONGLONG nHeld) {
        if (bAtReadLimit)
            AfxThrowArchiveException(CArchiveException::readLimit, context.path);
        if (k == 0)
            AfxThrowArchiveException(CArchiveException::endOfFile, context.path);
        m_nTruncatedAt = k;
        m_nFramesHeld = nHeld;
    };
    for (LONGLONG k = 0; k < nFrames; ++k) {
        faultAhead.Reached(static_cast<std::size_t>(m_pFrames[k].m_pPixels - m_pPixelStore.get()));
        try {
            ReadFrameRecordHeader(in, context, m_pFrames.get(), k, true);
        } catch (const CArchiveException& e) {
            if (e.m_cause != CArchiveException::endOfFile)
                throw;
            endsIn(k, k);
            return;
        }
        CFlicFrame& frame = m_pFrames[k];
        // The frame's size is honoured: the next frame starts where it says, whatever the chunks
        // do.
        const std::size_t offset = start + static_cast<std::size_t>(in.GetPosition());
        const std::size_t nDeclared = std::max<DWORD>(frame.m_header.size, kFrameHeaderSize) - kFrameHeaderSize;
        const std::size_t nBody = std::min(nDeclared, nData - offset);
        const bool bChunksWhole = DecodeOrdinaryFrame(context, frame, *frame.m_pPrev, data.get() + offset, nBody);
        in.Skip(nBody);
        // A frame whose chunks are all there is whole, though its size may count a padding byte
        // more than the file holds (as hopper.fli does).
        if (nBody < nDeclared && !bChunksWhole) {
            endsIn(k, k + 1);
            return;
        }
    }
    m_bRingFrame = NextRecordType(in) == FLI_FRAME_TYPE;
}
