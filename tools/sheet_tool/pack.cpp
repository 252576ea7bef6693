// kovalin-sheet pack: a PNG sprite sheet back into a grid FLC file.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "flic/flic_writer.h"
#include "formats/format_exception.h"
#include "formats/grid_packer.h"
#include "formats/output_file.h"
#include "formats/palette_file.h"
#include "formats/png_reader.h"
#include "formats/sheet_record.h"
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

// The writer's stream over the output file's: it must seek back to write the header last. The
// first failing call's errno is kept for the message.
class CStdioStreamBuf : public std::streambuf {
public:
    explicit CStdioStreamBuf(std::FILE* fp) : m_fp(fp) {}
    int GetError() const { return m_nError; }

protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        const std::size_t written = std::fwrite(s, 1, static_cast<std::size_t>(n), m_fp);
        if (written != static_cast<std::size_t>(n))
            Failed();
        return static_cast<std::streamsize>(written);
    }
    int_type overflow(int_type ch) override
    {
        if (traits_type::eq_int_type(ch, traits_type::eof()))
            return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }
    pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode) override
    {
        const int whence = dir == std::ios::beg ? SEEK_SET : dir == std::ios::cur ? SEEK_CUR : SEEK_END;
        if (::fseeko(m_fp, off, whence) != 0) {
            Failed();
            return pos_type(off_type(-1));
        }
        return pos_type(::ftello(m_fp));
    }
    pos_type seekpos(pos_type pos, std::ios::openmode mode) override { return seekoff(pos, std::ios::beg, mode); }
    int sync() override { return std::fflush(m_fp) == 0 ? 0 : (Failed(), -1); }

private:
    void Failed()
    {
        if (m_nError == 0)
            m_nError = errno != 0 ? errno : EIO;
    }

    std::FILE* m_fp;
    int m_nError = 0;
};

[[noreturn]] void BadGrid(const std::string& value, const std::string& what)
{
    throw CFormatException("--grid " + value + ": " + what);
}

// "ROWSxCOLS": rows 1 to 32767, columns 1 to 32768, at most 65535 frames.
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
    if (*rows > 0x7FFF || *cols > 0x8000 || *rows * *cols > CFlicWriter::kMaxFrames)
        BadGrid(value, "a grid file holds at most 32767 rows, 32768 columns and 65535 frames.");
    return {static_cast<int>(*rows), static_cast<int>(*cols)};
}

void WriteGrid(const CIndexedSheet& sheet, const CSheetLayout& layout, const std::string& path)
{
    COutputFile out(path);
    CStdioStreamBuf buffer(out.GetStream());
    std::ostream stream(&buffer);
    try {
        WriteGridFile(sheet, layout, stream);
    } catch (const std::runtime_error& e) {
        out.Fail(buffer.GetError() != 0 ? std::strerror(buffer.GetError()) : e.what());
    }
    out.Commit();
}

std::string GridText(LONGLONG nRows, LONGLONG nCols)
{
    return std::to_string(nRows) + "x" + std::to_string(nCols);
}

// A sheet that says its layout must still have it, and agree with a --grid given as well (nRows 0:
// none given).
void CheckRecordedLayout(const CPngImage& png, const CSheetLayout& layout, int nRows, int nCols, const std::string& input)
{
    const std::string recorded = GridText(layout.nGroups, layout.nGroupLength);
    if (nRows > 0 && (nRows != layout.nGroups || nCols != layout.nGroupLength))
        throw CFormatException(input + " holds a grid of " + recorded + " frames (its \"kovalin\" text chunk says so), not --grid " +
                               GridText(nRows, nCols) + "; leave --grid out.");
    if (png.m_nWidth != layout.GetWidth() || png.m_nHeight != layout.GetHeight())
        throw CFormatException(input + " is " + std::to_string(png.m_nWidth) + " x " + std::to_string(png.m_nHeight) +
                               " pixels, but its \"kovalin\" text chunk says " + std::to_string(layout.GetWidth()) +
                               " x " + std::to_string(layout.GetHeight()) + " (" + recorded + " frames of " +
                               std::to_string(layout.nCellWidth) + " x " + std::to_string(layout.nCellHeight) +
                               "); it was resized after export.");
}

int RunPack(const PackOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the sheet SHEET.png and OUT.flc");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    const bool bGrid = !options.grid.empty();
    const auto [nRows, nCols] = bGrid ? ParseGrid(options.grid) : std::pair{0, 0};
    std::vector<std::string> inputs{input};
    if (!options.palette.empty())
        inputs.push_back(options.palette);
    CheckOutputPath(output, inputs, kGridOutput, options.bForce);

    std::optional<CPaletteEntries> palette;
    if (!options.palette.empty())
        palette = ReadPaletteFile(options.palette);
    const CPngImage png = ReadPngFile(input, kMaxGridPixels);
    const auto recordText = png.m_texts.find(kSheetRecordKeyword);
    const std::optional<CSheetRecord> record =
        recordText != png.m_texts.end() ? std::optional(ParseSheetRecord(recordText->second, input)) : std::nullopt;
    CSheetLayout layout;
    if (record) {
        layout = record->layout;
        CheckRecordedLayout(png, layout, nRows, nCols, input);
    } else {
        if (!bGrid)
            throw CUsageError(input + " does not say its grid (it has no \"kovalin\" text chunk, which export "
                                      "writes); give --grid ROWSxCOLS");
        CheckGridFits(png.m_nWidth, png.m_nHeight, nRows, nCols, input);
        layout = GridLayout(png.m_nWidth, png.m_nHeight, nRows, nCols);
    }
    const CIndexedSheet sheet = palette ? IndexToPalette(png, input, *palette, options.palette, options.bStrict)
                                        : IndexOwnColours(png, input, record ? record->key : std::nullopt);
    WriteGrid(sheet, layout, output);

    if (palette) {
        if (sheet.m_nRemapped == 0)
            std::printf("%s: every pixel has its exact colour in %s.\n", input.c_str(), options.palette.c_str());
        else
            std::printf("%s: %lld pixels had no exact colour in %s and took the nearest one.\n", input.c_str(),
                        static_cast<long long>(sheet.m_nRemapped), options.palette.c_str());
    }
    return 0;
}

}  // namespace

CSheetCommand AddPackCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "pack", {"kovalin-sheet pack SHEET.png OUT.flc [--grid ROWSxCOLS] [OPTIONS]"},
        "Write a PNG sprite sheet as a grid FLC file",
        "Cuts SHEET.png into its cells and writes them as the frames of the grid file OUT.flc. A sheet\n"
        "that export wrote says its grid, layout and transparent colour itself; any other is cut into\n"
        "ROWS x COLS cells, row by row as export lays them out. A palette PNG keeps its palette and\n"
        "indices (its transparent entry becomes entry 255); any other PNG takes its own colours, at\n"
        "most 255 opaque ones, with pixels of alpha below 128 transparent. The file decodes to the\n"
        "same frames in Kovalin and in ordinary FLIC players.");
    auto options = std::make_shared<PackOptions>();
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
    pApp->add_flag("--strict", options->bStrict, "With --palette, fail on a colour the palette lacks")
        ->needs(pPalette);
    pApp->add_flag("--force", options->bForce, "Overwrite OUT.flc if it exists (never the input files)");
    return {pApp, [options] { return RunPack(*options); }};
}
