// Output files of the command-line tools. A file is written under a temporary name in its own
// folder and renamed into place once complete, so a failed or interrupted write leaves no partial
// file and an existing file stays whole until its replacement is ready. Before any work, the
// name is checked against the inputs, the extensions the command writes and what already exists.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/exception.h"

// A refused output name or a write that failed, with its message ready.
class COutputException : public CException {
public:
    explicit COutputException(std::string message) : m_strMessage(std::move(message)) {}
    CString GetErrorMessage() const override { return CString(m_strMessage); }

    std::string m_strMessage;
};

// What a command writes: its name for messages ("export") and its extensions, lower case with
// the dot (".png"); a name's extension is compared in any case.
struct COutputKind {
    std::string command;
    std::vector<std::string> extensions;
};

// Raises COutputException when the output may not be written: it is one of the inputs (the same
// device and inode, so another spelling, a symbolic or a hard link is caught too), force or not;
// its extension is not one the command writes; it exists (even as a dangling link) and bForce is
// false. Inputs that do not exist are not compared.
void CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                     bool bForce);

// The same checks without the extension, for a file the command names itself (OUT.json).
void CheckDerivedOutputPath(const std::string& output, const std::vector<std::string>& inputs, bool bForce);

class COutputFile {
public:
    // Creates the temporary file beside the path, with the permissions any new file of the user
    // gets; raises COutputException.
    explicit COutputFile(std::string path);
    // An uncommitted temporary file is removed.
    ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    std::FILE* GetStream() const { return m_pStream; }
    const std::string& GetPath() const { return m_strPath; }

    // Flushes and closes the temporary file and renames it to the path; raises COutputException
    // (and removes the temporary) when a write, Fail or the rename failed.
    void Commit();
    // Marks the write as failed with the writer's own reason (libpng's message, say), which
    // Commit then raises in place of the system's.
    void Fail(std::string reason) { m_strFailure = std::move(reason); }

private:
    [[noreturn]] void Throw(const std::string& reason);

    std::string m_strPath;
    std::string m_strTempPath;
    std::FILE* m_pStream = nullptr;
    std::string m_strFailure;
    bool m_bCommitted = false;
};
