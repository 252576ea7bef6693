#include "platform/core/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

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

namespace {

// The umask, read once: setting it to read it is not safe while other threads create files.
mode_t UserMask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// The file a path names: the path itself, or the end of the chain of symbolic links it starts
// (which may not exist yet), so that a link stays a link and its file is the one replaced.
std::filesystem::path FinalTarget(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    fs::path target = path;
    for (int nLinks = 0; nLinks < 40; ++nLinks) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)))
            return target;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec)
            return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;  // a loop: the rename fails as the system says
}

// The temporaries open now, for a signal to remove: a fixed table of their names, filled and
// emptied without locks; a slot's name lives as long as its COutputFile.
constexpr std::size_t kTemporarySlots = 4096;
std::atomic<const char*> g_temporaries[kTemporarySlots];
// Held while a temporary is created and entered, and by RemoveTemporaryFiles for good.
std::mutex g_creating;

std::size_t EnterTemporary(const char* pszPath)
{
    for (std::size_t i = 0; i < kTemporarySlots; ++i) {
        const char* pszFree = nullptr;
        if (g_temporaries[i].compare_exchange_strong(pszFree, pszPath))
            return i;
    }
    return kTemporarySlots;  // a full table: this one is not removed on a signal
}

}  // namespace

void RemoveTemporaryFiles()
{
    // Never released: a thread that is about to create a temporary waits until the process ends.
    g_creating.lock();
    for (std::atomic<const char*>& slot : g_temporaries)
        if (const char* pszPath = slot.exchange(nullptr))
            ::unlink(pszPath);
}

COutputFile::COutputFile(std::string path) : m_strPath(std::move(path))
{
    const std::filesystem::path out = FinalTarget(m_strPath);
    m_strTarget = out.string();
    // (Built up in place: GCC 12 at -O3 warns falsely about "." + string.)
    std::string hidden = out.filename().string();
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    m_strTempPath = (out.parent_path() / hidden).string();
    int fd = -1;
    {
        const std::lock_guard<std::mutex> lock(g_creating);
        fd = ::mkstemp(m_strTempPath.data());
        if (fd >= 0)
            m_nSlot = EnterTemporary(m_strTempPath.c_str());
    }
    if (fd < 0) {
        m_strTempPath.clear();
        Fail(std::strerror(errno));
    }
    // A replaced file keeps its permissions; a new one gets those of any file the user creates,
    // not mkstemp's private ones.
    struct stat existing {};
    const bool bReplaces = ::stat(m_strTarget.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    ::fchmod(fd, bReplaces ? existing.st_mode & 07777 : 0666 & ~UserMask());
    m_pStream = ::fdopen(fd, "wb");
    if (m_pStream == nullptr) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        Forget();
        Fail(reason);
    }
}

COutputFile::~COutputFile()
{
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
    if (!m_bCommitted)
        Forget();
}

void COutputFile::Forget()
{
    if (m_strTempPath.empty())
        return;
    // A signal that took the slot first removes the file itself.
    const char* pszPath = m_strTempPath.c_str();
    if (m_nSlot == kTemporarySlots || g_temporaries[m_nSlot].compare_exchange_strong(pszPath, nullptr))
        ::unlink(m_strTempPath.c_str());
    m_strTempPath.clear();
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

void COutputFile::Close()
{
    if (m_pStream == nullptr)
        return;
    errno = 0;
    if (std::fflush(m_pStream) != 0 || std::ferror(m_pStream) != 0)
        Failed();
    errno = 0;
    if (std::fclose(m_pStream) != 0)
        Failed();
    m_pStream = nullptr;
    if (m_nError != 0) {
        Forget();
        Fail(std::strerror(m_nError));
    }
}

void COutputFile::Rename()
{
    if (std::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0) {
        const int nError = errno;
        Forget();
        Fail(std::strerror(nError));
    }
    if (m_nSlot != kTemporarySlots)
        g_temporaries[m_nSlot].store(nullptr);
    m_strTempPath.clear();
    m_bCommitted = true;
}

void COutputFile::Commit()
{
    Close();
    Rename();
}

void CommitTogether(const std::vector<COutputFile*>& files)
{
    for (COutputFile* pFile : files)
        pFile->Close();
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            files[i]->Rename();
        } catch (...) {
            // The ones in place go again: all of the outputs or none.
            for (std::size_t j = 0; j < i; ++j)
                ::unlink(files[j]->m_strTarget.c_str());
            throw;
        }
    }
}
