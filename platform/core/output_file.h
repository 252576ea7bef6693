// Where writers put their bytes. COutputFile is a file written under a temporary name in its own
// folder and renamed into place once complete, so that a failed or interrupted write leaves no
// partial file and an existing file stays whole until its replacement is ready; CMemorySink keeps
// the bytes in memory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/file_error.h"
#include "platform/core/types.h"

class CByteSink {
public:
    virtual ~CByteSink() = default;

    // Appends the bytes.
    virtual void Write(const void* pData, std::size_t nBytes) = 0;
    // Writes over bytes written before, from nOffset bytes after the start (a header whose sizes
    // are known only at the end).
    virtual void WriteAt(ULONGLONG nOffset, const void* pData, std::size_t nBytes) = 0;
    // The name that messages give the sink.
    virtual const std::string& GetName() const = 0;

    // Raises the failure of a write to this sink, for the writer's reason (libpng's message, say):
    // "An error occurred while writing NAME: REASON."
    [[noreturn]] void Fail(const std::string& reason) const;
};

class CMemorySink : public CByteSink {
public:
    explicit CMemorySink(std::string name = "memory") : m_strName(std::move(name)) {}

    void Write(const void* pData, std::size_t nBytes) override;
    void WriteAt(ULONGLONG nOffset, const void* pData, std::size_t nBytes) override;
    const std::string& GetName() const override { return m_strName; }

    std::vector<BYTE> m_bytes;

private:
    std::string m_strName;
};

// A file written whole or not at all. A path that is a symbolic link writes the file the link
// names (the link stays); a file that is replaced keeps its permission bits.
class COutputFile : public CByteSink {
public:
    // Creates the temporary file beside the file the path names, with the permissions of the
    // file it replaces or any new file of the user; raises CFileError.
    explicit COutputFile(std::string path);
    // An uncommitted temporary file is removed.
    ~COutputFile() override;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // A failing write is remembered (the first one's reason) and raised by Commit.
    void Write(const void* pData, std::size_t nBytes) override;
    void WriteAt(ULONGLONG nOffset, const void* pData, std::size_t nBytes) override;
    const std::string& GetName() const override { return m_strPath; }

    // Flushes and closes the temporary file and renames it to the path; raises CFileError (and
    // removes the temporary) when a write or the rename failed.
    void Commit();

private:
    friend void CommitTogether(const std::vector<COutputFile*>& files);

    void Failed();
    // Flushes and closes the temporary; raises the first failure of a write.
    void Close();
    void Rename();
    // Removes the temporary and its entry in the table of temporaries.
    void Forget();

    std::string m_strPath;
    std::string m_strTarget;  // the file the path names, after its links
    std::string m_strTempPath;
    std::size_t m_nSlot = 0;  // in the table of temporaries that a signal removes
    std::FILE* m_pStream = nullptr;
    int m_nError = 0;  // errno of the first failing call
    bool m_bCommitted = false;
};

// Commits outputs that belong together (a sheet and its data): each is complete before any is
// renamed into place, and a failure leaves none of them.
void CommitTogether(const std::vector<COutputFile*>& files);

// For an interrupted process: removes every temporary file open now and keeps any from being
// made from then on (a thread that tries waits until the process ends). Safe on any thread; the
// process is to end soon after.
void RemoveTemporaryFiles();
