// Benchmarks of loading a file, building its sprite sheet and one tick's painting, each beside
// the floor for the same bytes measured in the same run. What a user's process pays is the
// measure: every large buffer of Load and Build comes from freshly mapped memory (the old one
// unmapped), as in a process that has just started, and their floor is a block fill into fresh
// memory got as Load and Build get theirs (on whole huge pages). A block fill (memset) and a block
// copy (memcpy) into memory already in use, and a fill of fresh 4 KiB pages, are printed as
// context only.
// The files come from the sample writer's library. After the runs a summary gives every time as
// a multiple of its floor.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/archive.h"
#include "platform/core/file.h"
#include "platform/core/memory.h"
#include "platform/gdi/dc.h"
#include "sheet/sheet_view.h"
#include "sheet/sprite_sheet.h"
#include "tools/sample_writer/sample.h"

namespace {

using Encoding = CFlicWriter::Encoding;
using sample::Pattern;

// The main dialog's client area before it grows to hold a sheet.
constexpr int kClientWidth = 1389;
constexpr int kClientHeight = 642;

struct Sample {
    std::string name;
    sample::SampleOptions options;
    std::vector<BYTE> bytes;
    std::string path;

    LONGLONG Frames() const { return LONGLONG{options.rows} * options.columns; }
    LONGLONG PixelBytes() const { return Frames() * options.width * options.height; }
    LONGLONG SheetBytes() const { return 4 * PixelBytes(); }
    LONGLONG CellBytes() const { return 4 * LONGLONG{options.width} * options.height; }
    std::string Describe() const
    {
        static const char* const kEncodings[] = {"mixed", "delta", "byterun"};
        return std::to_string(options.rows) + " x " + std::to_string(options.columns) + " frames of " +
               std::to_string(options.width) + " x " + std::to_string(options.height) + ", " +
               kEncodings[static_cast<int>(options.encoding)] + ", " +
               (options.pattern == Pattern::sprite ? "sprite" : "noise");
    }
};

Sample MakeSample(const std::filesystem::path& dir, std::string name, int side, Encoding encoding, Pattern pattern)
{
    Sample s;
    s.name = std::move(name);
    s.options.width = side;
    s.options.height = side;
    s.options.rows = 8;
    s.options.columns = 11;
    s.options.encoding = encoding;
    s.options.pattern = pattern;
    CMemorySink out;
    sample::WriteSample(s.options, out);
    s.bytes = out.m_bytes;
    s.path = (dir / (s.name + ".flc")).string();
    std::ofstream file(s.path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(s.bytes.data()), static_cast<std::streamsize>(s.bytes.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + s.path);
    return s;
}

void LoadSample(CFlicFile& flic, const Sample& s)
{
    CMemFile file(s.bytes.data(), s.bytes.size());
    CArchive ar(&file, CArchive::load);
    flic.Serialize(ar);
}

// --- What is measured ------------------------------------------------------------------------

void LoadFromMemory(benchmark::State& state, const Sample* s)
{
    for (auto _ : state) {
        auto flic = std::make_unique<CFlicFile>();
        LoadSample(*flic, *s);
        benchmark::DoNotOptimize(flic->GetFramePixels(0));
        // Freeing belongs to the next file, not to this load.
        state.PauseTiming();
        flic.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s->PixelBytes());
}

void LoadFromFile(benchmark::State& state, const Sample* s)
{
    for (auto _ : state) {
        auto flic = std::make_unique<CFlicFile>();
        flic->Load(CString(s->path));
        benchmark::DoNotOptimize(flic->GetFramePixels(0));
        state.PauseTiming();
        flic.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s->PixelBytes());
}

void BuildSheet(benchmark::State& state, const Sample* s)
{
    CFlicFile flic;
    LoadSample(flic, *s);
    for (auto _ : state) {
        auto sheet = std::make_unique<CSpriteSheet>();
        sheet->Build(&flic);
        benchmark::DoNotOptimize(sheet->GetSurface());
        state.PauseTiming();
        sheet.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * s->SheetBytes());
}

// One tick of the viewer's timer as the viewer paints it (CSheetView::PaintCell): the window
// context, a memory context holding the sheet, the white fill of the animation cell, the masked
// copy of one cell at the zoom, the old bitmap back, both contexts deleted (releasing the window
// context reports the changed area). The client area is as large as the viewer makes it.
void PaintTick(benchmark::State& state, const Sample* s, int nZoom)
{
    CFlicFile flic;
    LoadSample(flic, *s);
    CSpriteSheet sheet;
    sheet.Build(&flic);
    CSheetView view(sheet, flic);
    view.SetZoom(nZoom);
    const CSize extent = view.GetExtent();
    CSurface client(std::max<int>(kClientWidth, extent.cx), std::max<int>(kClientHeight, extent.cy));
    client.Fill(0x00F0F0F0);
    const int nDirection = 0;
    CRect rcChanged;
    unsigned nTick = 0;
    for (auto _ : state) {
        ++nTick;
        auto pDC = std::make_unique<CDC>();
        pDC->AttachSurface(&client, [&rcChanged](const CRect& rc) { rcChanged.UnionRect(&rcChanged, &rc); });
        view.PaintCell(*pDC, nTick, nDirection);
        pDC.reset();
    }
    benchmark::DoNotOptimize(rcChanged);
    if (rcChanged != view.GetCellRect())
        state.SkipWithError("the tick did not paint the whole cell");
    state.SetBytesProcessed(state.iterations() * s->CellBytes() * nZoom * nZoom);
}

// --- The floor -------------------------------------------------------------------------------

struct PageDeleter {
    std::size_t size;
    void operator()(BYTE* p) const noexcept { ::munmap(p, size); }
};
using Pages = std::unique_ptr<BYTE, PageDeleter>;

// Fresh anonymous pages: nothing of them is mapped until written.
Pages MapPages(std::size_t n)
{
    void* p = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return Pages(static_cast<BYTE*>(p), PageDeleter{n});
}

Pages TouchedPages(std::size_t n)
{
    Pages p = MapPages(n);
    std::memset(p.get(), 1, n);
    return p;
}

void FillWarm(benchmark::State& state, LONGLONG nBytes)
{
    const auto n = static_cast<std::size_t>(nBytes);
    Pages buffer = TouchedPages(n);
    int value = 0;
    for (auto _ : state) {
        std::memset(buffer.get(), ++value & 0xFF, n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
}

void CopyWarm(benchmark::State& state, LONGLONG nBytes)
{
    const auto n = static_cast<std::size_t>(nBytes);
    Pages source = TouchedPages(n);
    Pages target = TouchedPages(n);
    for (auto _ : state) {
        std::memcpy(target.get(), source.get(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
}

// Fresh memory written once: on 4 KiB pages, or got the way Load and Build get theirs
// (AfxAllocZeroedBytes: a mapping of its own on whole huge pages).
void FillFresh(benchmark::State& state, LONGLONG nBytes, bool bHugePages)
{
    const auto n = static_cast<std::size_t>(nBytes);
    for (auto _ : state) {
        CZeroedBytes huge = bHugePages ? AfxAllocZeroedBytes(nBytes) : CZeroedBytes();
        Pages small = bHugePages ? Pages(nullptr, PageDeleter{0}) : MapPages(n);
        std::memset(bHugePages ? huge.get() : small.get(), 1, n);
        benchmark::ClobberMemory();
        state.PauseTiming();
        huge.reset();
        small.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * nBytes);
}

// --- Registration and the summary ------------------------------------------------------------

// The zooms a tick is timed at.
constexpr int kTickZooms[] = {1, 4};

std::string TickName(const Sample& s, int nZoom)
{
    return "Tick/" + s.name + "/x" + std::to_string(nZoom);
}

// The floors of each byte count, registered once, right before the first benchmark that needs
// them so they run next to it.
class Floors {
public:
    std::string Label(LONGLONG nBytes) const { return m_labels.at(nBytes); }

    enum Kind { warmOnly, fresh, freshAndHuge };

    void Register(LONGLONG nBytes, const std::string& label, Kind kind)
    {
        if (m_labels.count(nBytes) != 0)
            return;
        m_labels[nBytes] = label;
        Add("Floor/fill/" + label, [nBytes](benchmark::State& st) { FillWarm(st, nBytes); });
        Add("Floor/copy/" + label, [nBytes](benchmark::State& st) { CopyWarm(st, nBytes); });
        if (kind != warmOnly)
            Add("Floor/fill-fresh/" + label, [nBytes](benchmark::State& st) { FillFresh(st, nBytes, false); });
        if (kind == freshAndHuge)
            Add("Floor/fill-huge/" + label, [nBytes](benchmark::State& st) { FillFresh(st, nBytes, true); });
    }

    template <class F>
    static void Add(const std::string& name, F fn)
    {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }

private:
    std::map<LONGLONG, std::string> m_labels;
};

// The console output, and the median real time per operation of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations <= 0)
                continue;
            const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            if (run.run_type == Run::RT_Iteration)
                m_seconds[run.run_name.function_name].push_back(seconds);
            else if (run.aggregate_name == "median")
                m_median[run.run_name.function_name] = seconds;
        }
    }

    // The median of the repetitions; NaN when the benchmark did not run.
    double Seconds(const std::string& name) const
    {
        if (const auto it = m_median.find(name); it != m_median.end())
            return it->second;
        const auto it = m_seconds.find(name);
        if (it == m_seconds.end() || it->second.empty())
            return std::nan("");
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> m_seconds;
    std::map<std::string, double> m_median;
};

std::string Ms(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%8.3f ms", seconds * 1e3);
    return text;
}

std::string Rate(LONGLONG nBytes, double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%6.2f GB/s", static_cast<double>(nBytes) / seconds / 1e9);
    return text;
}

std::string Times(double ratio)
{
    char text[32];
    std::snprintf(text, sizeof text, "%5.2fx", ratio);
    return text;
}

const char* Verdict(bool bMet)
{
    return bMet ? "met" : "NOT MET";
}

void PrintSummary(const SummaryReporter& r, const std::vector<Sample>& samples, const std::vector<Sample>& ticks,
                  const Floors& floors)
{
    auto floor = [&](const char* kind, LONGLONG nBytes) {
        return r.Seconds("Floor/" + std::string(kind) + "/" + floors.Label(nBytes));
    };
    std::printf("\n== Summary: median real time per operation on freshly mapped memory, and its multiple of\n"
                "   the floor for the same bytes measured in this run: huge = memset into new memory got as\n"
                "   Load and Build get theirs, on whole huge pages (the floor), fresh = into new 4 KiB pages;\n"
                "   fill = memset and copy = memcpy into memory in use (context only)\n");
    double largeMem = std::nan(""), largeFile = std::nan(""), largeCopy = std::nan(""), largeFresh = std::nan("");
    double largeHuge = std::nan("");
    for (const Sample& s : samples) {
        const double loadMem = r.Seconds("Load/memory/" + s.name);
        const double loadFile = r.Seconds("Load/file/" + s.name);
        const double build = r.Seconds("Build/" + s.name);
        if (std::isnan(loadMem) && std::isnan(loadFile) && std::isnan(build))
            continue;
        const LONGLONG px = s.PixelBytes();
        const LONGLONG sh = s.SheetBytes();
        std::printf("\n%s (%s): %zu bytes of file, %lld of pixels, %lld of sheet\n", s.name.c_str(),
                    s.Describe().c_str(), s.bytes.size(), static_cast<long long>(px), static_cast<long long>(sh));
        const double fillPx = floor("fill", px), copyPx = floor("copy", px), freshPx = floor("fill-fresh", px);
        const double fillSh = floor("fill", sh), copySh = floor("copy", sh), freshSh = floor("fill-fresh", sh);
        const double hugeSh = floor("fill-huge", sh);
        auto line = [](const char* what, LONGLONG n, double t, double fill, double copy, double fresh, double huge) {
            std::printf("  %-18s %s %s   %s fill  %s copy  %s fresh", what, Ms(t).c_str(), Rate(n, t).c_str(),
                        Times(t / fill).c_str(), Times(t / copy).c_str(), Times(t / fresh).c_str());
            if (!std::isnan(huge))
                std::printf("  %s huge", Times(t / huge).c_str());
            std::printf("\n");
        };
        const double hugePx = floor("fill-huge", px);
        line("Load from memory", px, loadMem, fillPx, copyPx, freshPx, hugePx);
        line("Load from a file", px, loadFile, fillPx, copyPx, freshPx, hugePx);
        line("Build", sh, build, fillSh, copySh, freshSh, hugeSh);
        line("Load(mem) + Build", px + sh, loadMem + build, fillPx + fillSh, copyPx + copySh, freshPx + freshSh,
             hugePx + hugeSh);
        line("Load(file) + Build", px + sh, loadFile + build, fillPx + fillSh, copyPx + copySh, freshPx + freshSh,
             hugePx + hugeSh);
        if (s.name == "large") {
            largeMem = (loadMem + build) / (hugePx + hugeSh);
            largeFile = (loadFile + build) / (hugePx + hugeSh);
            largeCopy = (loadMem + build) / (fillPx + fillSh);
            largeFresh = (loadMem + build) / (freshPx + freshSh);
            largeHuge = build / hugeSh;
        }
    }

    double tick256us = std::nan("");
    double tick256x4us = std::nan("");
    bool bTickHeader = false;
    for (const Sample& s : ticks) {
        for (const int nZoom : kTickZooms) {
            const double t = r.Seconds(TickName(s, nZoom));
            if (std::isnan(t))
                continue;
            if (!bTickHeader)
                std::printf("\nOne tick's painting (the client area as large as the viewer makes it):\n");
            bTickHeader = true;
            const LONGLONG cb = s.CellBytes() * nZoom * nZoom;
            const double fl = floor("fill", cb) + floor("copy", cb);
            std::printf("  cell %3d x %3d at %dx: %8.2f us   floor (fill + copy of %lld bytes) %7.2f us   %s\n",
                        s.options.width, s.options.height, nZoom, t * 1e6, static_cast<long long>(cb), fl * 1e6,
                        Times(t / fl).c_str());
            if (s.options.width == 256 && nZoom == 1)
                tick256us = t * 1e6;
            if (s.options.width == 256 && nZoom == 4)
                tick256x4us = t * 1e6;
        }
    }

    std::printf("\n== Targets (in process)\n");
    if (!std::isnan(largeMem))
        std::printf("  Load + Build of the large file on fresh memory within 1.5x of writing the same bytes into "
                    "fresh memory:\n    %.2fx from memory, %.2fx from a file (Build alone %.2fx; context: %.2fx "
                    "the warm fill, %.2fx the fresh fill without huge pages): %s\n",
                    largeMem, largeFile, largeHuge, largeCopy, largeFresh, Verdict(largeMem <= 1.5 && largeFile <= 1.5));
    if (!std::isnan(tick256us))
        std::printf("  One tick's painting for a 256 x 256 cell under 100 us: %.2f us: %s\n", tick256us,
                    Verdict(tick256us < 100.0));
    if (!std::isnan(tick256x4us))
        std::printf("  One tick's painting for a 256 x 256 cell at 4x under 16 x 100 us: %.2f us: %s\n", tick256x4us,
                    Verdict(tick256x4us < 1600.0));
}

}  // namespace

int main(int argc, char** argv)
{
    // A fixed threshold: every buffer of a megabyte or more is mapped when allocated and unmapped
    // when freed. Left to itself, the allocator raises its threshold after the first free and
    // hands the next load recycled pages, which no freshly started process has.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    std::filesystem::path dir;
    std::vector<Sample> samples;
    std::vector<Sample> tickSamples;
    try {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovalin-bench.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a temporary folder");
        dir = pattern;
        std::fprintf(stderr, "Writing the sample files...\n");
        samples.push_back(MakeSample(dir, "typical", 96, CFlicWriter::encodeSmaller, Pattern::sprite));
        samples.push_back(MakeSample(dir, "large", 512, CFlicWriter::encodeSmaller, Pattern::sprite));
        samples.push_back(MakeSample(dir, "byterun", 512, CFlicWriter::encodeByteRun, Pattern::sprite));
        samples.push_back(MakeSample(dir, "delta", 512, CFlicWriter::encodeDelta, Pattern::noise));
        tickSamples.push_back(MakeSample(dir, "cell96", 96, CFlicWriter::encodeSmaller, Pattern::sprite));
        tickSamples.push_back(MakeSample(dir, "cell256", 256, CFlicWriter::encodeSmaller, Pattern::sprite));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovalin-bench: %s\n", e.what());
        if (!dir.empty())
            std::filesystem::remove_all(dir);
        return 1;
    }

    Floors floors;
    for (const Sample& s : samples) {
        const Sample* p = &s;
        floors.Register(s.PixelBytes(), "pixels-" + s.name, Floors::freshAndHuge);
        Floors::Add("Load/memory/" + s.name, [p](benchmark::State& st) { LoadFromMemory(st, p); });
        Floors::Add("Load/file/" + s.name, [p](benchmark::State& st) { LoadFromFile(st, p); });
        floors.Register(s.SheetBytes(), "sheet-" + s.name, Floors::freshAndHuge);
        Floors::Add("Build/" + s.name, [p](benchmark::State& st) { BuildSheet(st, p); });
    }
    for (const Sample& s : tickSamples) {
        const Sample* p = &s;
        for (const int nZoom : kTickZooms) {
            floors.Register(s.CellBytes() * nZoom * nZoom, s.name + "-x" + std::to_string(nZoom), Floors::warmOnly);
            Floors::Add(TickName(s, nZoom), [p, nZoom](benchmark::State& st) { PaintTick(st, p, nZoom); });
        }
    }

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(reporter, samples, tickSamples, floors);
    std::fflush(stdout);
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
