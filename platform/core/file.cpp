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

// The absolute form of a path, made without touching the file system's objects.
CString AbsolutePath(LPCSTR lpszFileName)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(lpszFileName, error);
    if (error)
        return CString(lpszFileName);
    return CString(absolute.lexically_normal().string());
}

int CauseOf(int osError)
{
    switch (osError) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return CFileException::fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return CFileException::accessDenied;
    case EMFILE:
    case ENFILE:
        return CFileException::tooManyOpenFiles;
    case ENOSPC:
        return CFileException::diskFull;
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

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    Close();
    m_strFileName.Empty();
    auto fail = [&](int cause, int osError) {
        if (pError != nullptr)
            *pError = CFileException(cause, osError, m_strFileName);
        return FALSE;
    };
    if (lpszFileName == nullptr || *lpszFileName == '\0')
        return fail(CFileException::badPath, -1);
    m_strFileName = AbsolutePath(lpszFileName);

    int flags = O_CLOEXEC;
    switch (nOpenFlags & 3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY | O_NONBLOCK;  // a FIFO must not block the open
        break;
    }
    if ((nOpenFlags & modeCreate) != 0)
        flags |= O_CREAT | ((nOpenFlags & modeNoTruncate) != 0 ? 0 : O_TRUNC);

    int fd;
    do
        fd = ::open(m_strFileName, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return fail(CauseOf(errno), errno);

    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int osError = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(CFileException::fileNotFound, osError);
    }
    if ((flags & O_NONBLOCK) != 0)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_hFile = fd;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        AfxThrowFileException(CFileException::fileNotFound, -1, m_strFileName);
    for (;;) {
        const ssize_t n = ::read(m_hFile, lpBuf, nCount);
        if (n >= 0)
            return static_cast<UINT>(n);
        if (errno != EINTR)
            AfxThrowFileException(CFileException::hardIO, errno, m_strFileName);
    }
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        AfxThrowFileException(CFileException::fileNotFound, -1, m_strFileName);
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    while (nCount > 0) {
        const ssize_t n = ::write(m_hFile, p, nCount);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            AfxThrowFileException(CauseOf(errno), errno, m_strFileName);
        }
        p += n;
        nCount -= static_cast<UINT>(n);
    }
}

void CFile::Close()
{
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException* pError)
{
    if (pError != nullptr)
        *pError = CFileException(CFileException::genericException);
    return FALSE;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    const std::size_t available = m_nPosition < m_nViewSize ? m_nViewSize - m_nPosition : 0;
    const std::size_t n = std::min<std::size_t>(nCount, available);
    if (n > 0)
        std::memcpy(lpBuf, m_pView + m_nPosition, n);
    m_nPosition += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    m_written.insert(m_written.end(), p, p + nCount);
}

void CMemFile::Close()
{
}
