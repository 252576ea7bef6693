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
#include "sheet/compass.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

const COutputKind kAnimOutput{"anim", {".gif", ".webp"}};
// Replaced in an output name by each row's name.
constexpr std::string_view kDirectionField = "{dir}";

struct AnimOptions {
    std::vector<std::string> paths;
    std::string direction;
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
    std::string extension = std::filesystem::path(path).extension().string();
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

int RunAnim(const AnimOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the animation FILE and OUT.gif or OUT.webp");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    const Direction direction = ParseDirection(options.direction);
    const bool bNamed = output.find(kDirectionField) != std::string::npos;
    if (direction.bAll && !bNamed)
        throw CUsageError("--direction all writes one file a row: OUT must hold {dir}, which each row's name "
                          "replaces (walk-{dir}.gif gives walk-SW.gif ...)");
    // The extension is checked before the file is loaded; the names once its rows are known.
    CheckOutputPath(ReplaceDirection(output, "SW"), {input}, kAnimOutput, true);

    CFlicFile flic;
    LoadForCommand(flic, input);
    const int nCount = AnimationCount(flic);
    if (nCount == 0)
        throw COutputException(input + " has no frames to animate: " + std::to_string(flic.m_header.rows) + " x " +
                               std::to_string(flic.m_header.lastColumn + 1) + " cells of " +
                               std::to_string(flic.m_header.width) + " x " + std::to_string(flic.m_header.height) +
                               " pixels.");
    if (flic.IsOrdinary() && !direction.text.empty())
        throw COutputException(input + " is an ordinary animation with one direction; leave out --direction.");
    if (!direction.bAll && direction.nRow >= nCount)
        throw COutputException(input + " has " + std::to_string(nCount) + (nCount == 1 ? " row; " : " rows; ") +
                               DirectionLabel(direction) + " is past its grid.");

    // Every name is checked before anything is written.
    std::vector<std::pair<int, std::string>> jobs;
    for (int i = direction.bAll ? 0 : direction.nRow; i < (direction.bAll ? nCount : direction.nRow + 1); ++i) {
        const std::string name = flic.IsOrdinary() ? std::filesystem::path(input).stem().string() : CompassRowName(i);
        jobs.emplace_back(i, ReplaceDirection(output, name));
        CheckOutputPath(jobs.back().second, {input}, kAnimOutput, options.bForce);
    }
    for (const auto& [nIndex, path] : jobs)
        WriteAnimation(AnimationFromFlic(flic, nIndex), path);
    return 0;
}

}  // namespace

CSheetCommand AddAnimCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "anim", {"kovalin-sheet anim FILE OUT.gif|OUT.webp [--direction D] [--force]"},
        "Write one direction as a looping animated GIF or WebP",
        "Writes one row of FILE's grid, a frame a column, as a looping animation: a GIF for OUT.gif, a\n"
        "lossless WebP for OUT.webp. The GIF keeps the sheet's palette and indices with index 255\n"
        "transparent; both are transparent exactly where the sheet is and show each frame for 40 ms.\n"
        "D is a compass name (SW S SE E NE N NW W, any case), a row number from 0, or all; the first\n"
        "row by default. With all, OUT must hold {dir}, which each row's name replaces: walk-{dir}.gif\n"
        "writes walk-SW.gif, walk-S.gif ... An ordinary FLI or FLC animation is written whole, each\n"
        "frame in its own palette at the file's speed, and takes no --direction.");
    auto options = std::make_shared<AnimOptions>();
    pApp->add_option("FILE OUT", options->paths, "The animation file and the GIF or WebP file to write")
        ->required()
        ->type_name("");
    pApp->add_option("--direction", options->direction, "The row to write: a compass name, a row number or all")
        ->type_name("D");
    pApp->add_flag("--force", options->bForce, "Overwrite existing output files (never the input file)");
    return {pApp, [options] { return RunAnim(*options); }};
}
