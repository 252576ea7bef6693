/*
 * Runs one command to completion and measures it from outside: monotonic clock readings around
 * spawn and wait give wall time, while wait4 supplies the CPU time and peak memory of that child.
 */
#include "bench/process_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

extern char** environ;

namespace {

double Seconds(const timeval& tv)
{
    // 2 s and 500000 us give 2.5.
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

}  // namespace

double SecondsNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool RunProcess(const std::vector<std::string>& args, const char* pszStdout, const std::string& program,
                CProcessSample& sample)
{
    std::vector<char*> argv;
    // These pointers borrow the strings of args, which must stay unchanged until the spawn
    // returns.
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, pszStdout != nullptr ? pszStdout : "/dev/null",
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // Read before the spawn, so wall time includes process creation.
    const double start = SecondsNow();
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        std::fprintf(stderr, "%s: cannot start %s: %s\n", program.c_str(), argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    // A signal can interrupt the wait; retrying still reaps the child.
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::fprintf(stderr, "%s: wait4: %s\n", program.c_str(), std::strerror(errno));
            return false;
        }
    }
    sample.wall = SecondsNow() - start;
    sample.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // Linux already gives ru_maxrss in KiB.
    sample.peakKiB = usage.ru_maxrss;
    // The sample stays filled on this failure. The raw wait status is printed: on Linux, exit code
    // 1 shows as 256.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s: %s failed (status %d)\n", program.c_str(), args[0].c_str(), status);
        return false;
    }
    return true;
}
