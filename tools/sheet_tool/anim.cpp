// kovalin-sheet anim: one direction of an animation (or every one) as a looping GIF or WebP.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "flic/compass.h"
#include "formats/animation.h"
#include "formats/gif_writer.h"
#include "formats/webp_writer.h"
#include "platform/core/output_file.h"
#include "tools/sheet_tool/batch.h"
#include "tools/output_names.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace fs = std::filesystem;

namespace {

// The formats anim writes, by extension; the first is the batch's default. A new format is a row.
struct AnimFormat {
    const char* extension;
    void (*write)(const CAnimation& anim, CByteSink& out);
};
constexpr AnimFormat kAnimFormats[] = {
    {".gif", WriteGif},
    {".webp", WriteWebP},
};

COutputKind AnimOutputKind()
{
    COutputKind kind{"anim", {}};
    for (const AnimFormat& format : kAnimFormats)
        kind.extensions.emplace_back(format.extension);
    return kind;
}

const COutputKind kAnimOutput = AnimOutputKind();

// The row of an extension that CheckOutputPath has let through.
const AnimFormat& FormatOf(const std::string& path)
{
    const std::string extension = LowerExtension(path);
    for (const AnimFormat& format : kAnimFormats)
        if (extension == format.extension)
            return format;
    return kAnimFormats[0];
}
// Replaced in an output name by each row's name.
constexpr std::string_view kDirectionField = "{dir}";

struct AnimOptions {
    std::vector<std::string> paths;
    std::string direction;
    std::string outDir;
    int nThreads = 0;
    bool bWebP = false;
    bool bForce = false;
};

// What --direction asks for: one row, or every row.
struct Direction {
    std::string text;  // as given; "" when not given
    bool bAll = false;
    int nRow = 0;
};

Direction ParseDirection(const std::string& text)
{
    Direction d{text};
    if (text.empty())
        return d;
    if (AfxAsciiLower(text) == "all") {
        d.bAll = true;
        return d;
    }
    d.nRow = CompassRowFromName(text);
    if (d.nRow >= 0)
        return d;
    if (text.find_first_not_of("0123456789") != std::string::npos)
        throw CUsageError("--direction " + text + ": give a compass name (SW S SE E NE N NW W), a row number or all");
    // No grid has more rows than a header word holds; any longer number is past every one.
    d.nRow = text.size() <= 6 ? std::stoi(text) : 1000000;
    return d;
}

// "W (row 7)" for a compass name, "row 12" for a number.
std::string DirectionLabel(const Direction& d)
{
    if (CompassRowFromName(d.text) >= 0)
        return d.text + " (row " + std::to_string(d.nRow) + ")";
    return "row " + d.text;
}

std::string ReplaceDirection(std::string name, const std::string& direction)
{
    for (std::size_t at = name.find(kDirectionField); at != std::string::npos;
         at = name.find(kDirectionField, at + direction.size()))
        name.replace(at, kDirectionField.size(), direction);
    return name;
}

// The animations of a loaded file that the direction asks for: rows of a grid, or the one of an
// ordinary file, which has no directions: a batch writes it whole whatever the direction, a
// single file refuses a direction.
std::vector<int> ChooseAnimations(const CFlicFile& flic, const std::string& input, const Direction& direction,
                                  bool bBatch)
{
    const int nCount = AnimationCount(flic);
    if (nCount == 0)
        throw CFileError(input, "%1 has no frames to animate: " + std::to_string(flic.GetRows()) + " x " +
                                    std::to_string(flic.GetColumns()) + " cells of " + std::to_string(flic.GetWidth()) +
                                    " x " + std::to_string(flic.GetHeight()) + " pixels.");
    if (flic.IsOrdinary() && bBatch)
        return {0};
    if (flic.IsOrdinary() && !direction.text.empty())
        throw CFileError(input, "%1 is an ordinary animation with one direction; leave out --direction.");
    if (!direction.bAll && direction.nRow >= nCount)
        throw CFileError(input, "%1 has " + std::to_string(nCount) + (nCount == 1 ? " row; " : " rows; ") +
                                    DirectionLabel(direction) + " is past its grid.");
    std::vector<int> chosen;
    for (int i = direction.bAll ? 0 : direction.nRow; i < (direction.bAll ? nCount : direction.nRow + 1); ++i)
        chosen.push_back(i);
    return chosen;
}

// Writes each animation to its name once every name has passed the checks; they land together,
// once all are complete.
void WriteAnimations(const CFlicFile& flic, const std::string& input,
                     const std::vector<std::pair<int, std::string>>& outputs, bool bForce)
{
    for (const auto& output : outputs)
        CheckOutputPath(output.second, {input}, kAnimOutput, bForce);
    std::vector<std::unique_ptr<COutputFile>> files;
    for (const auto& [nIndex, path] : outputs) {
        files.push_back(std::make_unique<COutputFile>(path));
        FormatOf(path).write(AnimationFromFlic(flic, nIndex), *files.back());
    }
    std::vector<COutputFile*> written;
    for (const auto& file : files)
        written.push_back(file.get());
    CommitTogether(written);
}

int RunOne(const AnimOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the animation FILE and OUT.gif or OUT.webp, or --out-dir DIR and the inputs");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    const Direction direction = ParseDirection(options.direction);
    if (direction.bAll && output.find(kDirectionField) == std::string::npos)
        throw CUsageError("--direction all writes one file a row: OUT must hold {dir}, which each row's name "
                          "replaces (walk-{dir}.gif gives walk-SW.gif ...)");
    // The extension is checked before the file is loaded; the names once its rows are known.
    CheckOutputPath(ReplaceDirection(output, "SW"), {input}, kAnimOutput, true);

    CFlicFile flic;
    LoadForCommand(flic, input);
    std::vector<std::pair<int, std::string>> outputs;
    for (int i : ChooseAnimations(flic, input, direction, false)) {
        const std::string name = flic.IsOrdinary() ? fs::path(input).stem().string() : CompassRowName(i);
        outputs.emplace_back(i, ReplaceDirection(output, name));
    }
    WriteAnimations(flic, input, outputs, options.bForce);
    if (const std::string note = TruncationNote(flic, input); !note.empty())
        PrintFailure(note);
    return 0;
}

// One input of the batch: DIR/PATH-ROW.gif for each row asked, DIR/PATH.gif for an ordinary file.
void AnimateInto(const AnimOptions& options, const Direction& direction, const std::string& input,
                 const fs::path& stem, CBatchOutputClaims& claims, std::vector<std::string>& notes)
{
    CFlicFile flic;
    RunWithNote([&](std::string& note) { LoadAnimation(flic, input, note); },
                [&](const std::string& note) { notes.push_back(note); });
    const std::string extension = options.bWebP ? ".webp" : kAnimFormats[0].extension;
    std::vector<std::pair<int, std::string>> outputs;
    for (int i : ChooseAnimations(flic, input, direction, true))
        outputs.emplace_back(i, stem.string() + (flic.IsOrdinary() ? "" : "-" + CompassRowName(i)) + extension);
    for (const auto& output : outputs) {
        if (const auto first = claims.Claim(output.second, input))
            throw CFileError(output.second, "%1 is written from " + *first + " already; skipped.");
    }
    WriteAnimations(flic, input, outputs, options.bForce);
    if (const std::string note = TruncationNote(flic, input); !note.empty())
        notes.push_back(note);
}

int RunMany(const AnimOptions& options)
{
    if (options.paths.empty())
        throw CUsageError("give the input files and folders");
    Direction direction = ParseDirection(options.direction);
    if (options.direction.empty())
        direction.bAll = true;
    CBatchOutputClaims claims;  // the files themselves, once each job knows its names
    const auto work = [&](const std::string& input, const fs::path& stem, std::vector<std::string>& notes) {
        AnimateInto(options, direction, input, stem, claims, notes);
    };
    return RunBatchCommand(PlanBatch(options.paths, options.outDir, "*", work), options.nThreads);
}

}  // namespace

CSheetCommand AddAnimCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "anim",
        {"kovalin-sheet anim FILE OUT.gif|OUT.webp [--direction D] [--force]",
         "kovalin-sheet anim --out-dir DIR [--direction D] [--webp] [-j N] [--force] INPUT..."},
        "Write one direction as a looping animated GIF or WebP",
        "Writes one row of FILE's grid, a frame a column, as a looping animation: a GIF for OUT.gif, a\n"
        "lossless WebP for OUT.webp. The GIF keeps the sheet's palette and indices with index 255\n"
        "transparent; both are transparent exactly where the sheet is and show each frame for 40 ms.\n"
        "D is a compass name (SW S SE E NE N NW W, any case), a row number from 0, or all; the first\n"
        "row by default. With all, OUT must hold {dir}, which each row's name replaces: walk-{dir}.gif\n"
        "writes walk-SW.gif, walk-S.gif ... An ordinary FLI or FLC animation is written whole, each\n"
        "frame in its own palette at the file's speed, and takes no --direction.\n"
        "With --out-dir, every INPUT file, and every *.flc, *.fli and *.cel file found in an INPUT\n"
        "folder and below, is written to DIR under its path below that folder, one file a direction\n"
        "(every row by default): DIR/PATH-SW.gif ... (an ordinary file: DIR/PATH.gif), on several\n"
        "threads; a summary line ends the run.");
    auto options = std::make_shared<AnimOptions>();
    pApp->add_option("FILE OUT", options->paths,
                     "The animation file and the GIF or WebP file to write; with --out-dir, the input files and "
                     "folders")
        ->required()
        ->type_name("");
    pApp->add_option("--direction", options->direction, "The row to write: a compass name, a row number or all")
        ->type_name("D");
    CLI::Option* pOutDir =
        pApp->add_option("--out-dir", options->outDir, "Animate every INPUT into DIR, as DIR/PATH-ROW.gif")
            ->type_name("DIR");
    pApp->add_flag("--webp", options->bWebP, "With --out-dir: write WebP files instead of GIF")->needs(pOutDir);
    AddThreadsOption(*pApp, options->nThreads, pOutDir, "animate N files at a time");
    pApp->add_flag("--force", options->bForce, "Overwrite outputs that exist (never an input file)");
    return {pApp, [options] { return options->outDir.empty() ? RunOne(*options) : RunMany(*options); }};
}
