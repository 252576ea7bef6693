// kovalin-proc-bench: whole processes, as a user runs them. For each file it runs `kovalin-sheet
// info` and the reference decoder (ffmpeg on one thread, decoding to nothing), all interleaved,
// and prints each one's median and range of wall time, CPU time and peak memory against the
// targets. It also times the first Load + Build in a fresh process (this program started again
// with --once) beside writing the same bytes into fresh memory once, the same way (one buffer for
// the frames, one for the sheet, on huge pages), wall time against the target and CPU time beside
// it (a large sheet is written on several threads). The export's figures are
// kovalin-export-bench's, but for a --large file: there `info` runs against a whole process writing
// the frames into fresh memory once, and the export's peak memory against the frames' pixels.
// ffmpeg reads a grid file as a plain FLC animation, ignoring the grid words: the same frames.
// Exit codes: 0 measured, 1 a command failed, 2 a usage error.
#include <fcntl.h>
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

#include "bench/process_run.h"
#include "flic/flic_file.h"
#include "platform/core/memory.h"
#include "sheet/sprite_sheet.h"


namespace {

constexpr const char* kUsage =
    "usage: kovalin-proc-bench [--runs N] [--ffmpeg PATH] [--large FILE] KOVALIN_SHEET [--target X] FILE...\n"
    "Times kovalin-sheet info on each FILE against ffmpeg -threads 1 -i FILE -f null - (info must\n"
    "be X times faster, 8 unless given), and the first Load + Build of\n"
    "each FILE in a fresh process against writing the same bytes into fresh memory. On a --large FILE:\n"
    "info within 2.5x of writing its frames into fresh memory, export's peak memory at most its\n"
    "frames' pixels + 20 MiB.\n";

// A run, and for a --once run the wall and CPU time it printed.
struct Sample : CProcessSample {
    double reported = 0;
    double reportedCpu = 0;
};

struct Command {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
    bool bReports = false;  // prints a time of its own on standard output
};

// Runs the command with its standard output thrown away (or read, for a --once run); false when it
// did not exit with 0.
bool Run(const Command& command, Sample& sample)
{
    const std::string report =
        (std::filesystem::temp_directory_path() / ("kovalin-proc-bench-" + std::to_string(::getpid()))).string();
    if (!RunProcess(command.argv, command.bReports ? report.c_str() : nullptr, "kovalin-proc-bench", sample))
        return false;
    if (command.bReports) {
        std::FILE* in = std::fopen(report.c_str(), "r");
        const bool bRead = in != nullptr && std::fscanf(in, "%lf %lf", &sample.reported, &sample.reportedCpu) == 2;
        if (in != nullptr)
            std::fclose(in);
        std::remove(report.c_str());
        if (!bRead) {
            std::fprintf(stderr, "kovalin-proc-bench: %s printed no time\n", command.name.c_str());
            return false;
        }
    }
    return true;
}

double MiB(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}


struct Stats {
    double median = 0, low = 0, high = 0;
};

template <class F>
Stats StatsOf(const Command& c, F value)
{
    std::vector<double> v;
    for (const Sample& s : c.samples)
        v.push_back(value(s));
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    return {v[v.size() / 2], v.front(), v.back()};
}

Stats Wall(const Command& c)
{
    return StatsOf(c, [](const Sample& s) { return s.wall; });
}
Stats Cpu(const Command& c)
{
    return StatsOf(c, [](const Sample& s) { return s.cpu; });
}
Stats Reported(const Command& c)
{
    return StatsOf(c, [](const Sample& s) { return s.reported; });
}
Stats ReportedCpu(const Command& c)
{
    return StatsOf(c, [](const Sample& s) { return s.reportedCpu; });
}
Stats PeakMiB(const Command& c)
{
    return StatsOf(c, [](const Sample& s) { return static_cast<double>(s.peakKiB) / 1024.0; });
}

std::string Range(const Stats& s, double scale, const char* unit)
{
    char text[96];
    std::snprintf(text, sizeof text, "%8.2f %s (%.2f-%.2f)", s.median * scale, unit, s.low * scale, s.high * scale);
    return text;
}

// --- the --once runs: what a fresh process pays ------------------------------------------------

// Loads the file and builds its sheet; false, with the reason on standard error, when it fails.
bool LoadAndBuild(const char* path, CFlicFile& flic, CSpriteSheet& sheet)
{
    try {
        flic.Load(CString(path));
        sheet.Build(&flic);
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-proc-bench: %s\n", e.GetErrorMessage().GetString());
        return false;
    }
    return true;
}

// The CPU time of every thread of this process so far.
double CpuSecondsNow()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Loads the file and builds its sheet once, and prints the wall and CPU seconds this took (a large
// sheet is written on several threads).
int OnceLoadAndBuild(const char* path)
{
    const double start = SecondsNow();
    const double startCpu = CpuSecondsNow();
    CFlicFile flic;
    CSpriteSheet sheet;
    if (!LoadAndBuild(path, flic, sheet))
        return 1;
    std::printf("%.9f %.9f\n", SecondsNow() - start, CpuSecondsNow() - startCpu);
    return 0;
}

// Writes each size's bytes into fresh memory once, each into a buffer got the way Load and Build
// get theirs (AfxAllocZeroedBytes: a mapping of its own on a huge-page boundary), and prints the
// seconds this took, wall and CPU. They are released after the time is taken, as the frames and
// the sheet are.
int OnceFill(const std::vector<std::size_t>& sizes)
{
    const double start = SecondsNow();
    const double startCpu = CpuSecondsNow();
    std::vector<CZeroedBytes> buffers;
    for (std::size_t n : sizes) {
        buffers.push_back(AfxAllocZeroedBytes(static_cast<LONGLONG>(n)));
        std::memset(buffers.back().get(), 1, n);
    }
    std::printf("%.9f %.9f\n", SecondsNow() - start, CpuSecondsNow() - startCpu);
    return 0;
}

// Prints the bytes of the file's frames and of its sheet: measured in a child, so that this
// process stays small (a child's peak memory counts the parent's from before its exec).
int OnceSizes(const char* path)
{
    CFlicFile flic;
    CSpriteSheet sheet;
    if (!LoadAndBuild(path, flic, sheet))
        return 1;
    const CSurface* pSurface = sheet.GetSurface();
    char what[128];
    if (flic.IsOrdinary())
        std::snprintf(what, sizeof what, "ordinary, %lld frames of %d x %d", static_cast<long long>(flic.GetFrameCount()),
                      flic.GetWidth(), flic.GetHeight());
    else
        std::snprintf(what, sizeof what, "grid, %d x %d frames of %d x %d", flic.GetRows(), flic.GetColumns(),
                      flic.GetWidth(), flic.GetHeight());
    std::printf("%lld %lld %s\n", static_cast<long long>(flic.GetFrameCount() * flic.GetWidth() * flic.GetHeight()),
                static_cast<long long>(pSurface != nullptr ? 4 * pSurface->GetPixelCount() : 0), what);
    return 0;
}

struct File {
    std::string path;
    double target = 8;
    std::string what;
    double pixelBytes = 0, sheetBytes = 0;
    Command info, ffmpeg, loadBuild, fill;
};

// --- the large grid: info and export where the frames alone are tens of MiB -------------------

// Reads the file's frame and sheet bytes and what it is from a --once sizes child; false when it cannot load.
bool ReadSizes(const std::string& self, const std::string& path, double& pixelBytes, double& sheetBytes,
               std::string& what)
{
    const std::string command = "'" + self + "' --once sizes '" + path + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    long long pixels = 0, sheet = 0;
    char text[128] = {};
    const bool bRead = pipe != nullptr && std::fscanf(pipe, "%lld %lld %127[^\n]", &pixels, &sheet, text) == 3;
    if (pipe == nullptr || ::pclose(pipe) != 0 || !bRead) {
        std::fprintf(stderr, "kovalin-proc-bench: cannot load %s\n", path.c_str());
        return false;
    }
    pixelBytes = static_cast<double>(pixels);
    sheetBytes = static_cast<double>(sheet);
    what = text;
    return true;
}

// `info` of the file against writing its frames into fresh memory once, the same way (info builds
// no sheet), and the peak memory of its export (a palette PNG) against the frames' pixels + 20 MiB; the
// three interleaved. Appends the two verdicts; false when a command failed.
bool MeasureLarge(const std::string& self, const std::string& tool, const std::string& path, int runs,
                  std::vector<std::string>& verdicts)
{
    double pixelBytes = 0, sheetBytes = 0;
    std::string what;
    if (!ReadSizes(self, path, pixelBytes, sheetBytes, what))
        return false;
    std::string dir = (std::filesystem::temp_directory_path() / "kovalin-proc-bench.XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("kovalin-proc-bench: mkdtemp");
        return false;
    }
    const std::string png = (std::filesystem::path(dir) / "sheet.png").string();
    Command info = {"kovalin-sheet info", {tool, "info", path}, {}};
    Command fill = {"fresh fill of the frames", {self, "--once", "fill", std::to_string(static_cast<long long>(pixelBytes))},
                    {}, true};
    // Its 8 rows of 11 cells of 1024 x 1024 are 11264 pixels wide, past the default longest side:
    // 16384, what the larger graphics cards take, keeps the grid's own layout.
    Command exportSheet = {"kovalin-sheet export --max-size 16384",
                           {tool, "export", path, png, "--force", "--max-size", "16384"}, {}};
    bool ok = true;
    for (int r = -1; r < runs && ok; ++r) {
        for (Command* c : {&info, &fill, &exportSheet}) {
            Sample s;
            ok = ok && Run(*c, s);
            if (r >= 0)
                c->samples.push_back(s);
        }
    }
    std::filesystem::remove_all(dir);
    if (!ok)
        return false;

    const std::string name = std::filesystem::path(path).filename().string();
    std::printf("\n%s (%s), %d interleaved runs\n", name.c_str(), what.c_str(), runs);
    for (const Command* c : {&info, &fill, &exportSheet})
        std::printf("  %-38s %s wall  %s CPU  peak %s\n", c->name.c_str(), Range(Wall(*c), 1e3, "ms").c_str(),
                    Range(Cpu(*c), 1e3, "ms").c_str(), Range(PeakMiB(*c), 1, "MiB").c_str());
    std::printf("  (%.1f MiB of frames; the fill writes them in %s in its process)\n", MiB(pixelBytes),
                Range(Reported(fill), 1e3, "ms").c_str());

    // Both whole processes, so that each pays its start and its exit.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < info.samples.size(); ++i)
        ratios.push_back(info.samples[i].wall / fill.samples[i].wall);
    std::sort(ratios.begin(), ratios.end());
    const double ratio = Wall(info).median / Wall(fill).median;
    const double peak = PeakMiB(exportSheet).high;
    const double peakLimit = MiB(pixelBytes) + 20;
    char line[256];
    std::snprintf(line, sizeof line, "%s: info %.2fx writing its frames into fresh memory (rounds %.2f-%.2f), target 2.5x: %s",
                  name.c_str(), ratio, ratios.front(), ratios.back(), ratio <= 2.5 ? "met" : "NOT MET");
    verdicts.push_back(line);
    std::snprintf(line, sizeof line, "%s: export peak %.1f MiB, target frames' pixels + 20 MiB = %.1f MiB: %s",
                  name.c_str(), peak, peakLimit, peak <= peakLimit ? "met" : "NOT MET");
    verdicts.push_back(line);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0 && std::strcmp(argv[2], "load-build") == 0)
        return OnceLoadAndBuild(argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "--once") == 0 && std::strcmp(argv[2], "sizes") == 0)
        return OnceSizes(argv[3]);
    if (argc >= 4 && std::strcmp(argv[1], "--once") == 0 && std::strcmp(argv[2], "fill") == 0) {
        std::vector<std::size_t> sizes;
        for (int i = 3; i < argc; ++i)
            sizes.push_back(static_cast<std::size_t>(std::strtoull(argv[i], nullptr, 10)));
        return OnceFill(sizes);
    }

    int runs = 9;
    std::string ffmpeg = "ffmpeg";
    std::string tool;
    std::vector<File> files;
    double target = 8;
    std::vector<std::string> largeFiles;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else if (arg == "--large" && i + 1 < argc) {
            largeFiles.push_back(argv[++i]);
        } else if (arg == "--target" && i + 1 < argc) {
            target = std::atof(argv[++i]);
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (tool.empty()) {
            tool = arg;
        } else {
            File f;
            f.path = arg;
            f.target = target;
            files.push_back(std::move(f));
            target = 8;
        }
    }
    if (tool.empty() || files.empty() || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();

    for (File& f : files) {
        if (!ReadSizes(self, f.path, f.pixelBytes, f.sheetBytes, f.what))
            return 1;
        f.info = {"kovalin-sheet info", {tool, "info", f.path}, {}};
        f.ffmpeg = {"ffmpeg -threads 1", {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
                                          "-i", f.path, "-f", "null", "-"}, {}};
        f.loadBuild = {"first Load + Build", {self, "--once", "load-build", f.path}, {}, true};
        std::vector<std::string> fillArgs = {self, "--once", "fill", std::to_string(static_cast<long long>(f.pixelBytes))};
        if (f.sheetBytes > 0)
            fillArgs.push_back(std::to_string(static_cast<long long>(f.sheetBytes)));
        f.fill = {"fresh fill", fillArgs, {}, true};
    }

    bool ok = true;
    // One round first so every command finds the files and its libraries in the page cache.
    for (int r = -1; r < runs && ok; ++r) {
        for (File& f : files) {
            for (Command* c : {&f.info, &f.ffmpeg, &f.loadBuild, &f.fill}) {
                Sample s;
                ok = ok && Run(*c, s);
                if (r >= 0)
                    c->samples.push_back(s);
            }
        }
    }
    if (!ok)
        return 1;

    std::printf("== Whole processes, interleaved, median (range) of %d runs\n", runs);
    std::vector<std::string> verdicts;
    for (const File& f : files) {
        const std::string name = std::filesystem::path(f.path).filename().string();
        std::printf("\n%s (%s)\n", name.c_str(), f.what.c_str());
        for (const Command* c : {&f.info, &f.ffmpeg})
            std::printf("  %-20s %s wall  %s CPU  peak %s\n", c->name.c_str(), Range(Wall(*c), 1e3, "ms").c_str(),
                        Range(Cpu(*c), 1e3, "ms").c_str(), Range(PeakMiB(*c), 1, "MiB").c_str());
        std::printf("  %-20s %s in process  %s CPU\n", f.loadBuild.name.c_str(),
                    Range(Reported(f.loadBuild), 1e3, "ms").c_str(), Range(ReportedCpu(f.loadBuild), 1e3, "ms").c_str());
        std::printf("  %-20s %s in process  %s CPU (%.1f MiB of frames, %.1f MiB of sheet)\n", f.fill.name.c_str(),
                    Range(Reported(f.fill), 1e3, "ms").c_str(), Range(ReportedCpu(f.fill), 1e3, "ms").c_str(),
                    MiB(f.pixelBytes), MiB(f.sheetBytes));

        // Ratios of the medians, and their range over the rounds taken pairwise.
        std::vector<double> speedups, fresh;
        for (std::size_t i = 0; i < f.info.samples.size(); ++i) {
            speedups.push_back(f.ffmpeg.samples[i].wall / f.info.samples[i].wall);
            fresh.push_back(f.loadBuild.samples[i].reported / f.fill.samples[i].reported);
        }
        std::sort(speedups.begin(), speedups.end());
        std::sort(fresh.begin(), fresh.end());
        const double speedup = Wall(f.ffmpeg).median / Wall(f.info).median;
        const double freshRatio = Reported(f.loadBuild).median / Reported(f.fill).median;
        const double peak = PeakMiB(f.info).high;
        const double peakLimit = MiB(f.pixelBytes) + 8;
        char line[256];
        std::snprintf(line, sizeof line, "%s: info %.2fx faster than ffmpeg (rounds %.2f-%.2f), target %gx: %s",
                      name.c_str(), speedup, speedups.front(), speedups.back(), f.target,
                      speedup >= f.target ? "met" : "NOT MET");
        verdicts.push_back(line);
        std::snprintf(line, sizeof line,
                      "%s: first Load + Build %.2fx fresh memory (rounds %.2f-%.2f), target 1.5x: %s", name.c_str(),
                      freshRatio, fresh.front(), fresh.back(), freshRatio <= 1.5 ? "met" : "NOT MET");
        verdicts.push_back(line);
        std::snprintf(line, sizeof line, "%s: info peak %.1f MiB, target frames' pixels + 8 MiB = %.1f MiB: %s",
                      name.c_str(), peak, peakLimit, peak <= peakLimit ? "met" : "NOT MET");
        verdicts.push_back(line);
    }

    for (const std::string& path : largeFiles) {
        if (!MeasureLarge(self, tool, path, runs, verdicts))
            return 1;
    }

    std::printf("\n== Targets (whole processes)\n");
    for (const std::string& v : verdicts)
        std::printf("  %s\n", v.c_str());
    return 0;
}
