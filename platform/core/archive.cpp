/*
 * Hands out bytes from the unread window between m_lpBufCur and m_lpBufMax, which starts empty.
 * When the window runs short, Refill moves the rest to the front and tops it up through
 * ReadFromFile, which alone reads the file, counts its bytes and applies the limit. At the end of
 * the file Read returns a short count, while ReadExact, Skip and Peek throw.
 */
#include "platform/core/archive.h"

#include <algorithm>
#include <cstring>

#include "platform/core/memory.h"

// The size is raised to at least 16 while still signed, so a negative one does not become a huge
// UINT; a caller's lpBuf must hold that many bytes.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf)
    : m_pFile(pFile),
      m_bLoading((nMode & load) != 0),
      m_bUserBuf(lpBuf != nullptr),
      m_nBufSize(static_cast<UINT>(std::max(nBufSize, 16)))
{
    m_lpBufStart = m_bUserBuf ? static_cast<BYTE*>(lpBuf) : AfxNewArray<BYTE>(m_nBufSize);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart;
}

CArchive::~CArchive()
{
    if (!m_bUserBuf)
        delete[] m_lpBufStart;
}

ULONGLONG CArchive::GetPosition() const
{
    // With 4096 bytes read and 4086 of them unread, the position is 10.
    return m_nFileBytes - static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
}

void CArchive::ThrowEndOfFile() const
{
    AfxThrowArchiveException(CArchiveException::endOfFile, m_pFile->GetFilePath());
}

void CArchive::ThrowReadLimit() const
{
    AfxThrowArchiveException(CArchiveException::readLimit, m_pFile->GetFilePath());
}

void CArchive::FillBuffer(UINT nBytesNeeded)
{
    if (Refill(nBytesNeeded) < nBytesNeeded)
        ThrowEndOfFile();
}

std::size_t CArchive::Refill(UINT nBytesNeeded)
{
    if (!m_bLoading)
        return 0;
    const std::size_t unread = static_cast<std::size_t>(m_lpBufMax - m_lpBufCur);
    // The two ranges can overlap, hence memmove.
    if (unread > 0 && m_lpBufCur != m_lpBufStart)
        std::memmove(m_lpBufStart, m_lpBufCur, unread);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + unread;
    std::size_t present = unread;
    // One read may bring fewer bytes than asked for, as from a pipe, so reading goes on until the
    // need is met.
    while (present < nBytesNeeded && present < m_nBufSize) {
        const UINT n = ReadFromFile(m_lpBufMax, static_cast<UINT>(m_nBufSize - present));
        if (n == 0)
            break;
        m_lpBufMax += n;
        present += n;
    }
    return present;
}

UINT CArchive::ReadFromFile(BYTE* lpBuf, UINT nMax)
{
    // With a limit of 100 and 90 bytes read, at most 10 are asked for; once they are in, the next
    // call throws without reading.
    const ULONGLONG allowed = m_nReadLimit > m_nFileBytes ? m_nReadLimit - m_nFileBytes : 0;
    if (allowed == 0)
        ThrowReadLimit();
    const UINT n = m_pFile->Read(lpBuf, static_cast<UINT>(std::min<ULONGLONG>(nMax, allowed)));
    m_nFileBytes += n;
    return n;
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    BYTE* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        // The direct read needs an empty buffer, or file data would overtake the bytes still
        // waiting there.
        if (m_lpBufCur == m_lpBufMax && m_bLoading && nMax - done >= m_nBufSize) {
            const UINT n = ReadFromFile(out + done, nMax - done);
            if (n == 0)
                break;
            done += n;
            continue;
        }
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
    // The pointer holds only until the next refill, which moves or overwrites the bytes.
    return m_lpBufCur;
}
