// kovalin-sheet export: the sprite sheet of an animation as a PNG file, with its data for game
// engines beside it on request; one file, or many files and folders into a folder at once.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/engine_json.h"
#include "formats/godot_frames.h"
#include "formats/sheet_png.h"
#include "formats/sheet_record.h"
#include "platform/core/output_file.h"
#include "tools/sheet_tool/batch.h"
#include "tools/output_names.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace fs = std::filesystem;

namespace {

// The command line of one export run. CLI11 writes most fields while parsing; the command's
// callback then sets bData and layout.bPacked and returns a stray --data word to paths, and
// CheckOptions refuses what does not go together. From there on the struct is only read, which
// matters because the jobs of a batch share one instance by reference across threads. ExportFile
// does the work for both ways of running, RunOne and RunMany.
struct ExportOptions {
    std::vector<std::string> paths;
    std::string outDir;
    int nThreads = 0;  // 0: the machine's cores
    bool bRgba = false;
    bool bNoAlpha = false;
    bool bBleed = false;
    bool bData = false;
    std::string dataPath;  // --data FILE.json; empty: OUT.json
    std::string dataFormat = "json-array";
    std::string filenameFormat = kDefaultFilenameFormat;
    std::string tagnameFormat = kDefaultTagnameFormat;
    CSheetLayoutOptions layout;
    std::string sheetType = "grid";
    bool bForce = false;
};

const COutputKind kSheetOutput{"export", {".png"}};
const COutputKind kJsonOutput{"export --data", {".json"}};
const COutputKind kGodotOutput{"export --format godot", {".tres"}};

// Tests the start of the word, so both "godot" and "godot3" count; ExportFile tells the two apart
// when it writes.
bool IsGodot(const ExportOptions& options)
{
    return options.dataFormat.rfind("godot", 0) == 0;
}

// The --data file, or OUT.json (OUT.tres for Godot) beside OUT.png.
std::string DataPath(const ExportOptions& options, const std::string& png)
{
    if (!options.dataPath.empty())
        return options.dataPath;
    // Only the last extension is replaced: out/walk.v2.png gives out/walk.v2.json.
    return fs::path(png).replace_extension(IsGodot(options) ? ".tres" : ".json").string();
}

// The pixel format as the engine JSON spells it. The rgba case leaves the switch for the return at
// the end, so that every path returns a name.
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
    // Both names are checked before the animation is loaded and before any output is opened.
    CheckOutputPath(output, {input}, kSheetOutput, options.bForce);
    const std::string data = DataPath(options, output);
    // The PNG counts as a name to keep clear of here as well as the input, since --data can name
    // any path.
    if (options.bData)
        CheckOutputPath(data, {input, output}, IsGodot(options) ? kGodotOutput : kJsonOutput, options.bForce);

    CFlicFile flic;
    // With --bleed a grid file's frames are bled on other threads while the file loads, the load
    // being one thread's work; in a batch, which has a file on every core, the sheet's writer
    // bleeds them. Declared after the flic, so that it stops before the frames go.
    const bool bBleed = options.bBleed && !options.bNoAlpha;
    // The flag is true only for a single file on a machine with more than one core: RunMany passes
    // 1 thread, RunOne up to 8.
    CFrameBleed bleed(nDeflateThreads > 1);
    // The lambda holds bleed by reference, so bleed must exist before the load starts. Without
    // bleeding an empty listener is passed, and the frames are left as loaded.
    LoadAnimation(flic, input, note,
                  bBleed ? CGridFrameListener([&bleed](const CFlicFile& f, LONGLONG k) { bleed.OnFramesWhole(f, k); })
                         : CGridFrameListener());
    // The layout decides the size of everything that follows, so it is made and checked before any
    // name is built or any output opened.
    const CSheetLayout layout = CSheetLayout::Of(flic, options.layout);
    if (layout.IsEmpty())
        throw CFileError(input, "%1 makes an empty sheet: " + std::to_string(layout.nRows) + " x " +
                                    std::to_string(layout.nColumns) + " cells of " +
                                    std::to_string(layout.nCellWidth) + " x " + std::to_string(layout.nCellHeight) +
                                    " pixels.");
    // CheckFits answers with the reason, or an empty string when the sheet fits. The column count
    // is added to the message only when the user gave one, and it is the layout's own number,
    // which is what the sheet would have had.
    if (const std::string misfit = layout.CheckFits(options.layout.nMaxSize); !misfit.empty())
        throw CFileError(input, "%1 " + misfit +
                                    (options.layout.nColumns > 0 ? " with --columns " + std::to_string(layout.nColumns)
                                                                 : std::string()) +
                                    ".");
    // The file's name without folder and last extension, which {title} stands for in the patterns:
    // art/walk.flc gives walk.
    const std::string title = fs::path(input).stem().string();
    // Without data the names stay empty; the function returns before anything reads them.
    const CEngineNames names = options.bData ? MakeEngineNames(layout, title, options.filenameFormat,
                                                               options.tagnameFormat)
                                             : CEngineNames();

    // --no-alpha wins over --bleed: bBleed is then false and pBled null. The two are set from the
    // same condition and must stay in step.
    const CSheetPng sheet(flic, layout,
                          {.bRgba = options.bRgba,
                           .bAlpha = !options.bNoAlpha,
                           .bBleed = bBleed,
                           .pBled = bBleed ? &bleed : nullptr});
    // A copy of the sheet's format, to which the thread count and the text record are added; all
    // of it must be in place before WritePng reads it.
    CPngFormat format = sheet.GetFormat();
    format.nThreads = nDeflateThreads;
    // An ordinary animation's frames are opaque, so its record carries no key colour; a grid
    // file's carries the colour that was made transparent.
    const std::optional<DWORD> key = layout.bOrdinary ? std::nullopt : std::optional(flic.GetKeyColour());
    // The record keeps the bare file name as its source, so the folder the input was read from
    // does not end up in the picture.
    format.texts.emplace_back(kSheetRecordKeyword, FormatSheetRecord({.layout = layout,
                                                                      .key = key,
                                                                      .nDelayMs = flic.GetFrameDelayMs(),
                                                                      .source = fs::path(input).filename().string()}));
    // The picture gets its final name only at the commit. An exception between here and there,
    // from the writer or from making the data, leaves no partial sheet under that name.
    COutputFile png(output);
    // GetRow reads the frames (or waits for their bleeding): it may run on several threads at once.
    WritePng(png, format, [&sheet](UINT y, BYTE* pRow) { sheet.GetRow(y, pRow); });
    if (!options.bData) {
        png.Commit();
        // The note is replaced only after the commit, so a run that raises earlier keeps the note
        // the load left.
        note = TruncationNote(flic, input);
        return;
    }
    // meta.image names the PNG as seen from the JSON's folder.
    const fs::path dataFolder = fs::absolute(data).parent_path();
    // Both sides are made absolute because lexically_relative only compares path text and gives an
    // empty path for a relative one against an absolute one. In /work, out/walk.png with data in
    // data/walk.json gives ../out/walk.png; side by side it is just walk.png. The generic form
    // keeps forward slashes.
    const std::string image = fs::absolute(output).lexically_relative(dataFolder).generic_string();
    // Inside the Godot branch the word can only be "godot" or "godot3", so anything but "godot3"
    // means version 4. The text is complete before the data file is opened.
    const std::string text =
        IsGodot(options)
            ? MakeGodotSpriteFrames(layout, names, image, flic.GetFrameDelayMs(),
                                    options.dataFormat == "godot3" ? CGodotVersion::godot3 : CGodotVersion::godot4)
            : MakeEngineJson(layout, names,
                             {.image = image,
                              .format = FormatName(sheet.GetFormat()),
                              .nDurationMs = flic.GetFrameDelayMs(),
                              .bHash = options.dataFormat == "json-hash"});
    COutputFile dataFile(data);
    dataFile.Write(text.data(), text.size());
    // Neither file is committed until both are fully written. Committing the PNG earlier would
    // leave a new sheet beside old data, or none, if writing the data failed.
    CommitTogether({&png, &dataFile});
    note = TruncationNote(flic, input);
}

// --data takes a name only when it ends in .json or .tres: any other word after it is one of the
// inputs, as in `export --data walk.flc walk.png` (--data was a flag at first). CLI11 gave it to
// --data; it goes back among the inputs at its place on the command line.
void ReturnDataWord(const CLI::App& app, const CLI::Option* pData, const CLI::Option* pPaths, ExportOptions& options)
{
    // Lower-cased so that WALK.JSON is taken as a data file too. The cast to unsigned char is
    // needed because tolower is undefined for negative values, which bytes beyond ASCII can be.
    std::string extension = fs::path(options.dataPath).extension().string();
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty path means that --data came without a word or not at all, so there is nothing to
    // give back.
    if (options.dataPath.empty() || extension == ".json" || extension == ".tres")
        return;
    // Counts the inputs that came before --data, which is the place of the word among them. For
    // `a.flc --data b.flc c.flc` the paths are a.flc and c.flc and the count is 1, so b.flc goes
    // between them.
    std::size_t nBefore = 0;
    for (const CLI::Option* pOption : app.parse_order()) {
        if (pOption == pData)
            break;
        nBefore += pOption == pPaths ? 1 : 0;
    }
    options.paths.insert(options.paths.begin() + static_cast<std::ptrdiff_t>(nBefore), options.dataPath);
    // Once cleared, DataPath falls back to the name beside the PNG, and CheckOptions does not take
    // the word for a data file given with --out-dir. The data is still written, as bData was set
    // from the option's presence.
    options.dataPath.clear();
}

// The rules that CLI11's own checks of single values do not cover. It must run after bPacked is
// set and after ReturnDataWord, since it reads what both leave behind.
void CheckOptions(const ExportOptions& options)
{
    // The patterns are checked here, before any file is loaded, so a bad one stops a batch once
    // and not once for each input. bTag picks the rules of the pattern and the option named in the
    // message.
    for (const auto& [format, bTag] : {std::pair{&options.filenameFormat, false}, {&options.tagnameFormat, true}})
        if (const std::string error = CheckNameFormat(*format, bTag); !error.empty())
            throw CUsageError((bTag ? "--tagname-format " : "--filename-format ") + error);
    if (options.layout.bPacked && options.layout.nColumns > 0)
        throw CUsageError("--columns lays out a grid; --sheet-type packed places the frames itself");
    // One name cannot hold the data of many sheets: each job would write to the same file.
    if (!options.dataPath.empty() && !options.outDir.empty())
        throw CUsageError("--data " + options.dataPath + ": with --out-dir each sheet's data goes beside it; give --data alone");
}

// Exports one file; the paths are the input and then the output, in that order.
// hardware_concurrency may return 0 when the count is unknown, which the clamp turns into 1
// thread; 16 cores give 8. The 0 at the end is reached only when nothing was raised.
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

// Exports many files, one job an input, and returns the batch's exit code. The jobs refer to
// options, which is sound because RunBatchCommand returns only after they have run.
int RunMany(const ExportOptions& options)
{
    // The stem has already lost its extension, so .png is appended and not put in with
    // replace_extension, which would cut a name with a dot: walk.v2.flc has the stem walk.v2 and
    // goes to walk.v2.png. Notes are collected for the batch to print, as several jobs run at
    // once.
    const auto work = [&options](const std::string& input, const fs::path& stem, std::vector<std::string>& notes) {
        // The batch keeps the cores busy with one file each.
        RunWithNote([&](std::string& note) { ExportFile(options, input, stem.string() + ".png", 1, note); },
                    [&](const std::string& note) { notes.push_back(note); });
    };
    // The .png given to PlanBatch only names the outputs in its message when two inputs share a
    // stem; the work above decides what is written.
    return RunBatchCommand(PlanBatch(options.paths, options.outDir, ".png", work), options.nThreads);
}

}  // namespace

// Declares the command and its options, and returns it with the function that runs it. Nothing is
// read from the options here, since parsing comes later.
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
    // Shared because CLI11 writes into these fields after this function has returned; the
    // callback's copy of the pointer keeps them alive until the run is over.
    auto options = std::make_shared<ExportOptions>();
    CLI::Option* pPaths = pApp->add_option("FILE OUT.png", options->paths,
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
    pApp->add_flag("--bleed", options->bBleed,
                   "Give each transparent pixel the colour of its nearest opaque one (alpha stays 0), against\n"
                   "  colour fringes under linear filtering; writes RGBA");
    // With 0 to 1 values CLI11 takes the next free word for --data whatever it is, hence
    // ReturnDataWord. Given without a word, the option still counts as present while dataPath
    // stays empty.
    CLI::Option* pData =
        pApp->add_option("--data", options->dataPath,
                         "Also write FILE.json (without FILE: OUT.json): frames, one tag per row and animations,\n"
                         "  for game engines; FILE.tres with --format godot")
            ->type_name("[FILE]")
            ->expected(0, 1);
    // The pointer is kept because dataFormat has a default: only the option's count tells whether
    // the user gave --format, which turns the data on.
    CLI::Option* pFormat =
        pApp->add_option("--format", options->dataFormat,
                         "The data's form (implies --data): json-array (aseprite's, frames as a list, the\n"
                         "  default), json-hash (keyed by name), godot (a Godot 4 SpriteFrames resource,\n"
                         "  OUT.tres) or godot3 (the same for Godot 3)")
            ->type_name("FORMAT")
            ->check(CLI::IsMember({"json-array", "json-hash", "godot", "godot3"}));
    CLI::Option* pFilenameFormat = pApp->add_option("--filename-format", options->filenameFormat,
                     "The data's frame names, of {title} (FILE's name without its extension), {tag},\n"
                     "  {frame} and {tagframe} (its place in its tag); default \"{title} {frame}\"")
        ->type_name("PATTERN");
    CLI::Option* pTagnameFormat = pApp->add_option("--tagname-format", options->tagnameFormat,
                     "The data's tag (animation) names, of {title} and {tag} (the compass name of the row);\n"
                     "  default \"{tag}\"")
        ->type_name("PATTERN");
    // LONGLONG{1} gives both bounds one type, which the Range template needs.
    pApp->add_option("--max-size", options->layout.nMaxSize,
                     "The sheet's longest side (default 8192): rows that are longer wrap; a sheet that still\n"
                     "  does not fit is refused")
        ->type_name("N")
        ->check(CLI::Range(LONGLONG{1}, kMaxPngReadableSide));
    // 0 cannot be given, so a count above 0 means that the user asked for columns; CheckOptions
    // and ExportFile rely on that.
    pApp->add_option("--columns", options->layout.nColumns,
                     "K cells to a row; a grid file's rows wrap onto the rows below, each starting a row")
        ->type_name("K")
        ->check(CLI::Range(1, 65535));
    pApp->add_flag("--trim", options->layout.bTrim,
                   "Cut each frame to the box of its opaque pixels; the cells shrink to the largest box, and\n"
                   "  the data says where each box lies in its frame (trimmed, spriteSourceSize)");
    pApp->add_option("--sheet-type", options->sheetType,
                     "grid (rows of cells, the default) or packed (the frames placed by a shelf packer, tallest\n"
                     "  first, in about as small and square a sheet as it finds within --max-size)")
        ->type_name("TYPE")
        ->check(CLI::IsMember({"grid", "packed"}));
    pApp->add_option("--padding", options->layout.nPadding,
                     "N transparent pixels between the cells and around the border")
        ->type_name("N")
        ->check(CLI::Range(0, 0xFFFF));
    pApp->add_option("--extrude", options->layout.nExtrude,
                     "Repeat each frame's edge pixels N times around it, against sampling past its edge; added\n"
                     "  to the padding, which lies between the extruded frames")
        ->type_name("N")
        ->check(CLI::Range(0, 0xFFFF));
    pApp->add_flag("--force", options->bForce, "Overwrite outputs that exist (never an input file)");
    // Runs after parsing, and its steps depend on their order. The option pointers belong to the
    // CLI11 program, which must outlive this function.
    return {pApp, [options, pApp, pData, pFormat, pPaths, pFilenameFormat, pTagnameFormat] {
                options->bData = pData->count() > 0 || pFormat->count() > 0;
                // The patterns have defaults, so the count and not the text shows that one was
                // given; without data it would have no effect.
                for (const CLI::Option* pNames : {pFilenameFormat, pTagnameFormat})
                    if (pNames->count() > 0 && !options->bData)
                        throw CUsageError(pNames->get_name() + " names what --data writes; give --data too");
                ReturnDataWord(*pApp, pData, pPaths, *options);
                options->layout.bPacked = options->sheetType == "packed";
                CheckOptions(*options);
                return options->outDir.empty() ? RunOne(*options) : RunMany(*options);
            }};
}
