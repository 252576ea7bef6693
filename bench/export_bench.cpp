// kovalin-export-bench: the export, whole processes, run several times interleaved (one run of every command a
// round, so a change in the machine's load falls on all of them), each figure the median of its
// runs with the range beside it, printed with its target and "met" or "NOT MET".
//
// On the large grid file: the default export (a palette PNG, deflated on several threads) against ffmpeg tiling the
// frames into one PNG and against a Pillow script that pastes the frames into a sheet (Pillow cannot read grid files: it gets the
// same frames as an ordinary FLC, the file with its grid words zeroed); `--rgba` against today's
// export (kovalin-export-baseline: the sheet built whole, RGBA with libpng's adaptive filter) and
// `--rgba --bleed` against `--rgba` run beside it (the two in turns first, kBleedPairs times a round);
// the PNG's size against today's and against the same sheet deflated on one thread (what a batch writes); the export's
// peak memory against the frames' pixels + 20 MiB. On the smaller file: the export against ffmpeg's tile again; on 64
// copies of it: `export --out-dir` on every core against one thread.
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
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_run.h"
#include "flic/flic_file.h"


namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: kovalin-export-bench [--runs N] [--ffmpeg PATH] [--python PATH] KOVALIN_SHEET BASELINE PILLOW_SCRIPT\n"
    "                          LARGE_FILE BATCH_FILE\n"
    "Times kovalin-sheet on LARGE_FILE against ffmpeg, Pillow and today's export (BASELINE), and\n"
    "export --out-dir of 64 copies of BATCH_FILE on every core against one.\n";

using Sample = CProcessSample;

struct Command {
    std::string name;
    std::vector<std::string> argv;
    std::vector<Sample> samples;
};

// Runs the command with its standard output thrown away; false when it did not exit with 0.
bool Run(const Command& command, Sample& sample)
{
    return RunProcess(command.argv, nullptr, "kovalin-export-bench", sample);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return 0;
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> Walls(const Command& c)
{
    std::vector<double> v;
    for (const Sample& s : c.samples)
        v.push_back(s.wall);
    return v;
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

// How many times faster `fast` is than `slow`: the median of the rounds' ratios, with their range.
struct Ratio {
    double median = 0;
    double low = 0;
    double high = 0;
};

Ratio Faster(const Command& slow, const Command& fast)
{
    std::vector<double> ratios;
    for (std::size_t r = 0; r < slow.samples.size() && r < fast.samples.size(); ++r)
        ratios.push_back(slow.samples[r].wall / fast.samples[r].wall);
    Ratio ratio;
    ratio.median = Median(ratios);
    ratio.low = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    ratio.high = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
    return ratio;
}

void PrintTarget(const char* what, const Ratio& ratio, double target)
{
    std::printf("  %-62s %6.2fx (%.2f-%.2f), target %.2fx: %s\n", what, ratio.median, ratio.low, ratio.high, target,
                ratio.median >= target ? "met" : "NOT MET");
}

// A copy of the file with its grid words (the header's reserved bytes at 96 and 98) zeroed: the
// same frames as an ordinary FLC animation.
bool WriteOrdinaryCopy(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 128)
        return false;
    std::fill(bytes.begin() + 96, bytes.begin() + 100, '\0');
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    std::string ffmpeg = "ffmpeg";
    std::string python = "/usr/bin/python3";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--ffmpeg" && i + 1 < argc) {
            ffmpeg = argv[++i];
        } else if (arg == "--python" && i + 1 < argc) {
            python = argv[++i];
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 5 || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& tool = paths[0];
    const std::string& baseline = paths[1];
    const std::string& pillowScript = paths[2];
    const std::string& file = paths[3];
    const std::string& batchFile = paths[4];

    CFlicFile flic;
    try {
        flic.Load(CString(file));
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-export-bench: %s\n", e.GetErrorMessage().GetString());
        return 1;
    }
    const int rows = flic.GetRows();
    const int columns = flic.GetColumns();
    const double pixelBytes = static_cast<double>(flic.GetFrameCount()) * flic.GetWidth() * flic.GetHeight();
    const double budgetBytes = pixelBytes + 20.0 * 1024 * 1024;
    CFlicFile small;
    try {
        small.Load(CString(batchFile));
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-export-bench: %s\n", e.GetErrorMessage().GetString());
        return 1;
    }
    const int batchRows = small.GetRows();
    const int batchColumns = small.GetColumns();

    std::string tempDir = (fs::temp_directory_path() / "kovalin-export-bench.XXXXXX").string();
    if (::mkdtemp(tempDir.data()) == nullptr) {
        std::perror("kovalin-export-bench: mkdtemp");
        return 1;
    }
    const fs::path temp(tempDir);
    const std::string ordinary = (temp / "ordinary.flc").string();
    if (!WriteOrdinaryCopy(file, ordinary)) {
        std::fprintf(stderr, "kovalin-export-bench: cannot copy %s\n", file.c_str());
        return 1;
    }
    constexpr int kBatchFiles = 64;
    fs::create_directories(temp / "batch");
    for (int i = 0; i < kBatchFiles; ++i)
        fs::copy_file(batchFile, temp / "batch" / ("file" + std::to_string(i) + ".flc"));
    const int cores = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    const std::string out = (temp / "out").string();
    const std::string sheet = out + "-sheet.png";
    const std::string today = out + "-today.png";

    std::vector<Command> commands = {
        {"kovalin-sheet export", {tool, "export", file, sheet, "--force"}, {}},
        {"kovalin-sheet export --rgba", {tool, "export", file, out + "-rgba.png", "--force", "--rgba"}, {}},
        {"today's export (RGBA, adaptive filter)", {baseline, file, today}, {}},
        {"ffmpeg tile", {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", file, "-vf",
                         "tile=" + std::to_string(columns) + "x" + std::to_string(rows), "-frames:v", "1",
                         out + "-ffmpeg.png"}, {}},
        {"Pillow script", {python, pillowScript, ordinary, std::to_string(columns), std::to_string(rows),
                           out + "-pillow.png"}, {}},
        {"kovalin-sheet export, small file", {tool, "export", batchFile, out + "-small.png", "--force"}, {}},
        {"ffmpeg tile, small file", {ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i", batchFile,
                                     "-vf", "tile=" + std::to_string(batchColumns) + "x" + std::to_string(batchRows),
                                     "-frames:v", "1", out + "-small-ffmpeg.png"}, {}},
        {"export --out-dir -j 1", {tool, "export", "--out-dir", out + "-batch1", "-j", "1", "--force",
                                   (temp / "batch").string()}, {}},
        {"export --out-dir -j " + std::to_string(cores), {tool, "export", "--out-dir", out + "-batchN", "-j",
                                                          std::to_string(cores), "--force", (temp / "batch").string()}, {}},
        {"kovalin-sheet export --rgba, beside --bleed", {tool, "export", file, out + "-rgba2.png", "--force", "--rgba"}, {}},
        {"kovalin-sheet export --rgba --bleed", {tool, "export", file, out + "-bleed.png", "--force", "--rgba", "--bleed"}, {}},
    };
    enum { kExport, kRgba, kToday, kFfmpegTile, kPillow, kExportSmall, kFfmpegSmall, kBatch1, kBatchN, kRgbaBesideBleed, kBleed };
    // --bleed's cost, a few percent, is within the spread of single runs on a shared
    // machine: its pair runs side by side, in turns first, several times a round.
    constexpr int kBleedPairs = 3;
    // The same sheet deflated on one thread, as a batch writes each file: the bytes of the export before it was
    // deflated in strips.
    const std::string oneThreadDir = out + "-one-thread";
    Sample unused;
    bool ok = Run({"", {tool, "export", "--out-dir", oneThreadDir, "-j", "1", "--force", file}, {}}, unused);
    const std::string oneThread = (fs::path(oneThreadDir) / fs::path(file).filename()).replace_extension(".png").string();

    auto runOnce = [&](Command& c, int r) {
        Sample s;
        ok = ok && Run(c, s);
        if (r >= 0)
            c.samples.push_back(s);
    };
    // One round first so every command finds its files and libraries in the page cache.
    for (int r = -1; r < runs && ok; ++r) {
        for (std::size_t k = 0; k < kRgbaBesideBleed; ++k)
            runOnce(commands[k], r);
        for (int i = 0; i < kBleedPairs; ++i) {
            const bool bBleedFirst = (r * kBleedPairs + i) % 2 != 0;
            runOnce(commands[bBleedFirst ? kBleed : kRgbaBesideBleed], r);
            runOnce(commands[bBleedFirst ? kRgbaBesideBleed : kBleed], r);
        }
    }
    const double sheetSize = ok ? static_cast<double>(fs::file_size(sheet)) : 0;
    const double todaySize = ok ? static_cast<double>(fs::file_size(today)) : 0;
    const double oneThreadSize = ok ? static_cast<double>(fs::file_size(oneThread)) : 0;
    fs::remove_all(temp);
    if (!ok)
        return 1;

    std::printf("== Whole processes on %s (%d x %d frames of %d x %d), %d interleaved runs: median (range)\n",
                file.c_str(), rows, columns, flic.GetWidth(), flic.GetHeight(), runs);
    std::printf("   export --out-dir: %d copies of %s\n", kBatchFiles, batchFile.c_str());
    std::printf("   --rgba --bleed and --rgba beside it: %d runs each, in pairs\n", runs * kBleedPairs);
    for (const Command& c : commands) {
        const std::vector<double> walls = Walls(c);
        std::printf("  %-40s %9.1f ms (%.1f-%.1f) wall  %9.1f ms CPU  peak %7.1f MiB\n", c.name.c_str(),
                    Median(walls) * 1e3, *std::min_element(walls.begin(), walls.end()) * 1e3,
                    *std::max_element(walls.begin(), walls.end()) * 1e3, MedianCpu(c) * 1e3,
                    static_cast<double>(PeakKiB(c)) / 1024.0);
    }

    std::printf("\n== Targets (whole processes; ratios: median of the rounds' ratios, their range)\n");
    PrintTarget("export faster than ffmpeg tile", Faster(commands[kFfmpegTile], commands[kExport]), 10.0);
    PrintTarget("export faster than the Pillow script", Faster(commands[kPillow], commands[kExport]), 15.0);
    PrintTarget("export of the small file faster than ffmpeg tile", Faster(commands[kFfmpegSmall], commands[kExportSmall]),
                6.0);
    PrintTarget("export --rgba faster than today's export", Faster(commands[kToday], commands[kRgba]), 2.0);
    // A time ratio: the lower the better.
    const Ratio bleedCost = Faster(commands[kBleed], commands[kRgbaBesideBleed]);
    std::printf("  %-62s %6.3fx (%.3f-%.3f), target at most 1.05x: %s\n", "export --rgba --bleed's time / --rgba's",
                bleedCost.median, bleedCost.low, bleedCost.high, bleedCost.median <= 1.05 ? "met" : "NOT MET");
    const double batchTarget = std::min(0.6 * cores, 8.0);
    char what[128];
    std::snprintf(what, sizeof what, "export --out-dir of %d files: -j %d faster than -j 1", kBatchFiles, cores);
    PrintTarget(what, Faster(commands[kBatch1], commands[kBatchN]), batchTarget);
    std::printf("  %-62s %6.2fx (%.0f KiB / %.0f KiB), target at most 0.60x: %s\n", "export's PNG size / today's",
                sheetSize / todaySize, sheetSize / 1024, todaySize / 1024, sheetSize <= 0.6 * todaySize ? "met" : "NOT MET");
    std::printf("  %-62s %6.3fx (%.0f / %.0f bytes), target at most 1.02x: %s\n", "export's PNG size / one thread's",
                sheetSize / oneThreadSize, sheetSize, oneThreadSize, sheetSize <= 1.02 * oneThreadSize ? "met" : "NOT MET");
    for (const int k : {kExport, kRgba}) {
        const double peak = static_cast<double>(PeakKiB(commands[static_cast<std::size_t>(k)])) * 1024.0;
        std::snprintf(what, sizeof what, "peak memory of %s", commands[static_cast<std::size_t>(k)].name.c_str());
        std::printf("  %-62s %6.1f MiB, target at most pixels %.1f + 20 MiB = %.1f MiB: %s\n", what, MiB(peak),
                    MiB(pixelBytes), MiB(budgetBytes), peak <= budgetBytes ? "met" : "NOT MET");
    }
    return 0;
}
