// The names a command may write to, checked before any work: never an input, only the
// extensions the command writes, and nothing that exists unless --force says so.
#pragma once

#include <string>
#include <vector>

// What a command writes: its name for messages ("export") and its extensions, lower case with
// the dot (".png"); a name's extension is compared in any case.
struct COutputKind {
    std::string command;
    std::vector<std::string> extensions;
};

// Raises CFileError when the output may not be written: it is one of the inputs (the same
// device and inode, so another spelling, a symbolic or a hard link is caught too), force or not;
// its extension is not one the command writes; it exists (even as a dangling link) and bForce is
// false. Inputs that do not exist are not compared.
void CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                     bool bForce);

// The same checks without the extension, for a file the command names itself (OUT.json).
void CheckDerivedOutputPath(const std::string& output, const std::vector<std::string>& inputs, bool bForce);

// The extension of a path in lower case, with its dot: ".png", or "" for none.
std::string LowerExtension(const std::string& path);
