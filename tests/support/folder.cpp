/*
 * Lists a folder's own entries by name, without descending into subfolders; a folder that cannot
 * be opened makes directory_iterator throw.
 */
#include "tests/support/folder.h"

#include <algorithm>

namespace testsupport {

std::vector<std::string> FolderNames(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
