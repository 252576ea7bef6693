#include "flic/flic_file.h"

#include <algorithm>
#include <cstring>

#include "platform/core/memory.h"

void CZeroedBytesDeleter::operator()(BYTE* p) const noexcept
{
    AfxFreeBytes(p);
}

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
    }
}

LONGLONG CFlicFile::GetFrameCount() const
{
    if (m_pFrames == nullptr)
        return 0;
    return LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
}

void CFlicFile::Load(CString path)
{
    CFile file;
    CArchive ar(&file, CArchive::load, 4096);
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

    const LONGLONG nFrames = LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
    const LONGLONG nPixels = LONGLONG{m_header.width} * m_header.height;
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

    m_pPixelStore.reset(AfxAllocZeroedBytes(nFrames * nPixels));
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
