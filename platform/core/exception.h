// The exception family of the platform. Exceptions are thrown by value and caught by reference;
// each carries its cause and produces the library's message for it.
#pragma once

#include "platform/core/object.h"
#include "platform/core/string.h"

class CException : public CObject {
public:
    // The message to show; empty when the exception carries none.
    virtual CString GetErrorMessage() const;
    // Shows the message (or "Internal application error.") captioned with the application's name.
    int ReportError(UINT nType = MB_OK | MB_ICONSTOP) const;
};

class CMemoryException : public CException {
public:
    CString GetErrorMessage() const override;
};

class CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR pszFileName = nullptr)
        : m_cause(cause), m_lOsError(lOsError), m_strFileName(pszFileName)
    {
    }
    CString GetErrorMessage() const override;

    int m_cause;
    LONG m_lOsError;  // errno of the failing call, or -1; EISDIR with invalidFile is a folder
    CString m_strFileName;
};

class CArchiveException : public CException {
public:
    enum Cause {
        none,
        genericException,
        endOfFile,
        readLimit,  // the archive's reader set a bound on the bytes it may take, and the data goes on
    };

    explicit CArchiveException(int cause = none, LPCSTR pszFileName = nullptr)
        : m_cause(cause), m_strFileName(pszFileName)
    {
    }
    CString GetErrorMessage() const override;

    int m_cause;
    CString m_strFileName;
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowFileException(int cause, LONG lOsError = -1, LPCSTR pszFileName = nullptr);
[[noreturn]] void AfxThrowArchiveException(int cause, LPCSTR pszFileName = nullptr);

// For use inside a catch block: the message of the exception being handled, as it is reported:
// "Out of memory." for memory failures (ours or the standard library's), a platform exception's
// own message, "Internal application error." for anything else or an exception with none.
CString AfxGetCurrentExceptionMessage();

// For use inside a catch block: reports the exception being handled the way the library's
// message dispatch does. Memory failures (ours or the standard library's) show "Out of memory."
// with an exclamation icon, system-modal; other platform exceptions their own message with a stop
// icon; anything else "Internal application error.".
void AfxReportCurrentException();

// The file name as it stands in messages: the name, or "an unnamed file".
CString AfxFileNameForMessage(const CString& strFileName);
