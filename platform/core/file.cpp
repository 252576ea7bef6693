/*
 * Opens and reads files through the system's calls and translates errno into CFileException
 * causes. Open closes the previous file, records the absolute path and, on failure, keeps the
 * cause and errno in the object; a later Read with no file open builds its exception from them.
 * CMemFile replaces Read and GetLength, serving the caller's bytes from a position that only moves
 * forward.
 */
#include "platform/core/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The absolute form of a path: the current folder put before a relative one, nothing else
// changed. Collapsing "a/link/.." to "a" would name another file than the system opens.
CString AbsolutePath(LPCSTR lpszFileName)
{
    std::error_code error;
    // The error_code form reports a failure, such as a current folder that no longer exists,
    // without a filesystem exception; the path is then used as given.
    const std::filesystem::path absolute = std::filesystem::absolute(lpszFileName, error);
    if (error)
        return CString(lpszFileName);
    return CString(absolute.string());
}

int CauseOf(int osError)
{
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
        return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
        return CFileException::accessDenied;
    case EISDIR:
        return CFileException::invalidFile;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    default:
        return CFileException::genericException;
    }
}

}  // namespace

CFile::~CFile()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT, CFileException* pError)
{
    Close();
    m_strFileName.Empty();
    auto fail = [&](int cause, int osError) {
        m_nOpenCause = cause;
        m_lOpenError = osError;
        if (pError != nullptr)
            *pError = CFileException(cause, osError, m_strFileName);
        return FALSE;
    };
    if (lpszFileName == nullptr || *lpszFileName == '\0')
        return fail(CFileException::fileNotFound, ENOENT);
    m_strFileName = AbsolutePath(lpszFileName);

    // A named pipe opens once something opens it for writing, as it does for any reader: opened
    // without waiting, it would read as empty until then.
    int fd;
    // A signal can interrupt the wait for a pipe's writer, which is no failure of the file, so the
    // open is repeated.
    do
        fd = ::open(m_strFileName, O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(CauseOf(errno), errno);

    // Zeroed so that after a failed fstat the mode does not read as a folder and errno is
    // reported.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // Taken before close, which may change errno.
        const int osError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(CauseOf(osError), osError);
    }
    m_hFile = fd;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        AfxThrowFileException(m_nOpenCause, m_lOpenError, m_strFileName);
    // A short count is returned as it is; only an interrupted read is repeated.
    for (;;) {
        const ssize_t n = ::read(m_hFile, lpBuf, nCount);
        if (n >= 0)
            return static_cast<UINT>(n);
        if (errno != EINTR)
            AfxThrowFileException(CFileException::hardIO, errno, m_strFileName);
    }
}

ULONGLONG CFile::GetLength() const
{
    struct stat st {};
    if (m_hFile < 0 || ::fstat(m_hFile, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return static_cast<ULONGLONG>(st.st_size);
}

void CFile::Close()
{
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    // A view of 10 bytes at position 8 gives 2 for a request of 4, and then 0 as the end of the
    // file.
    const std::size_t available = m_nPosition < m_nViewSize ? m_nViewSize - m_nPosition : 0;
    const std::size_t n = std::min<std::size_t>(nCount, available);
    if (n > 0)
        std::memcpy(lpBuf, m_pView + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}
