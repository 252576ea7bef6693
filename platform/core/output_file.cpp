#include "platform/core/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

void CByteSink::Fail(const std::string& reason) const
{
    throw CFileError(GetName(), "An error occurred while writing %1: " + reason + ".");
}

void CMemorySink::Write(const void* pData, std::size_t nBytes)
{
    const auto* p = static_cast<const BYTE*>(pData);
    m_bytes.insert(m_bytes.end(), p, p + nBytes);
}

void CMemorySink::WriteAt(ULONGLONG nOffset, const void* pData, std::size_t nBytes)
{
    if (nOffset > m_bytes.size() || nBytes > m_bytes.size() - nOffset)
        Fail("a write past the end");
    std::memcpy(m_bytes.data() + nOffset, pData, nBytes);
}

COutputFile::COutputFile(std::string path) : m_strPath(std::move(path))
{
    const std::filesystem::path out(m_strPath);
    // (Built up in place: GCC 12 at -O3 warns falsely about "." + string.)
    std::string hidden = out.filename().string();
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    m_strTempPath = (out.parent_path() / hidden).string();
    const int fd = ::mkstemp(m_strTempPath.data());
    if (fd < 0) {
        m_strTempPath.clear();
        Fail(std::strerror(errno));
    }
    // A new file gets the permissions of any file the user creates, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_pStream = ::fdopen(fd, "wb");
    if (m_pStream == nullptr) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(m_strTempPath.c_str());
        m_strTempPath.clear();
        Fail(reason);
    }
}

COutputFile::~COutputFile()
{
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
    if (!m_bCommitted && !m_strTempPath.empty())
        ::unlink(m_strTempPath.c_str());
}

void COutputFile::Failed()
{
    if (m_nError == 0)
        m_nError = errno != 0 ? errno : EIO;
}

void COutputFile::Write(const void* pData, std::size_t nBytes)
{
    // After a failure the rest would fail too (a full disk), and only the first reason is told.
    if (m_nError != 0 || nBytes == 0)
        return;
    errno = 0;
    if (std::fwrite(pData, 1, nBytes, m_pStream) != nBytes)
        Failed();
}

void COutputFile::WriteAt(ULONGLONG nOffset, const void* pData, std::size_t nBytes)
{
    if (m_nError != 0)
        return;
    errno = 0;
    const off_t end = ::ftello(m_pStream);
    if (end < 0 || ::fseeko(m_pStream, static_cast<off_t>(nOffset), SEEK_SET) != 0) {
        Failed();
        return;
    }
    Write(pData, nBytes);
    if (m_nError == 0 && ::fseeko(m_pStream, end, SEEK_SET) != 0)
        Failed();
}

void COutputFile::Commit()
{
    errno = 0;
    if (std::fflush(m_pStream) != 0 || std::ferror(m_pStream) != 0)
        Failed();
    errno = 0;
    if (std::fclose(m_pStream) != 0)
        Failed();
    m_pStream = nullptr;
    if (m_nError != 0)
        Fail(std::strerror(m_nError));
    if (std::rename(m_strTempPath.c_str(), m_strPath.c_str()) != 0)
        Fail(std::strerror(errno));
    m_bCommitted = true;
}
