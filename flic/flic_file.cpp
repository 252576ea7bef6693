#include "flic/flic_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

void CFlicFrame::Serialize(CArchive& ar)
{
    // A grid file's frame header is read whole but its size and type are not looked at: the
    // chunks alone say where the next frame starts, as the files of this viewer are written.
    m_header.Serialize(ar);
    if (ar.IsLoading()) {
        // A count with its sign bit set cannot be allocated.
        const LONGLONG count = m_header.chunks;
        if (count < 0)
            AfxThrowMemoryException();
        m_pFile->m_budget.SpendMemory(count * static_cast<LONGLONG>(sizeof(CFlicChunk)));
        m_pChunks.reset(AfxNewArray<CFlicChunk>(count));
    }
    for (int i = 0; i < m_header.chunks; ++i) {
        m_pChunks[i].m_pFrame = this;
        m_pChunks[i].m_pPrev = m_pPrev;
        m_pChunks[i].Serialize(ar);
        m_nChunksRead = i + 1;
    }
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

void CFlicFile::Load(CString path)
{
    CFile file;
    // Read 64 KiB at a time: a few reads for a whole sprite file, where 4 KiB took a hundred.
    CArchive ar(&file, CArchive::load, 64 * 1024);
    // A file that does not open fails at the first read, with the path and the open's reason.
    file.Open(path, CFile::modeRead | CFile::shareDenyNone);
    Serialize(ar);
}

void CFlicFile::Serialize(CArchive& ar)
{
    m_header.Serialize(ar);
    if (!ar.IsLoading())
        return;
    m_pFrames.reset();
    m_pPixelStore.reset();

    const CString path = ar.GetFile()->GetFilePath();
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
    m_budget = CFlicLoadBudget();
    m_budget.nMemoryLeft = CFlicLoadBudget::kMemoryBytes;
    m_budget.SpendMemory(nFrames * static_cast<LONGLONG>(sizeof(CFlicFrame)));
    m_budget.SpendMemory(nFrames * nPixels);
    if (nFrames * nPixels > CFlicLoadBudget::kLargestFileSheetBytes / 4)
        AfxThrowMemoryException();
    m_budget.nPicturePassBytesLeft =
        CFlicLoadBudget::kPicturePassesPerFrame * nFrames * nPixels + CFlicLoadBudget::kPicturePassFloorBytes;
    ar.SetReadLimit(ar.GetPosition() + CFlicLoadBudget::kReadBytesPerPixel * nFrames * nPixels +
                    CFlicLoadBudget::kReadFloorBytes);

    m_pPixelStore = AfxAllocZeroedBytes(nFrames * nPixels);
    m_pFrames.reset(AfxNewArray<CFlicFrame>(nFrames));
    for (LONGLONG k = 0; k < nFrames; ++k) {
        CFlicFrame& frame = m_pFrames[k];
        frame.m_nIndex = static_cast<int>(k);
        frame.m_pFile = this;
        frame.m_pPixels = m_pPixelStore.get() + k * nPixels;
        if (k >= 1)
            frame.m_pPrev = &m_pFrames[k - 1];
    }
    m_pFrames[0].m_pPrev = &m_pFrames[nFrames - 1];

    if (m_bOrdinary) {
        ReadOrdinaryFrames(ar, nFrames);
        return;
    }

    // Animator Pro writes a prefix record before the first frame; read as a frame it would
    // shift every frame after it. It is skipped by its size, but never by less than a frame
    // header: a size below 16 (Animator Pro writes 0 in empty files) still leaves its header.
    const BYTE* next = ar.Peek(kChunkHeaderSize);
    if ((next[4] | next[5] << 8) == FLI_PREFIX_TYPE) {
        const DWORD prefixSize = static_cast<DWORD>(next[0] | next[1] << 8 | next[2] << 16) |
                                 static_cast<DWORD>(next[3]) << 24;
        ar.Skip(std::max<DWORD>(prefixSize, kFrameHeaderSize));
    }

    for (LONGLONG k = 0; k < nFrames; ++k) {
        if (k >= 1)
            std::memcpy(m_pFrames[k].m_palette, m_pFrames[k - 1].m_palette, sizeof m_pFrames[k].m_palette);
        m_pFrames[k].Serialize(ar);
    }
}

namespace {

// The bytes between the file header and an ordinary file's first frame as the loader set them
// aside, then the rest of the file.
class CSetAsideFile : public CFile {
public:
    CSetAsideFile(const std::vector<BYTE>& head, CArchive& rest) : m_head(head), m_rest(rest)
    {
        m_strFileName = rest.GetFile()->GetFilePath();
    }
    UINT Read(void* lpBuf, UINT nCount) override
    {
        if (m_nHeadRead < m_head.size()) {
            const UINT n = static_cast<UINT>(std::min<std::size_t>(nCount, m_head.size() - m_nHeadRead));
            std::memcpy(lpBuf, m_head.data() + m_nHeadRead, n);
            m_nHeadRead += n;
            return n;
        }
        return m_rest.Read(lpBuf, nCount);
    }

private:
    const std::vector<BYTE>& m_head;
    std::size_t m_nHeadRead = 0;
    CArchive& m_rest;
};

DWORD Le32(const BYTE* p)
{
    return static_cast<DWORD>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<DWORD>(p[3]) << 24;
}

// The type of the record that starts next, or 0 where no record header fits before the end.
WORD NextRecordType(CArchive& ar)
{
    try {
        const BYTE* p = ar.Peek(kChunkHeaderSize);
        return static_cast<WORD>(p[4] | p[5] << 8);
    } catch (const CArchiveException&) {
        return 0;
    }
}

// The most the loader sets aside to learn whether oframe1 points at a frame record.
constexpr DWORD kLargestFirstFrameOffset = DWORD{1} << 20;

}  // namespace

void CFlicFile::ReadOrdinaryFrames(CArchive& ar, LONGLONG nFrames)
{
    const CString path = ar.GetFile()->GetFilePath();

    // FLC's oframe1 says where frame 0 starts. It is followed when a frame record stands there;
    // otherwise (FLI has no such field) frames start after the header, records before them
    // skipped by their size. The bytes in between are set aside until that is known.
    std::vector<BYTE> head;
    if (m_header.type == FLIC_TYPE_FLC && m_header.oframe1 > kFlicHeaderSize &&
        m_header.oframe1 - kFlicHeaderSize <= kLargestFirstFrameOffset) {
        head.resize(m_header.oframe1 - kFlicHeaderSize);
        head.resize(ar.Read(head.data(), static_cast<UINT>(head.size())));
        if (head.size() == m_header.oframe1 - kFlicHeaderSize && NextRecordType(ar) == FLI_FRAME_TYPE)
            head.clear();
    }
    CSetAsideFile file(head, ar);
    CArchive setAside(&file, CArchive::load, 4096);
    CArchive& in = head.empty() ? ar : setAside;

    std::vector<BYTE> body;
    for (LONGLONG k = 0; k < nFrames; ++k) {
        CFlicFrame& frame = m_pFrames[k];
        // Prefix records, segment tables and anything else at frame level go by their size, but
        // never by less than a frame header, so that each costs bytes of the file.
        for (;;) {
            const BYTE* p = in.Peek(kChunkHeaderSize);
            if ((p[4] | p[5] << 8) == FLI_FRAME_TYPE)
                break;
            in.Skip(std::max<DWORD>(Le32(p), kFrameHeaderSize));
        }
        frame.m_header.Serialize(in);
        const LONGLONG nChunks = frame.m_header.chunks;
        if (nChunks < 0)
            AfxThrowMemoryException();
        m_budget.SpendMemory(nChunks * static_cast<LONGLONG>(sizeof(CFlicChunk)));
        frame.m_pChunks.reset(AfxNewArray<CFlicChunk>(nChunks));

        // The frame's size is honoured: the next frame starts where it says, whatever the chunks
        // do. The body is read in steps, so a size far beyond the file costs only what is there.
        const ULONGLONG nBody = std::max<DWORD>(frame.m_header.size, kFrameHeaderSize) - kFrameHeaderSize;
        body.clear();
        while (body.size() < nBody) {
            const std::size_t old = body.size();
            const std::size_t step = static_cast<std::size_t>(std::min<ULONGLONG>(nBody - old, std::size_t{1} << 20));
            body.resize(old + step);
            const UINT n = in.Read(body.data() + old, static_cast<UINT>(step));
            body.resize(old + n);
            if (n < step)
                break;
        }
        if (k >= 1)
            std::memcpy(frame.m_palette, m_pFrames[k - 1].m_palette, sizeof frame.m_palette);
        DecodeOrdinaryFrame(frame, body.data(), body.size(), path);
    }
    m_bRingFrame = NextRecordType(in) == FLI_FRAME_TYPE;
}
