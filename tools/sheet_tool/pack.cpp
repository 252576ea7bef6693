// kovalin-sheet pack: a PNG sprite sheet back into a grid FLC file.
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flic/flic_writer.h"
#include "formats/grid_packer.h"
#include "formats/palette_file.h"
#include "formats/png_reader.h"
#include "platform/core/output_file.h"
#include "tools/output_names.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

struct PackOptions {
    std::vector<std::string> paths;
    std::string grid;
    std::string palette;
    bool bStrict = false;
    bool bForce = false;
};

const COutputKind kGridOutput{"pack", {".flc"}};

// A grid the file cannot hold: a failure of the run (exit 1), which names no file.
[[noreturn]] void BadGrid(const std::string& value, const std::string& what)
{
    throw CFileError({}, "--grid " + value + ": " + what);
}

// "ROWSxCOLS", within what a grid file's header words hold.
std::pair<int, int> ParseGrid(const std::string& value)
{
    const std::size_t x = value.find_first_of("xX");
    auto number = [](const std::string& digits) -> std::optional<long> {
        long n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
            return std::nullopt;
        return n;
    };
    const auto rows = x == std::string::npos ? std::nullopt : number(value.substr(0, x));
    const auto cols = x == std::string::npos ? std::nullopt : number(value.substr(x + 1));
    if (!rows || !cols)
        BadGrid(value, "give the grid as ROWSxCOLS, 8x11 for eight directions of 11 steps.");
    if (*rows < 1 || *cols < 1)
        BadGrid(value, "a grid has at least 1 row and 1 column.");
    if (*rows > CFlicWriter::kMaxRows || *cols > CFlicWriter::kMaxColumns || *rows * *cols > CFlicWriter::kMaxFrames)
        BadGrid(value, "a grid file holds at most " + std::to_string(CFlicWriter::kMaxRows) + " rows, " +
                           std::to_string(CFlicWriter::kMaxColumns) + " columns and " +
                           std::to_string(CFlicWriter::kMaxFrames) + " frames.");
    return {static_cast<int>(*rows), static_cast<int>(*cols)};
}

// "1 pixel was", "3 pixels were".
std::string Pixels(LONGLONG n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? " pixel " + std::string(one) : " pixels " + std::string(many));
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

// The sheet's indices, in its own colours or on the palette given; a failure that an option
// mends says which.
// A palette PNG's pixels move into the sheet.
CIndexedSheet IndexSheet(CPngImage png, const PackOptions& options, const std::optional<CPaletteEntries>& palette)
{
    const std::string& input = options.paths[0];
    try {
        return palette ? IndexToPalette(png, input, *palette, options.palette, options.bStrict)
                       : IndexOwnColours(std::move(png), input);
    } catch (CFileError& e) {
        if (e.m_cause == CFileError::tooManyColours)
            e.AddAdvice(". Give --palette FILE, or reduce the colours first.");
        else if (e.m_cause == CFileError::colourNotInPalette)
            e.AddAdvice("; without --strict it would take the nearest colour.");
        throw;
    }
}

int RunPack(const PackOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the sheet SHEET.png and OUT.flc");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    const auto [nRows, nCols] = ParseGrid(options.grid);
    std::vector<std::string> inputs{input};
    if (!options.palette.empty())
        inputs.push_back(options.palette);
    CheckOutputPath(output, inputs, kGridOutput, options.bForce);

    std::optional<CPaletteEntries> palette;
    if (!options.palette.empty())
        palette = ReadPaletteFile(options.palette);
    CPngImage png = ReadPngFile(input, CFlicLoadBudget::LargestPixelCount(false));
    CheckGridFits(png.m_nWidth, png.m_nHeight, nRows, nCols, input);
    const CIndexedSheet sheet = IndexSheet(std::move(png), options, palette);
    COutputFile out(output);
    WriteGridFile(sheet, nRows, nCols, out);
    out.Commit();

    const std::string& name = input;
    if (palette) {
        const std::string& paletteName = options.palette;
        if (sheet.m_nRemapped == 0 && sheet.m_nKeyColoured == 0)
            Say(name + ": every pixel has its exact colour in " + paletteName + ".");
        if (sheet.m_nRemapped > 0)
            Say(name + ": " + Pixels(sheet.m_nRemapped, "had", "had") + " no exact colour in " + paletteName +
                " and took the nearest one.");
        if (sheet.m_nKeyColoured > 0) {
            char distance[32];
            std::snprintf(distance, sizeof distance, "%.1f", sheet.m_dKeyColourDistance);
            Say(name + ": " + Pixels(sheet.m_nKeyColoured, "has", "have") + " the colour of entry 255 in " +
                paletteName + ", the transparent key, and took the nearest other entry, at an RGB distance of " +
                distance + ".");
        }
    }
    if (sheet.m_nMadeTransparent > 0)
        Say(name + ": " + Pixels(sheet.m_nMadeTransparent, "of alpha 1 to 127 was", "of alpha 1 to 127 were") +
            " made transparent.");
    if (sheet.m_nMadeOpaque > 0)
        Say(name + ": " + Pixels(sheet.m_nMadeOpaque, "of alpha 128 to 254 was", "of alpha 128 to 254 were") +
            " made opaque.");
    return 0;
}

}  // namespace

CSheetCommand AddPackCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "pack", {"kovalin-sheet pack SHEET.png OUT.flc --grid ROWSxCOLS [OPTIONS]"},
        "Write a PNG sprite sheet as a grid FLC file",
        "Cuts SHEET.png into ROWS x COLS cells, row by row as export lays them out, and writes them as\n"
        "the frames of the grid file OUT.flc. A palette PNG keeps its palette and indices (its\n"
        "transparent entry becomes entry 255); any other PNG takes its own colours, at most 255\n"
        "opaque ones, with pixels of alpha below 128 transparent. The file decodes to the same\n"
        "frames in Kovalin and in ordinary FLIC players.");
    auto options = std::make_shared<PackOptions>();
    pApp->add_option("SHEET.png OUT.flc", options->paths, "The PNG sheet and the grid file to write")
        ->required()
        ->type_name("");
    pApp->add_option("--grid", options->grid, "The sheet's rows (directions) and columns (steps), 8x11 say")
        ->required()
        ->type_name("ROWSxCOLS");
    CLI::Option* pPalette =
        pApp->add_option("--palette", options->palette,
                         "Map the colours onto the palette of FILE: a FLC or FLI file, a palette PNG, a GIMP\n"
                         "  .gpl, a JASC .pal or a 768-byte .act file")
            ->type_name("FILE");
    pApp->add_flag("--strict", options->bStrict, "With --palette, fail on a colour the palette lacks")
        ->needs(pPalette);
    pApp->add_flag("--force", options->bForce, "Overwrite OUT.flc if it exists (never the input files)");
    return {pApp, [options] { return RunPack(*options); }};
}
