// kovalin-sheet export: the sprite sheet of an animation as a PNG file, with its data for game
// engines beside it on request; one file, or many files and folders into a folder at once.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "formats/engine_json.h"
#include "formats/sheet_png.h"
#include "platform/core/output_file.h"
#include "tools/sheet_tool/batch.h"
#include "tools/output_names.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace fs = std::filesystem;

namespace {

struct ExportOptions {
    std::vector<std::string> paths;
    std::string outDir;
    int nThreads = 0;  // 0: the machine's cores
    bool bRgba = false;
    bool bNoAlpha = false;
    bool bData = false;
    std::string dataFormat = "json-array";
    int nColumns = 0;  // 0: an ordinary animation's frames in one row
    bool bForce = false;
};

const COutputKind kSheetOutput{"export", {".png"}};

// OUT.json beside OUT.png.
std::string DataPath(const std::string& png)
{
    return fs::path(png).replace_extension(".json").string();
}

const char* FormatName(const CPngFormat& format)
{
    switch (format.type) {
    case CPngColorType::palette:
        return "I8";
    case CPngColorType::rgb:
        return "RGB888";
    case CPngColorType::rgba:
        break;
    }
    return "RGBA8888";
}

// Exports one file, deflating a large sheet on nDeflateThreads; raises on failure. The note of
// skipped chunk types is set even then.
void ExportFile(const ExportOptions& options, const std::string& input, const std::string& output, int nDeflateThreads,
                std::string& note)
{
    CheckOutputPath(output, {input}, kSheetOutput, options.bForce);
    const std::string data = DataPath(output);
    if (options.bData)
        CheckDerivedOutputPath(data, {input}, options.bForce);

    CFlicFile flic;
    LoadAnimation(flic, input, note);
    const CSheetLayout layout = CSheetLayout::Of(flic, options.nColumns);
    if (layout.IsEmpty())
        throw CFileError(input, "%1 makes an empty sheet: " + std::to_string(layout.nRows) + " x " +
                                    std::to_string(layout.nColumns) + " cells of " +
                                    std::to_string(layout.nCellWidth) + " x " + std::to_string(layout.nCellHeight) +
                                    " pixels.");
    // The limit also keeps a row's buffers a few MiB whatever the file.
    if (layout.GetWidth() > kMaxPngReadableSide || layout.GetHeight() > kMaxPngReadableSide)
        throw CFileError(input, "%1 makes a sheet of " + std::to_string(layout.GetWidth()) + " x " +
                                    std::to_string(layout.GetHeight()) + " pixels, more than " +
                                    std::to_string(kMaxPngReadableSide) + " either way, which PNG readers refuse" +
                                    (layout.bOrdinary ? "; give --columns to wrap its frames." : "."));

    const CSheetPng sheet(flic, layout, {.bRgba = options.bRgba, .bAlpha = !options.bNoAlpha});
    CPngFormat format = sheet.GetFormat();
    format.nThreads = nDeflateThreads;
    COutputFile png(output);
    // GetRow only reads the frames: it may run on several threads at once.
    WritePng(png, format, [&sheet](UINT y, BYTE* pRow) { sheet.GetRow(y, pRow); });
    if (!options.bData) {
        png.Commit();
        note = TruncationNote(flic, input);
        return;
    }
    const std::string json = MakeEngineJson(layout, {.image = fs::path(output).filename().string(),
                                                     .format = FormatName(sheet.GetFormat()),
                                                     .stem = fs::path(input).stem().string(),
                                                     .nDurationMs = flic.GetFrameDelayMs(),
                                                     .bHash = options.dataFormat == "json-hash"});
    COutputFile jsonFile(data);
    jsonFile.Write(json.data(), json.size());
    CommitTogether({&png, &jsonFile});
    note = TruncationNote(flic, input);
}

int RunOne(const ExportOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the animation FILE and OUT.png, or --out-dir DIR and the inputs");
    // Past eight threads the deflating gains little, and each thread holds about a MiB.
    const int nThreads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    RunWithNote([&](std::string& note) { ExportFile(options, options.paths[0], options.paths[1], nThreads, note); },
                PrintFailure);
    return 0;
}

int RunMany(const ExportOptions& options)
{
    const auto work = [&options](const std::string& input, const fs::path& stem, std::vector<std::string>& notes) {
        // The batch keeps the cores busy with one file each.
        RunWithNote([&](std::string& note) { ExportFile(options, input, stem.string() + ".png", 1, note); },
                    [&](const std::string& note) { notes.push_back(note); });
    };
    return RunBatchCommand(PlanBatch(options.paths, options.outDir, ".png", work), options.nThreads);
}

}  // namespace

CSheetCommand AddExportCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "export",
        {"kovalin-sheet export FILE OUT.png [OPTIONS]", "kovalin-sheet export --out-dir DIR [OPTIONS] INPUT..."},
        "Write the sprite sheet as a PNG file",
        "Writes the sprite sheet of FILE to OUT.png. A grid file's sheet is its rows by columns of cells in\n"
        "the first frame's palette, as a palette image with the transparent colour's entries fully\n"
        "transparent; an ordinary animation's frames stand in one row (see --columns), each in its own\n"
        "palette, opaque. With --out-dir, every INPUT file, and every *.flc, *.fli and *.cel file found\n"
        "in an INPUT folder and below, is written to DIR under its path below that folder, on several\n"
        "threads; a summary line ends the run.");
    auto options = std::make_shared<ExportOptions>();
    pApp->add_option("FILE OUT.png", options->paths,
                     "The animation file and the PNG file to write; with --out-dir, the input files and folders")
        ->required()
        ->type_name("");
    CLI::Option* pOutDir =
        pApp->add_option("--out-dir", options->outDir, "Export every INPUT into DIR, as DIR/PATH.png")
            ->type_name("DIR");
    AddThreadsOption(*pApp, options->nThreads, pOutDir, "export N files at a time");
    pApp->add_flag("--rgba", options->bRgba, "Write 8-bit RGBA (RGB with --no-alpha) instead of a palette image");
    pApp->add_flag("--no-alpha", options->bNoAlpha,
                   "No transparency: RGB, or a palette image without transparency entries");
    CLI::Option* pData = pApp->add_flag(
        "--data", options->bData, "Also write OUT.json: frames, one tag per row and animations, for game engines");
    pApp->add_option("--format", options->dataFormat,
                     "With --data: json-array (frames as a list, the default) or json-hash (keyed by name)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"json-array", "json-hash"}))
        ->needs(pData);
    pApp->add_option("--columns", options->nColumns,
                     "An ordinary animation's frames in rows of K cells (grid files keep their grid)")
        ->type_name("K")
        ->check(CLI::Range(1, 65535));
    pApp->add_flag("--force", options->bForce, "Overwrite outputs that exist (never an input file)");
    return {pApp, [options] { return options->outDir.empty() ? RunOne(*options) : RunMany(*options); }};
}
