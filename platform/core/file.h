// CFile: a file of the operating system, opened by path for reading; CMemFile: the same over
// bytes in memory.
#pragma once

#include "platform/core/exception.h"

class CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        shareDenyNone = 0x0040,
    };

    CFile() = default;
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Opens a file for reading. From the moment the path has been made absolute the object
    // remembers it, also when the open then fails. Anything that can be read opens (a regular
    // file, a pipe, a device); a folder does not. Returns FALSE on failure (the cause goes to
    // pError when given) and throws nothing.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Reads up to nCount bytes and returns how many were read (0 at the end of the file).
    // Reading with no file open raises the failure of the last open, naming the remembered path.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // The file's size as the system gives it now: 0 for a pipe or a device, which have none.
    virtual ULONGLONG GetLength() const;
    virtual void Close();

    CString GetFilePath() const { return m_strFileName; }
    BOOL IsOpen() const { return m_hFile >= 0; }

protected:
    int m_hFile = -1;
    CString m_strFileName;
    // Why the last open failed: a CFileException cause and the system's errno (-1 for none).
    int m_nOpenCause = CFileException::fileNotFound;
    LONG m_lOpenError = -1;
};

class CMemFile : public CFile {
public:
    // A file to read from: a view of bytes that the caller keeps alive, named in messages by
    // strFileName when given.
    CMemFile(const BYTE* pData, std::size_t nSize, const CString& strFileName = CString())
        : m_pView(pData), m_nViewSize(nSize)
    {
        m_strFileName = strFileName;
    }

    UINT Read(void* lpBuf, UINT nCount) override;
    ULONGLONG GetLength() const override { return m_nViewSize; }

private:
    const BYTE* m_pView = nullptr;
    std::size_t m_nViewSize = 0;
    std::size_t m_nPosition = 0;
};
