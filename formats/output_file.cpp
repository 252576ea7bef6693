/*
 * Vets an output name and then replaces the target in a single step. The check functions only
 * query the file system and throw, so they can run before any work starts. A COutputFile is then
 * constructed, written through its stream and committed once; until the rename succeeds the object
 * owns the temporary file and its destructor deletes it.
 */
#include "formats/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Lower(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// ".png", ".gif and .webp", ".a, .b and .c"
std::string ListOf(const std::vector<std::string>& extensions)
{
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0)
            list += i + 1 == extensions.size() ? " and " : ", ";
        list += extensions[i];
    }
    return list;
}

void CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs)
{
    // When stat fails on the output there is nothing it could share with an input, so the
    // comparison is skipped.
    struct stat out {};
    // stat follows links: a link to the input names the input.
    if (::stat(output.c_str(), &out) == 0) {
        for (const std::string& input : inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
                throw COutputException(output + " is the input file; choose another name.");
        }
    }
}

void CheckNotExisting(const std::string& output, bool bForce)
{
    // lstat looks at the link itself; stat would fail on a dangling link and let it pass as a free
    // name.
    struct stat link {};
    if (!bForce && ::lstat(output.c_str(), &link) == 0)
        throw COutputException(output + " already exists; give --force to overwrite it.");
}

}  // namespace

void CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                     bool bForce)
{
    CheckNotAnInput(output, inputs);
    // Only the last suffix counts: "a.b.PNG" gives ".png", while a file named just ".png" has no
    // extension and is refused.
    const std::string extension = Lower(std::filesystem::path(output).extension().string());
    bool bKnown = false;
    for (const std::string& known : kind.extensions)
        bKnown = bKnown || extension == known;
    if (!bKnown) {
        const bool bOne = kind.extensions.size() == 1;
        throw COutputException(output + ": " + kind.command + " writes only " + ListOf(kind.extensions) +
                               " files; choose a name ending in " + (bOne ? kind.extensions[0] : "one of them") + ".");
    }
    CheckNotExisting(output, bForce);
}

void CheckDerivedOutputPath(const std::string& output, const std::vector<std::string>& inputs, bool bForce)
{
    CheckNotAnInput(output, inputs);
    CheckNotExisting(output, bForce);
}

COutputFile::COutputFile(std::string path) : m_strPath(std::move(path))
{
    const std::filesystem::path out(m_strPath);
    // (Built up in place: GCC 12 at -O3 warns falsely about "." + string.)
    std::string hidden = out.filename().string();
    // "out/a.png" becomes "out/.a.png.XXXXXX"; staying in the same folder keeps the later rename
    // within one file system.
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    m_strTempPath = (out.parent_path() / hidden).string();
    // mkstemp replaces the X's in the string itself, so m_strTempPath names the real file from
    // here on.
    const int fd = ::mkstemp(m_strTempPath.data());
    if (fd < 0)
        Throw(std::strerror(errno));
    // A new file gets the permissions of any file the user creates, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    m_pStream = ::fdopen(fd, "wb");
    if (m_pStream == nullptr) {
        // The reason is saved first because close and unlink may change errno. The cleanup is done
        // by hand since a constructor that throws never reaches the destructor.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(m_strTempPath.c_str());
        m_strTempPath.clear();
        Throw(reason);
    }
}

COutputFile::~COutputFile()
{
    if (m_pStream != nullptr)
        std::fclose(m_pStream);
    if (!m_bCommitted && !m_strTempPath.empty())
        ::unlink(m_strTempPath.c_str());
}

void COutputFile::Commit()
{
    // Cleared so that an old errno is not reported; an earlier write error that left only the
    // stream's flag set ends up as EIO.
    errno = 0;
    bool bWritten = std::fflush(m_pStream) == 0 && std::ferror(m_pStream) == 0;
    int nErrno = errno;
    const bool bClosed = std::fclose(m_pStream) == 0;
    // Null even when Commit throws below, so the destructor does not close the stream twice.
    m_pStream = nullptr;
    if (bWritten && !bClosed)
        nErrno = errno;
    bWritten = bWritten && bClosed;
    if (!m_strFailure.empty())
        Throw(m_strFailure);
    if (!bWritten)
        Throw(std::strerror(nErrno != 0 ? nErrno : EIO));
    if (std::rename(m_strTempPath.c_str(), m_strPath.c_str()) != 0)
        Throw(std::strerror(errno));
    m_bCommitted = true;
}

void COutputFile::Throw(const std::string& reason)
{
    throw COutputException("An error occurred while writing " + m_strPath + ": " + reason + ".");
}
