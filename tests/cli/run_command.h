// Runs a program with arguments (no shell) and collects what it printed and how it ended.
#pragma once

#include <string>
#include <vector>

namespace testflic {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CommandResult RunCommand(const std::vector<std::string>& argv);

}  // namespace testflic
