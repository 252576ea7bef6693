// kovalin-proc-bench: whole processes on one file. Runs `kovalin-sheet info`, `kovalin-sheet
// export` and the reference decoder (ffmpeg on one thread, decoding to nothing) several times,
// interleaved, and prints each one's median wall time, CPU time and peak memory, the ratios, and
// the export's peak against the memory the file needs (frames' pixels + one sheet + 20 MiB).
// ffmpeg reads the file as a plain FLC animation, ignoring the grid words: the same frames.
// Exit codes: 0 measured, 1 a command failed, 2 a usage error.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "flic/flic_file.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: kovalin-proc-bench [--runs N] [--ffmpeg PATH] KOVALIN_SHEET FILE\n"
    "Times kovalin-sheet info and export on FILE against ffmpeg -threads 1 -i FILE -f null -.\n";

struct Sample {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long peakKiB = 0;
};

struct Command {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

double Seconds(const timeval& tv)
{
    return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
}

double Now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs the command with its standard output thrown away; false when it did not exit with 0.
bool Run(const Command& command, Sample& sample)
{
    std::vector<char*> argv;
    for (const std::string& arg : command.argv)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = Now();
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "kovalin-proc-bench: cannot start %s: %s\n", argv[0], std::strerror(error));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("kovalin-proc-bench: wait4");
            return false;
        }
    }
    sample.wall = Now() - start;
    sample.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    sample.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "kovalin-proc-bench: %s failed (status %d)\n", command.name.c_str(), status);
        return false;
    }
    return true;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double MedianWall(const Command& c)
{
    std::vector<double> v;
    for (const Sample& s : c.samples)
        v.push_back(s.wall);
    return Median(v);
}

double MedianCpu(const Command& c)
{
    std::vector<double> v;
    for (const Sample& s : c.samples)
        v.push_back(s.cpu);
    return Median(v);
}

long PeakKiB(const Command& c)
{
    long peak = 0;
    for (const Sample& s : c.samples)
        peak = std::max(peak, s.peakKiB);
    return peak;
}

double MiB(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string ffmpeg = "ffmpeg";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2 || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& tool = paths[0];
    const std::string& file = paths[1];

    // The memory the file needs: every frame's pixels and one sheet of four bytes a pixel.
    CFlicFile flic;
    try {
        flic.Load(CString(file));
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-proc-bench: %s\n", e.GetErrorMessage().GetString());
        return 1;
    }
    const CFlicHeader& h = flic.m_header;
    const double pixelBytes = static_cast<double>(flic.GetFrameCount()) * h.width * h.height;
    const double sheetBytes = 4 * pixelBytes;
    const double budgetBytes = pixelBytes + sheetBytes + 20.0 * 1024 * 1024;

    std::string tempDir = (std::filesystem::temp_directory_path() / "kovalin-proc-bench.XXXXXX").string();
    if (::mkdtemp(tempDir.data()) == nullptr) {
        std::perror("kovalin-proc-bench: mkdtemp");
        return 1;
    }
    const std::string png = (std::filesystem::path(tempDir) / "sheet.png").string();

    std::vector<Command> commands = {
        {"kovalin-sheet info", {tool, "info", file}, {}},
        {"kovalin-sheet export", {tool, "export", file, png, "--force"}, {}},
        {"ffmpeg -threads 1", {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", file,
                               "-f", "null", "-"}, {}},
    };
    bool ok = true;
    // One run of each first so every one finds the file and its libraries in the page cache.
    for (int r = -1; r < runs && ok; ++r) {
        for (Command& c : commands) {
            Sample s;
            ok = ok && Run(c, s);
            if (r >= 0)
                c.samples.push_back(s);
        }
    }
    std::filesystem::remove_all(tempDir);
    if (!ok)
        return 1;

    std::printf("== Whole processes on %s (%d x %d frames of %d x %d), median of %d runs\n", file.c_str(), h.rows,
                h.lastColumn + 1, h.width, h.height, runs);
    for (const Command& c : commands)
        std::printf("  %-22s %9.2f ms wall  %9.2f ms CPU  peak %8.1f MiB\n", c.name.c_str(), MedianWall(c) * 1e3,
                    MedianCpu(c) * 1e3, static_cast<double>(PeakKiB(c)) / 1024.0);
    const double infoRatio = MedianWall(commands[2]) / MedianWall(commands[0]);
    const double exportRatio = MedianWall(commands[2]) / MedianWall(commands[1]);
    const double exportPeak = static_cast<double>(PeakKiB(commands[1])) * 1024.0;
    std::printf("  ffmpeg / info:   %.2fx faster (CPU: %.2fx)\n", infoRatio,
                MedianCpu(commands[2]) / MedianCpu(commands[0]));
    std::printf("  ffmpeg / export: %.2fx faster (CPU: %.2fx)\n", exportRatio,
                MedianCpu(commands[2]) / MedianCpu(commands[1]));

    std::printf("\n== Targets (whole processes)\n");
    std::printf("  kovalin-sheet info at least 5x faster than ffmpeg: %.2fx: %s\n", infoRatio,
                infoRatio >= 5.0 ? "met" : "NOT MET");
    std::printf("  Peak memory of export at most pixels (%.1f MiB) + sheet (%.1f MiB) + 20 MiB = %.1f MiB: "
                "%.1f MiB: %s\n",
                MiB(pixelBytes), MiB(sheetBytes), MiB(budgetBytes), MiB(exportPeak),
                exportPeak <= budgetBytes ? "met" : "NOT MET");
    return 0;
}
