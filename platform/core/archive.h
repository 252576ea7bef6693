// CArchive: buffered, strictly sequential reading of little-endian values from a CFile. Loading
// refills the buffer only when a value needs more bytes than it holds; a value the file cannot
// complete raises CArchiveException with the end-of-file cause, naming the file. Nothing in the
// program writes through an archive: a storing archive takes and gives nothing.
#pragma once

#include "platform/core/file.h"

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_bLoading; }
    BOOL IsStoring() const { return !m_bLoading; }
    CFile* GetFile() const { return m_pFile; }

    // Bytes taken from the archive so far.
    ULONGLONG GetPosition() const;
    // Bounds the bytes read from the file, counted from its start, to nMaxBytes: a value that
    // needs bytes past the bound raises CArchiveException with the readLimit cause, so that no
    // file (a pipe of endless data among them) makes a load read without end.
    void SetReadLimit(ULONGLONG nMaxBytes) { m_nReadLimit = nMaxBytes; }
    ULONGLONG GetReadLimit() const { return m_nReadLimit; }

    CArchive& operator>>(BYTE& b)
    {
        if (m_lpBufCur == m_lpBufMax)
            FillBuffer(1);
        b = *m_lpBufCur++;
        return *this;
    }
    CArchive& operator>>(WORD& w)
    {
        if (m_lpBufMax - m_lpBufCur < 2)
            FillBuffer(2);
        w = static_cast<WORD>(m_lpBufCur[0] | m_lpBufCur[1] << 8);
        m_lpBufCur += 2;
        return *this;
    }
    CArchive& operator>>(DWORD& dw)
    {
        if (m_lpBufMax - m_lpBufCur < 4)
            FillBuffer(4);
        dw = static_cast<DWORD>(m_lpBufCur[0]) | static_cast<DWORD>(m_lpBufCur[1]) << 8 |
             static_cast<DWORD>(m_lpBufCur[2]) << 16 | static_cast<DWORD>(m_lpBufCur[3]) << 24;
        m_lpBufCur += 4;
        return *this;
    }
    CArchive& operator>>(SHORT& n)
    {
        WORD w;
        *this >> w;
        n = static_cast<SHORT>(w);
        return *this;
    }
    CArchive& operator>>(signed char& n)
    {
        BYTE b;
        *this >> b;
        n = static_cast<signed char>(b);
        return *this;
    }

    // Reads up to nMax bytes and returns how many there were before the end of the file. A read
    // larger than the buffer goes straight from the file into lpBuf.
    UINT Read(void* lpBuf, UINT nMax);
    // Reads exactly nCount bytes, or raises the end-of-file exception.
    void ReadExact(void* lpBuf, UINT nCount);
    // Reads and discards nCount bytes, or raises the end-of-file exception.
    void Skip(ULONGLONG nCount);
    // The next nCount bytes (at most the buffer's size) without taking them.
    const BYTE* Peek(UINT nCount);

private:
    // Makes at least nBytesNeeded unread bytes available in the buffer, or throws.
    void FillBuffer(UINT nBytesNeeded);
    // Moves the unread bytes to the front and reads from the file until nBytesNeeded are there,
    // the buffer is full or the file ends; returns how many unread bytes the buffer holds.
    std::size_t Refill(UINT nBytesNeeded);
    // One read of the file, within the read limit, into lpBuf; 0 at the end of the file.
    UINT ReadFromFile(BYTE* lpBuf, UINT nMax);
    [[noreturn]] void ThrowEndOfFile() const;
    [[noreturn]] void ThrowReadLimit() const;

    CFile* m_pFile;
    bool m_bLoading;
    bool m_bUserBuf;
    UINT m_nBufSize;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax;
    ULONGLONG m_nFileBytes = 0;  // bytes read from the file into the buffer
    ULONGLONG m_nReadLimit = ~ULONGLONG{0};
};
