#include "flic/flic_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "flic/load_context.h"
#include "platform/core/exception.h"
#include "platform/core/memory.h"

void CFlicLoadBudget::SpendMemory(LONGLONG nBytes)
{
    if (nBytes < 0 || nBytes > nMemoryLeft)
        AfxThrowMemoryException();
    nMemoryLeft -= nBytes;
}

bool CFlicLoadBudget::SpendPicturePasses(LONGLONG nBytes)
{
    if (nBytes > nPicturePassBytesLeft)
        return false;
    nPicturePassBytesLeft -= nBytes;
    return true;
}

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
    }
    return CString();
}

LONGLONG CFlicFile::GetFrameCount() const
{
    if (m_pFrames == nullptr)
        return 0;
    if (m_bOrdinary)
        return m_header.frames;
    return LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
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
    // A count with its sign bit set cannot be allocated.
    const LONGLONG nChunks = frame.m_header.chunks;
    if (nChunks < 0)
        AfxThrowMemoryException();
    context.budget.SpendMemory(nChunks * static_cast<LONGLONG>(sizeof(CFlicChunk)));
    frame.m_pChunks.reset(AfxNewArray<CFlicChunk>(nChunks));
    if (k >= 1)
        std::memcpy(frame.m_palette, pFrames[k - 1].m_palette, sizeof frame.m_palette);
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
    const LONGLONG nFrames =
        m_bOrdinary ? m_header.frames : LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
    const LONGLONG nPixels = LONGLONG{m_header.width} * m_header.height;
    if (m_bOrdinary && (nFrames == 0 || m_header.width <= 0 || m_header.height <= 0))
        throw CFlicFormatException(CFlicFormatException::noFrames, path);
    // A grid of no frames is named as such whatever its picture size says.
    if (nFrames == 0)
        throw CFlicFormatException(CFlicFormatException::noSpriteGrid, path);
    if (nFrames < 0 || nPixels < 0)
        AfxThrowMemoryException();

    // Everything is sized before anything large is allocated: a file that could never be shown
    // is refused while it has cost nothing.
    context.width = m_header.width;
    context.height = m_header.height;
    CFlicLoadBudget& budget = context.budget;
    budget.SpendMemory(nFrames * static_cast<LONGLONG>(sizeof(CFlicFrame)));
    budget.SpendMemory(nFrames * nPixels);
    if (nFrames * nPixels > CFlicLoadBudget::kLargestFileSheetBytes / 4)
        AfxThrowMemoryException();
    budget.nPicturePassBytesLeft =
        CFlicLoadBudget::kPicturePassesPerFrame * nFrames * nPixels + CFlicLoadBudget::kPicturePassFloorBytes;
    ar.SetReadLimit(ar.GetPosition() + CFlicLoadBudget::kReadBytesPerPixel * nFrames * nPixels +
                    CFlicLoadBudget::kReadFloorBytes);

    m_pPixelStore = AfxAllocZeroedBytes(nFrames * nPixels);
    m_pFrames.reset(AfxNewArray<CFlicFrame>(nFrames));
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
    // A grid file's frame header is read whole but its size and type are not looked at: the
    // chunks alone say where the next frame starts, as the files of this viewer are written.
    for (LONGLONG k = 0; k < nFrames; ++k) {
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
    }
}

void CFlicFile::ReadOrdinaryFrames(CArchive& ar, CFlicLoadContext& context, LONGLONG nFrames)
{
    // The rest of the file, as far as the load may read, in one buffer: frame records are found
    // and decoded in it. Bytes past the read limit are left unread; a frame that would need them
    // fails as that limit.
    std::vector<BYTE> data;
    bool bAtReadLimit = false;
    try {
        constexpr std::size_t kStep = std::size_t{1} << 20;
        for (std::size_t n = kStep; n == kStep;) {
            const std::size_t old = data.size();
            data.resize(old + kStep);
            n = ar.Read(data.data() + old, static_cast<UINT>(kStep));
            data.resize(old + n);
        }
    } catch (const CArchiveException& e) {
        if (e.m_cause != CArchiveException::readLimit)
            throw;
        bAtReadLimit = true;
    }

    // FLC's oframe1 says where frame 0 starts. It is followed when a frame record stands there;
    // otherwise (FLI has no such field) frames start after the header, records before them
    // skipped by their size.
    std::size_t start = 0;
    if (m_header.type == FLIC_TYPE_FLC && m_header.oframe1 > kFlicHeaderSize) {
        const std::size_t offset = m_header.oframe1 - kFlicHeaderSize;
        if (offset <= data.size() && data.size() - offset >= kChunkHeaderSize &&
            Le16(data.data() + offset + 4) == FLI_FRAME_TYPE)
            start = offset;
    }
    CMemFile file(data.data() + start, data.size() - start, context.path);
    CArchive in(&file, CArchive::load, 4096);
    try {
        for (LONGLONG k = 0; k < nFrames; ++k) {
            ReadFrameRecordHeader(in, context, m_pFrames.get(), k, true);
            CFlicFrame& frame = m_pFrames[k];
            // The frame's size is honoured: the next frame starts where it says, whatever the
            // chunks do.
            const std::size_t offset = start + static_cast<std::size_t>(in.GetPosition());
            const std::size_t nBody = std::min<std::size_t>(
                std::max<DWORD>(frame.m_header.size, kFrameHeaderSize) - kFrameHeaderSize, data.size() - offset);
            DecodeOrdinaryFrame(context, frame, *frame.m_pPrev, data.data() + offset, nBody);
            in.Skip(nBody);
        }
    } catch (const CArchiveException& e) {
        if (e.m_cause == CArchiveException::endOfFile && bAtReadLimit)
            AfxThrowArchiveException(CArchiveException::readLimit, context.path);
        throw;
    }
    m_bRingFrame = NextRecordType(in) == FLI_FRAME_TYPE;
}
