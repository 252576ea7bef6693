#include "platform/core/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/core/memory.h"

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile),
      m_bLoading((nMode & load) != 0),
      m_bUserBuf(lpBuf != nullptr),
      m_nBufSize(static_cast<UINT>(std::max(nBufSize, 16)))
{
    m_lpBufStart = m_bUserBuf ? static_cast<BYTE*>(lpBuf) : AfxNewArray<BYTE>(m_nBufSize);
    m_lpBufCur = m_lpBufStart;
    // Loading starts empty; storing starts with the whole buffer free.
    m_lpBufMax = m_bLoading ? m_lpBufStart : m_lpBufStart + m_nBufSize;
}

CArchive::~CArchive()
{
    // Storing archives are flushed by Close; an archive left by an exception drops its bytes.
    if (!m_bUserBuf)
        delete[] m_lpBufStart;
}

ULONGLONG CArchive::GetPosition() const
{
    if (m_bLoading)
        return m_nFileBytes - static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    return m_nFileBytes + static_cast<ULONGLONG>(m_lpBufCur - m_lpBufStart);
}

void CArchive::ThrowEndOfFile() const
{
    AfxThrowArchiveException(CArchiveException::endOfFile);
}

void CArchive::FillBuffer(UINT nBytesNeeded)
{
    if (Refill(nBytesNeeded) < nBytesNeeded)
        ThrowEndOfFile();
}

std::size_t CArchive::Refill(UINT nBytesNeeded)
{
    if (!m_bLoading)
        AfxThrowArchiveException(CArchiveException::writeOnly);
    const std::size_t unread = static_cast<std::size_t>(m_lpBufMax - m_lpBufCur);
    if (unread > 0 && m_lpBufCur != m_lpBufStart)
        std::memmove(m_lpBufStart, m_lpBufCur, unread);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + unread;
    std::size_t present = unread;
    while (present < nBytesNeeded && present < m_nBufSize) {
        const UINT n = m_pFile->Read(m_lpBufMax, static_cast<UINT>(m_nBufSize - present));
        if (n == 0)
            break;
        m_lpBufMax += n;
        present += n;
        m_nFileBytes += n;
    }
    return present;
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        if (m_lpBufCur == m_lpBufMax && Refill(1) == 0)
            break;
        const UINT n = std::min<UINT>(nMax - done, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
        std::memcpy(out + done, m_lpBufCur, n);
        m_lpBufCur += n;
        done += n;
    }
    return done;
}

void CArchive::ReadExact(void* lpBuf, UINT nCount)
{
    if (static_cast<UINT>(m_lpBufMax - m_lpBufCur) >= nCount) {
        std::memcpy(lpBuf, m_lpBufCur, nCount);
        m_lpBufCur += nCount;
        return;
    }
    if (Read(lpBuf, nCount) != nCount)
        ThrowEndOfFile();
}

void CArchive::Skip(ULONGLONG nCount)
{
    while (nCount > 0) {
        if (m_lpBufCur == m_lpBufMax)
            FillBuffer(1);
        const ULONGLONG n = std::min<ULONGLONG>(nCount, static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur));
        m_lpBufCur += n;
        nCount -= n;
    }
}

const BYTE* CArchive::Peek(UINT nCount)
{
    if (nCount > m_nBufSize)
        ThrowEndOfFile();
    if (static_cast<UINT>(m_lpBufMax - m_lpBufCur) < nCount)
        FillBuffer(nCount);
    return m_lpBufCur;
}

CArchive& CArchive::operator<<(BYTE b)
{
    Write(&b, 1);
    return *this;
}

CArchive& CArchive::operator<<(WORD w)
{
    const BYTE bytes[2] = {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)};
    Write(bytes, 2);
    return *this;
}

CArchive& CArchive::operator<<(DWORD dw)
{
    const BYTE bytes[4] = {static_cast<BYTE>(dw), static_cast<BYTE>(dw >> 8), static_cast<BYTE>(dw >> 16),
                           static_cast<BYTE>(dw >> 24)};
    Write(bytes, 4);
    return *this;
}

void CArchive::Write(const void* lpBuf, UINT nCount)
{
    if (m_bLoading)
        AfxThrowArchiveException(CArchiveException::readOnly);
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    while (nCount > 0) {
        if (m_lpBufCur == m_lpBufMax)
            Flush();
        const UINT n = std::min<UINT>(nCount, static_cast<UINT>(m_lpBufMax - m_lpBufCur));
        std::memcpy(m_lpBufCur, p, n);
        m_lpBufCur += n;
        p += n;
        nCount -= n;
    }
}

void CArchive::Flush()
{
    if (m_bLoading || m_lpBufCur == m_lpBufStart)
        return;
    const UINT n = static_cast<UINT>(m_lpBufCur - m_lpBufStart);
    m_pFile->Write(m_lpBufStart, n);
    m_nFileBytes += n;
    m_lpBufCur = m_lpBufStart;
}

void CArchive::Close()
{
    Flush();
    m_pFile = nullptr;
}
