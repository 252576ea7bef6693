// CFile: a file of the operating system, opened by path; CMemFile: the same over bytes in memory.
#pragma once

#include <vector>

#include "platform/core/exception.h"

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };

    CFile() = default;
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens a file. From the moment the path has been made absolute the object remembers it,
    // also when the open then fails. Only regular files open, so a directory, a pipe or a
    // device fails here instead of blocking or failing later. Returns FALSE on failure (the
    // cause goes to pError when given) and throws nothing.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Reads up to nCount bytes and returns how many were read (0 at the end of the file).
    // Reading with no file open fails with fileNotFound naming the remembered path.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Close();

    CString GetFilePath() const { return m_strFileName; }
    BOOL IsOpen() const { return m_hFile >= 0; }

protected:
    int m_hFile = -1;
    CString m_strFileName;
};

class CMemFile : public CFile {
public:
    // A file to write into; its bytes grow as they are written.
    CMemFile() = default;
    // A file to read from: a view of bytes that the caller keeps alive.
    CMemFile(const BYTE* pData, std::size_t nSize) : m_pView(pData), m_nViewSize(nSize) {}

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Close() override;

    // The bytes written so far.
    const std::vector<BYTE>& GetData() const { return m_written; }

private:
    const BYTE* m_pView = nullptr;
    std::size_t m_nViewSize = 0;
    std::size_t m_nPosition = 0;
    std::vector<BYTE> m_written;
};
