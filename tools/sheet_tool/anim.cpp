// kovalin-sheet anim: one direction of an animation (or every one) as a looping GIF or WebP.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>


#include "formats/animation.h"
#include "formats/gif_writer.h"
#include "formats/output_file.h"
#include "formats/webp_writer.h"
#include "flic/compass.h"
#include "tools/sheet_tool/batch.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace fs = std::filesystem;

namespace {

const COutputKind kAnimOutput{"anim", {".gif", ".webp"}};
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
    std::string lower;
    for (char ch : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower == "all") {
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

bool IsWebP(const std::string& path)
{
    std::string extension = fs::path(path).extension().string();
    for (char& ch : extension)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return extension == ".webp";
}

void WriteAnimation(const CAnimation& anim, const std::string& path)
{
    std::vector<BYTE> bytes;
    const std::string failure = IsWebP(path) ? EncodeWebP(anim, bytes) : EncodeGif(anim, bytes);
    COutputFile out(path);
    if (!failure.empty())
        out.Fail(failure);
    else
        std::fwrite(bytes.data(), 1, bytes.size(), out.GetStream());
    out.Commit();
}

// The animations of a loaded file that the direction asks for: rows of a grid, or the one of an
// ordinary file, which takes no direction (bAllIsGiven: `all` counts as one).
std::vector<int> ChooseAnimations(const CFlicFile& flic, const std::string& input, const Direction& direction,
                                  bool bAllIsGiven)
{
    const int nCount = AnimationCount(flic);
    if (nCount == 0)
        throw COutputException(input + " has no frames to animate: " + std::to_string(flic.GetRows()) + " x " +
                               std::to_string(flic.GetColumns()) + " cells of " +
                               std::to_string(flic.GetWidth()) + " x " + std::to_string(flic.GetHeight()) +
                               " pixels.");
    if (flic.IsOrdinary() && !direction.text.empty() && (bAllIsGiven || !direction.bAll))
        throw COutputException(input + " is an ordinary animation with one direction; leave out --direction.");
    if (!direction.bAll && direction.nRow >= nCount)
        throw COutputException(input + " has " + std::to_string(nCount) + (nCount == 1 ? " row; " : " rows; ") +
                               DirectionLabel(direction) + " is past its grid.");
    std::vector<int> chosen;
    for (int i = direction.bAll ? 0 : direction.nRow; i < (direction.bAll ? nCount : direction.nRow + 1); ++i)
        chosen.push_back(i);
    return chosen;
}

// Writes each animation to its name once every name has passed the checks.
void WriteAnimations(const CFlicFile& flic, const std::string& input,
                     const std::vector<std::pair<int, std::string>>& outputs, bool bForce)
{
    for (const auto& output : outputs)
        CheckOutputPath(output.second, {input}, kAnimOutput, bForce);
    for (const auto& [nIndex, path] : outputs)
        WriteAnimation(AnimationFromFlic(flic, nIndex), path);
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
    for (int i : ChooseAnimations(flic, input, direction, true)) {
        const std::string name = flic.IsOrdinary() ? fs::path(input).stem().string() : CompassRowName(i);
        outputs.emplace_back(i, ReplaceDirection(output, name));
    }
    WriteAnimations(flic, input, outputs, options.bForce);
    return 0;
}

// One input of the batch: DIR/PATH-ROW.gif for each row asked, DIR/PATH.gif for an ordinary file.
void AnimateInto(const AnimOptions& options, const Direction& direction, const std::string& input,
                 const fs::path& stem, CBatchOutputClaims& claims, std::vector<std::string>& notes)
{
    CFlicFile flic;
    RunWithNote([&](std::string& note) { LoadAnimation(flic, input, note); },
                [&](const std::string& note) { notes.push_back(note); });
    const std::string extension = options.bWebP ? ".webp" : ".gif";
    std::vector<std::pair<int, std::string>> outputs;
    for (int i : ChooseAnimations(flic, input, direction, false))
        outputs.emplace_back(i, stem.string() + (flic.IsOrdinary() ? "" : "-" + CompassRowName(i)) + extension);
    for (const auto& output : outputs) {
        if (const auto first = claims.Claim(output.second, input))
            throw COutputException(output.second + " is written from " + *first + " already; skipped.");
    }
    WriteAnimations(flic, input, outputs, options.bForce);
}

int RunMany(const AnimOptions& options)
{
    if (options.paths.empty())
        throw CUsageError("give the input files and folders");
    Direction direction = ParseDirection(options.direction);
    if (options.direction.empty())
        direction.bAll = true;
    std::vector<CBatchJob> jobs;
    CBatchOutputClaims stems;   // walk.flc and walk.fli: found before any job starts
    CBatchOutputClaims claims;  // the files themselves, once each job knows its names
    for (const CBatchInput& input : FindBatchInputs(options.paths)) {
        if (!input.error.empty()) {
            jobs.push_back({input.path, [error = input.error](std::vector<std::string>&) {
                                throw COutputException(error);
                            }});
            continue;
        }
        fs::path stem = fs::path(options.outDir) / input.relative;
        stem.replace_extension();
        // walk.flc and walk.fli would write the same names.
        if (const auto first = stems.Claim(stem, input.path)) {
            jobs.push_back({input.path, [stem, first = *first](std::vector<std::string>&) {
                                throw COutputException(stem.string() + "-*: written from " + first +
                                                       " already; skipped.");
                            }});
            continue;
        }
        // Folders are made here, before the threads start, so no two make the same one.
        std::error_code ec;
        fs::create_directories(stem.parent_path(), ec);
        jobs.push_back({input.path,
                        [&options, &claims, direction, path = input.path, stem](std::vector<std::string>& notes) {
                            AnimateInto(options, direction, path, stem, claims, notes);
                        }});
    }
    return RunBatchCommand(jobs, options.nThreads);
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
    pApp->add_option("-j,--jobs", options->nThreads, "With --out-dir: animate N files at a time (default: the cores)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024))
        ->needs(pOutDir);
    pApp->add_flag("--force", options->bForce, "Overwrite outputs that exist (never an input file)");
    return {pApp, [options] { return options->outDir.empty() ? RunOne(*options) : RunMany(*options); }};
}
