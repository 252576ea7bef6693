#include "flic/flic_file.h"

#include <algorithm>
#include <cstring>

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
    case noSpriteGrid:
        return CString::FormatMessage1("%1 holds no sprite grid.", name);
    case tooMuchDecoding:
        return CString::FormatMessage1("%1 has more picture chunks than its frames can use.", name);
    }
    return CString();
}

CFlicFrame::~CFlicFrame()
{
    delete[] m_pChunks;
    AfxFreeBytes(m_pPixels);
}

void CFlicFrame::Serialize(CArchive& ar)
{
    m_header.Serialize(ar);
    if (ar.IsLoading()) {
        // A count with its sign bit set cannot be allocated.
        const LONGLONG count = m_header.chunks;
        if (count < 0)
            AfxThrowMemoryException();
        m_pFile->m_budget.SpendMemory(count * static_cast<LONGLONG>(sizeof(CFlicChunk)));
        m_pChunks = AfxNewArray<CFlicChunk>(count);
    }
    for (int i = 0; i < m_header.chunks; ++i) {
        m_pChunks[i].m_pFrame = this;
        m_pChunks[i].m_pPrev = m_pPrev;
        m_pChunks[i].Serialize(ar);
    }
}

CFlicFile::~CFlicFile()
{
    delete[] m_pFrames;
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
    // A file that does not open fails at the first read, with the path it was given.
    file.Open(path, CFile::modeRead | CFile::shareDenyNone);
    Serialize(ar);
}

void CFlicFile::Serialize(CArchive& ar)
{
    m_header.Serialize(ar);
    if (!ar.IsLoading())
        return;
    delete[] m_pFrames;
    m_pFrames = nullptr;

    const LONGLONG nFrames = LONGLONG{m_header.rows} * (LONGLONG{m_header.lastColumn} + 1);
    const LONGLONG nPixels = LONGLONG{m_header.width} * m_header.height;
    if (nFrames < 0 || nPixels < 0)
        AfxThrowMemoryException();
    if (nFrames == 0)
        throw CFlicFormatException(CFlicFormatException::noSpriteGrid, ar.GetFile()->GetFilePath());

    // Everything is sized before anything large is allocated: a file that could never be shown
    // is refused while it has cost nothing.
    m_budget = CFlicLoadBudget();
    m_budget.nMemoryLeft = CFlicLoadBudget::kMemoryBytes;
    m_budget.SpendMemory(nFrames * static_cast<LONGLONG>(sizeof(CFlicFrame)));
    m_budget.SpendMemory(nFrames * nPixels);
    if (nFrames * nPixels > CFlicLoadBudget::kLoadSheetBytes / 4)
        AfxThrowMemoryException();
    m_budget.nPicturePassBytesLeft =
        CFlicLoadBudget::kPicturePassesPerFrame * nFrames * nPixels + CFlicLoadBudget::kPicturePassFloorBytes;

    m_pFrames = AfxNewArray<CFlicFrame>(nFrames);
    for (LONGLONG k = 0; k < nFrames; ++k) {
        CFlicFrame& frame = m_pFrames[k];
        frame.m_nIndex = static_cast<int>(k);
        frame.m_pFile = this;
        frame.m_pPixels = AfxAllocZeroedBytes(nPixels);
        if (k >= 1)
            frame.m_pPrev = &m_pFrames[k - 1];
    }
    m_pFrames[0].m_pPrev = &m_pFrames[nFrames - 1];

    // Animator Pro writes a prefix record before the first frame; read as a frame it would
    // shift every frame after it.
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
