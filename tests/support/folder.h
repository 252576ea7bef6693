// What a test finds in a folder it made: tests that check nothing was left behind compare this.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The names of the folder's entries, sorted, so that a listing compares equal whatever order the
// file system returns.
std::vector<std::string> FolderNames(const std::filesystem::path& dir);

}  // namespace testsupport
