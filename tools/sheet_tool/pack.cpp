// kovalin-sheet pack: a PNG sprite sheet back into a grid FLC file.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "flic/flic_writer.h"
#include "formats/grid_packer.h"
#include "formats/palette_file.h"
#include "formats/png_reader.h"
#include "formats/sheet_record.h"
#include "platform/core/output_file.h"
#include "tools/output_names.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

// AddPackCommand binds these fields to the command line, so they hold their defaults until the
// arguments are parsed. An empty grid or palette stands for an option that was not given.
struct PackOptions {
    // Both positional arguments land here in the order typed: the sheet at 0, the output at 1. The
    // count is checked by RunPack, not by the parser.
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
    // The first x is the split, so "8x11" gives "8" and "11", while "8x11x2" leaves "11x2" for the
    // columns and is refused as a number.
    const std::size_t x = value.find_first_of("xX");
    auto number = [](const std::string& digits) -> std::optional<long> {
        long n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // from_chars stops without an error at the first character that is no digit, so the end
        // must be compared as well, or "8a" would pass as 8. A minus sign is accepted here; "-1"
        // is caught by the range check that follows.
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
    // The side limits come first, so the product is only worked out for rows and columns that are
    // each within their own limit.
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

// These notes go to standard output, one per line, while PrintFailure writes to standard error.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
}

// The sheet's indices, in its own colours (the key colour as the sheet records it) or on the
// palette given; a failure that an option mends says which. An RGBA sheet's rows went to the
// indexer as they were read; a palette PNG's pixels move into the sheet.
CIndexedSheet IndexSheet(CPngImage png, CRgbaSheetIndexer& rgbaRows, const PackOptions& options,
                         const std::optional<CPaletteEntries>& palette, std::optional<DWORD> key)
{
    // RunPack has already made sure that there are two paths.
    const std::string& input = options.paths[0];
    try {
        // The palette and strictness were handed to the indexer when it was made, so only the key
        // is still to be given.
        if (rgbaRows.HasRows())
            return rgbaRows.Finish(key);
        // A given palette decides the transparent entry, so the recorded key is not passed on that
        // path. Only the other path moves the pixels out of png.
        return palette ? IndexToPalette(png, input, *palette, options.palette, options.bStrict)
                       : IndexOwnColours(std::move(png), input, key);
    } catch (CFileError& e) {
        // The exception is caught by reference and raised again with a bare throw, so the caller
        // gets the same object with the advice added. Other causes pass through unchanged.
        if (e.m_cause == CFileError::tooManyColours)
            e.AddAdvice(". Give --palette FILE, or reduce the colours first.");
        else if (e.m_cause == CFileError::colourNotInPalette)
            e.AddAdvice("; without --strict it would take the nearest colour.");
        throw;
    }
}

// Rows come first, as --grid takes them, so the text in a message can be typed back as the option:
// 8 and 11 give "8x11".
std::string GridText(LONGLONG nRows, LONGLONG nCols)
{
    return std::to_string(nRows) + "x" + std::to_string(nCols);
}

// A sheet that says its layout must still have it, and agree with a --grid given as well (nRows 0:
// none given).
void CheckRecordedLayout(const CPngImage& png, const CSheetLayout& layout, int nRows, int nCols, const std::string& input)
{
    // nRows alone tells whether --grid was given, because ParseGrid never returns a side below 1.
    const std::string recorded = GridText(layout.nGroups, layout.nGroupLength);
    if (nRows > 0 && (nRows != layout.nGroups || nCols != layout.nGroupLength))
        throw CFileError(input, "%1 holds a grid of " + recorded +
                                    " frames (its \"kovalin\" text chunk says so), not --grid " + GridText(nRows, nCols) +
                                    "; leave --grid out.");
    // The recorded cell sizes are in pixels of the sheet as it was exported. A sheet scaled to
    // half its size with the chunk kept would be cut in the wrong places.
    if (png.m_nWidth != layout.GetWidth() || png.m_nHeight != layout.GetHeight())
        throw CFileError(input, "%1 is " + std::to_string(png.m_nWidth) + " x " + std::to_string(png.m_nHeight) +
                                    " pixels, but its \"kovalin\" text chunk says " + std::to_string(layout.GetWidth()) +
                                    " x " + std::to_string(layout.GetHeight()) + " (" + recorded + " frames of " +
                                    std::to_string(layout.nCellWidth) + " x " + std::to_string(layout.nCellHeight) +
                                    "); it was resized after export.");
}

// Works from the cheapest refusal to the dearest: the arguments and output path are checked before
// anything is read, and the output file is opened only once the whole sheet has been indexed. A
// bad option, palette or sheet therefore fails before any frame is written.
int RunPack(const PackOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the sheet SHEET.png and OUT.flc");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    const bool bGrid = !options.grid.empty();
    // The pair 0, 0 means that no grid was given, which CheckRecordedLayout relies on.
    const auto [nRows, nCols] = bGrid ? ParseGrid(options.grid) : std::pair{0, 0};
    // The palette counts as an input too, so that the output path is checked against both files
    // that are read.
    std::vector<std::string> inputs{input};
    if (!options.palette.empty())
        inputs.push_back(options.palette);
    CheckOutputPath(output, inputs, kGridOutput, options.bForce);

    std::optional<CPaletteEntries> palette;
    if (!options.palette.empty())
        palette = ReadPaletteFile(options.palette);
    // An optional, since which constructor to use is known only at run time; both branches fill
    // it, so it can be dereferenced below. The palette has to be loaded before this point because
    // the sheet's rows may be indexed while the PNG is being read.
    std::optional<CRgbaSheetIndexer> rgbaRows;
    if (palette)
        rgbaRows.emplace(input, *palette, options.palette, options.bStrict);
    else
        rgbaRows.emplace(input);
    CPngImage png = ReadPngFile(input, CFlicLoadBudget::LargestPixelCount(false), &*rgbaRows);
    const auto recordText = png.m_texts.find(kSheetRecordKeyword);
    // Parsed while png is still whole, since png is moved away when the sheet is indexed. No
    // record means that the sheet must be described by --grid.
    const std::optional<CSheetRecord> record =
        recordText != png.m_texts.end() ? std::optional(ParseSheetRecord(recordText->second, input)) : std::nullopt;
    CSheetLayout layout;
    if (record) {
        layout = record->layout;
        // A sheet that is both packed and trimmed is reported as packed.
        if (layout.bTrimmed || layout.bPacked)
            throw CFileError(input, std::string("%1 is a ") + (layout.bPacked ? "packed" : "trimmed") +
                                        " sheet (its \"kovalin\" text chunk says so): its frames are not in the cells "
                                        "of a grid, and pack needs an untrimmed grid sheet; export the file again "
                                        "without " + (layout.bPacked ? "--sheet-type packed" : "--trim") + ".");
        // The recorded layout is the one used; a --grid given as well is only compared with it.
        CheckRecordedLayout(png, layout, nRows, nCols, input);
    } else {
        // Raised as a usage error, not a file error, because an option mends it: the run exits
        // with 2 and shows the usage.
        if (!bGrid)
            throw CUsageError(input + " does not say its grid (it has no \"kovalin\" text chunk, which export "
                                      "writes); give --grid ROWSxCOLS");
        // The fit is checked first, so that a layout is worked out only for a grid that the
        // sheet's size allows.
        CheckGridFits(png.m_nWidth, png.m_nHeight, nRows, nCols, input);
        layout = GridLayout(png.m_nWidth, png.m_nHeight, nRows, nCols);
    }
    // png is moved from here and must not be read below; the layout was taken from it beforehand.
    // A sheet without a record passes no key.
    const CIndexedSheet sheet = IndexSheet(std::move(png), *rgbaRows, options, palette, record ? record->key : std::nullopt);
    COutputFile out(output);
    // hardware_concurrency may return 0 when the number is not known, which the clamp turns into 1
    // thread; 16 cores give 8.
    WriteGridFile(sheet, layout, out, std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    // The notes below come after the commit, so they are printed only for a file that was
    // completed.
    out.Commit();

    const std::string& name = input;
    if (palette) {
        const std::string& paletteName = options.palette;
        // The two counts are kept apart: a key-coloured pixel does have its colour in the palette,
        // but at entry 255, which would make it transparent. Both notes can appear for one sheet.
        if (sheet.m_nRemapped == 0 && sheet.m_nKeyColoured == 0)
            Say(name + ": every pixel has its exact colour in " + paletteName + ".");
        if (sheet.m_nRemapped > 0)
            Say(name + ": " + Pixels(sheet.m_nRemapped, "had", "had") + " no exact colour in " + paletteName +
                " and took the nearest one.");
        if (sheet.m_nKeyColoured > 0) {
            char distance[32];
            // Formatted by hand for one decimal, as std::to_string would print six.
            std::snprintf(distance, sizeof distance, "%.1f", sheet.m_dKeyColourDistance);
            Say(name + ": " + Pixels(sheet.m_nKeyColoured, "has", "have") + " the colour of entry 255 in " +
                paletteName + ", the transparent key, and took the nearest other entry, at an RGB distance of " +
                distance + ".");
        }
    }
    // A pixel in the file is either transparent or opaque, so alpha 127 falls to one side and 128
    // to the other. Alpha 0 and 255 lose nothing and need no note. These two notes appear with or
    // without a palette.
    if (sheet.m_nMadeTransparent > 0)
        Say(name + ": " + Pixels(sheet.m_nMadeTransparent, "of alpha 1 to 127 was", "of alpha 1 to 127 were") +
            " made transparent.");
    if (sheet.m_nMadeOpaque > 0)
        Say(name + ": " + Pixels(sheet.m_nMadeOpaque, "of alpha 128 to 254 was", "of alpha 128 to 254 were") +
            " made opaque.");
    return 0;
}

}  // namespace

// Only declares the command and its options; the values arrive when the program's arguments are
// parsed, and RunPack sees them when the returned function is called.
CSheetCommand AddPackCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "pack", {"kovalin-sheet pack SHEET.png OUT.flc [--grid ROWSxCOLS] [OPTIONS]"},
        "Write a PNG sprite sheet as a grid FLC file",
        "Cuts SHEET.png into its cells and writes them as the frames of the grid file OUT.flc. A sheet\n"
        "that export wrote says its grid, layout (padding and extrusion too) and transparent colour\n"
        "itself (a trimmed or packed one is refused); any other is cut into ROWS x COLS cells, row by\n"
        "row as export lays them out. A palette PNG keeps its palette and indices (its transparent\n"
        "entry becomes entry 255); any other PNG takes its own colours, at most 255 opaque ones, with\n"
        "pixels of alpha below 128 transparent. The file decodes to the same frames in Kovalin and in\n"
        "ordinary FLIC players.");
    // The options below keep references to these fields and write to them after this function has
    // returned. The returned function holds the shared pointer that keeps them alive, so the
    // command must be kept until parsing and the run are over.
    auto options = std::make_shared<PackOptions>();
    // One positional option bound to a vector takes both file names.
    pApp->add_option("SHEET.png OUT.flc", options->paths, "The PNG sheet and the grid file to write")
        ->required()
        ->type_name("");
    pApp->add_option("--grid", options->grid,
                     "The sheet's rows (directions) and columns (steps), 8x11 say; needed for a sheet export\n"
                     "  did not write, and refused when it disagrees with one it did")
        ->type_name("ROWSxCOLS");
    CLI::Option* pPalette =
        pApp->add_option("--palette", options->palette,
                         "Map the colours onto the palette of FILE: a FLC or FLI file, a palette PNG, a GIMP\n"
                         "  .gpl, a JASC .pal or a 768-byte .act file")
            ->type_name("FILE");
    // needs makes the parser refuse --strict without --palette, so RunPack does not test for that
    // pair.
    pApp->add_flag("--strict", options->bStrict, "With --palette, fail on a colour the palette lacks")
        ->needs(pPalette);
    pApp->add_flag("--force", options->bForce, "Overwrite OUT.flc if it exists (never the input files)");
    return {pApp, [options] { return RunPack(*options); }};
}
