/*
 * A forked child sends its standard output and error to two temporary files and then becomes the
 * requested program. The parent waits for it to end before reading and removing both files. Their
 * names carry the calling process's id, so separate test processes stay apart, while calls within
 * one process must run one after another.
 */
#include "tests/cli/run_command.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace testflic {

namespace {

std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& argv)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string tag = std::to_string(::getpid());
    const std::filesystem::path outPath = dir / ("kovalin-cmd-" + tag + ".out");
    const std::filesystem::path errPath = dir / ("kovalin-cmd-" + tag + ".err");
    CommandResult result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen(errPath.c_str(), "w", stderr);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program ended by a signal gives -1; one that could not be started gives the child's 127.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = Slurp(outPath);
    result.err = Slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

}  // namespace testflic
