/*
 * Decides whether a command may write to a path and throws CFileError at the first rule broken.
 * Both public checks compare the output with the inputs first and look for an existing file last,
 * so naming an input is reported as exactly that, and bForce lifts only the last rule.
 */
#include "tools/output_names.h"

#include <filesystem>

#include <sys/stat.h>

#include "platform/core/file_error.h"

namespace {

// ".png", ".gif and .webp", ".a, .b and .c"
std::string ListOf(const std::vector<std::string>& extensions)
{
    std::string list;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        // The separator goes in ahead of the item: with three items, i = 1 adds a comma and i = 2,
        // the last, adds " and ".
        if (i > 0)
            list += i + 1 == extensions.size() ? " and " : ", ";
        list += extensions[i];
    }
    return list;
}

void CheckNotAnInput(const std::string& output, const std::vector<std::string>& inputs)
{
    struct stat out {};
    // stat follows links: a link to the input names the input.
    if (::stat(output.c_str(), &out) == 0) {
        for (const std::string& input : inputs) {
            struct stat in {};
            if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
                throw CFileError(output, "%1 is the input file; choose another name.");
        }
    }
}

void CheckNotExisting(const std::string& output, bool bForce)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as existing.
    struct stat link {};
    if (!bForce && ::lstat(output.c_str(), &link) == 0)
        throw CFileError(output, "%1 already exists; give --force to overwrite it.");
}

}  // namespace

std::string LowerExtension(const std::string& path)
{
    // Only the last suffix counts: "a.tar.GZ" gives ".gz", and a file named just ".png" has no
    // extension.
    return AfxAsciiLower(std::filesystem::path(path).extension().string());
}

void CheckOutputPath(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                     bool bForce)
{
    CheckNotAnInput(output, inputs);
    const std::string extension = LowerExtension(output);
    bool bKnown = false;
    for (const std::string& known : kind.extensions)
        bKnown = bKnown || extension == known;
    if (!bKnown) {
        const bool bOne = kind.extensions.size() == 1;
        throw CFileError(output, "%1: " + kind.command + " writes only " + ListOf(kind.extensions) +
                                     " files; choose a name ending in " + (bOne ? kind.extensions[0] : "one of them") +
                                     ".");
    }
    CheckNotExisting(output, bForce);
}

void CheckDerivedOutputPath(const std::string& output, const std::vector<std::string>& inputs, bool bForce)
{
    CheckNotAnInput(output, inputs);
    CheckNotExisting(output, bForce);
}
