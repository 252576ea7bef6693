// Whole processes for the benchmarks: one run of a command with its wall time, CPU time and peak
// memory, as the user's shell would see them.
#pragma once

#include <string>
#include <vector>

struct CProcessSample {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long peakKiB = 0;
};

// Runs argv (argv[0] looked up on PATH) with standard input from /dev/null and standard output
// into pszStdout (created or truncated), or thrown away when it is null. False, with the reason
// on standard error after "PROGRAM: ", when it cannot start or does not exit with 0.
bool RunProcess(const std::vector<std::string>& argv, const char* pszStdout, const std::string& program,
                CProcessSample& sample);

// A monotonic clock, in seconds.
double SecondsNow();
