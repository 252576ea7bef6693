/*
 * Turns exceptions into the text shown to the user. Each class builds its message from its cause
 * and file name; an empty one means there is nothing specific to say, and ReportError and
 * AfxGetCurrentExceptionMessage put the internal-error text in its place. The two functions for
 * the current exception rethrow it to find its type, so they must run while one is being handled:
 * otherwise the bare throw ends the program through std::terminate.
 */
#include "platform/core/exception.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/core/message_box.h"

namespace {

constexpr LPCSTR kInternalError = "Internal application error.";

}  // namespace

CString AfxFileNameForMessage(const CString& strFileName)
{
    return strFileName.IsEmpty() ? CString("an unnamed file") : strFileName;
}

CString CException::GetErrorMessage() const
{
    return CString();
}

int CException::ReportError(UINT nType) const
{
    const CString message = GetErrorMessage();
    return AfxMessageBox(message.IsEmpty() ? kInternalError : message.GetString(), nType);
}

CString CMemoryException::GetErrorMessage() const
{
    return "Out of memory.";
}

CString CFileException::GetErrorMessage() const
{
    const CString name = AfxFileNameForMessage(m_strFileName);
    switch (m_cause) {
    case none:
        return CString();
    case fileNotFound:
        return CString::FormatMessage1("%1 was not found.", name);
    case accessDenied:
        return CString::FormatMessage1("%1 could not be accessed.", name);
    case invalidFile:
        // CFile::Open gives this pair for a folder; invalidFile with another errno gets the
        // general message below.
        if (m_lOsError == EISDIR)
            return CString::FormatMessage1("%1 is a folder, not an animation file.", name);
        break;
    case endOfFile:
        return CString::FormatMessage1("An attempt was made to access %1 past its end.", name);
    default:
        break;
    }
    CString message = CString::FormatMessage1("An error occurred while reading %1", name);
    // The default of -1 is no errno, so it adds no system text and the message ends right after
    // the name.
    if (m_lOsError > 0)
        message += CString(": ") + CString(std::strerror(m_lOsError));
    return message + CString(".");
}

CString CArchiveException::GetErrorMessage() const
{
    const CString name = AfxFileNameForMessage(m_strFileName);
    switch (m_cause) {
    case none:
        return CString();
    case endOfFile:
        return CString::FormatMessage1("An attempt was made to access %1 past its end.", name);
    case readLimit:
        return CString::FormatMessage1("%1 holds more data than its frames can use.", name);
    default:
        return CString::FormatMessage1("An unexpected format was found while reading %1.", name);
    }
}

void AfxThrowMemoryException()
{
    throw CMemoryException();
}

void AfxThrowFileException(int cause, LONG lOsError, LPCSTR pszFileName)
{
    throw CFileException(cause, lOsError, pszFileName);
}

void AfxThrowArchiveException(int cause, LPCSTR pszFileName)
{
    throw CArchiveException(cause, pszFileName);
}

CString AfxGetCurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // A failure of the standard library borrows the platform's text; a CMemoryException gets
        // the same text from the next handler.
        return CMemoryException().GetErrorMessage();
    } catch (const CException& e) {
        const CString message = e.GetErrorMessage();
        return message.IsEmpty() ? CString(kInternalError) : message;
    } catch (...) {
        return kInternalError;
    }
}

void AfxReportCurrentException()
{
    const CString message = AfxGetCurrentExceptionMessage();
    UINT nStyle = MB_OK | MB_ICONSTOP;
    try {
        // This second rethrow only picks the style. Whatever is not a memory failure ends in the
        // empty handler, which keeps the stop icon and stops the exception from leaving this
        // function.
        throw;
    } catch (const CMemoryException&) {
        nStyle = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL;
    } catch (const std::bad_alloc&) {
        nStyle = MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL;
    } catch (...) {
    }
    AfxMessageBox(message, nStyle);
}
