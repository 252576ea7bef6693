// kovalin-sheet pack, run as built: round trips through export and through PNG fixtures on the
// sample, generated grid files and corpus files made grids; the packed files' frames as ffmpeg
// decoded them (recorded in tests/data/pack); bad input, each with its own message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include "flic/flic_file.h"
#include "flic/flic_writer.h"
#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/folder.h"
#include "tests/support/png_file.h"
#include "tests/support/png_fixture.h"
#include "tools/sample_writer/sample.h"

namespace fs = std::filesystem;

namespace {

using testpng::Bytes;

// Runs the built program's pack command and judges the file it writes by loading it again with
// CFlicFile into a Grid. Sources supply the input grid files; the helpers lay a Grid out as a
// sheet, in palette or RGBA form, and pack must turn that sheet back into an equal grid file.
// Recorded sizes and checksums then pin the packed bytes and the frames ffmpeg decoded from them.
// The tests of bad input compare the exact message and the status, and list the folder before and
// after to show that nothing was written. Each test works in a folder of its own, which Pack sets
// up.
const fs::path kCorpus = fs::path(KOVALIN_TEST_DATA) / "corpus" / "real";
const fs::path kFfmpegData = fs::path(KOVALIN_TEST_DATA) / "pack";

// A grid file as the loader reads it.
struct Grid {
    int width = 0, height = 0, rows = 0, cols = 0;
    // In reading order, row by row: frame k is at row k / cols, column k % cols. Each holds width
    // * height palette indices.
    std::vector<Bytes> frames;
    // 256 entries with red in the low byte, then green, then blue, the order in which the helpers
    // below take them apart.
    std::vector<DWORD> palette;  // frame 0's, as the sheet shows every frame

    int SheetWidth() const { return width * cols; }
    int SheetHeight() const { return height * rows; }
    // Entry 255 is the transparent one. The helpers compare by this colour and not by the index,
    // so another entry of the same colour counts as transparent too. The palette must be loaded
    // first.
    DWORD Key() const { return palette[255]; }
    // The sheet's palette indices, row by row.
    Bytes Sheet() const
    {
        const auto w = static_cast<std::size_t>(width), sheetWidth = static_cast<std::size_t>(SheetWidth());
        Bytes sheet(sheetWidth * static_cast<std::size_t>(SheetHeight()));
        for (std::size_t k = 0; k < frames.size(); ++k) {
            // The division comes first and drops the remainder. With 10 x 5 frames in 3 columns
            // the sheet is 30 wide, and frame 4 starts at 4 / 3 * 5 * 30 + 4 % 3 * 10 = 160, that
            // is row 5, column 10.
            BYTE* cell = sheet.data() + k / cols * height * sheetWidth + k % cols * w;
            // A frame's lines are contiguous in the frame but a whole sheet width apart in the
            // sheet, so they are copied one at a time.
            for (int y = 0; y < height; ++y)
                std::copy_n(frames[k].data() + y * w, w, cell + y * sheetWidth);
        }
        return sheet;
    }
};

// Copies pixels and palette out of the CFlicFile, which is gone when this returns, so that two
// grids can be held and compared side by side.
Grid LoadGrid(const fs::path& path)
{
    CFlicFile flic;
    flic.Load(path.c_str());
    Grid g;
    g.width = flic.GetWidth();
    g.height = flic.GetHeight();
    g.rows = flic.GetRows();
    g.cols = flic.GetColumns();
    // Widened before multiplying, so that the product is not computed in int.
    const std::size_t n = static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height);
    for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k)
        g.frames.emplace_back(flic.GetFramePixels(k), flic.GetFramePixels(k) + n);
    // Frame 0's palette stands for the whole file, as the sheet has a single palette.
    g.palette.assign(std::begin(flic.GetFramePalette(0)), std::end(flic.GetFramePalette(0)));
    return g;
}

// The sheet as export writes it in RGBA: every pixel of the key's colour fully transparent.
Bytes SheetRgba(const Grid& g)
{
    // Each entry's four bytes in memory order, so that one store writes a pixel.
    std::uint32_t entries[256];
    for (std::size_t i = 0; i < 256; ++i) {
        const DWORD c = g.palette[i];
        // Alpha depends on the colour: any entry equal to the key's colour becomes transparent,
        // entry 255 or not.
        const BYTE e[4] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16),
                           static_cast<BYTE>(c == g.Key() ? 0 : 255)};
        // Copying the bytes keeps red first in memory on a machine of either byte order; building
        // the word with shifts would not.
        std::memcpy(&entries[i], e, 4);
    }
    const Bytes sheet = g.Sheet();
    std::vector<std::uint32_t> pixels(sheet.size());
    const BYTE* in = sheet.data();
    std::uint32_t* out = pixels.data();
    for (std::size_t i = 0, n = sheet.size(); i < n; ++i)
        out[i] = entries[in[i]];
    Bytes rgba(4 * sheet.size());
    // The words go back to bytes by a copy, which needs no cast between pointer types.
    std::memcpy(rgba.data(), pixels.data(), rgba.size());
    return rgba;
}

// The sheet as a palette PNG: the grid's palette, alpha 0 for every entry of the key's colour.
Bytes PalettePngOf(const Grid& g)
{
    std::vector<testpng::Rgb> plte;
    Bytes alpha;
    // Colour and alpha are appended together, so entry i of one belongs to entry i of the other.
    // The order of the grid's palette is kept, which lets the tests compare indices after packing.
    for (DWORD c : g.palette) {
        plte.push_back({static_cast<BYTE>(c), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c >> 16)});
        alpha.push_back(c == g.Key() ? 0 : 255);
    }
    return testpng::WriteIndexed(g.SheetWidth(), g.SheetHeight(), g.Sheet(), plte, alpha);
}

// Width, height and pixels stay zero and empty when the file cannot be read.
struct Rgba {
    png_uint_32 width = 0, height = 0;
    Bytes pixels;
};

// Any PNG as 8-bit RGBA, through libpng's simplified reader.
Rgba ReadRgba(const fs::path& path)
{
    Rgba out;
    png_image image{};
    // libpng's simplified reader requires a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return out;
    }
    // The order matters: the begin call fills in the width and height, the format is chosen next,
    // and PNG_IMAGE_SIZE computes from all three, at 4 bytes a pixel here.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng take the width's own. No background is needed since the format
    // keeps alpha, and no colour map since it has none.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        ADD_FAILURE() << path << ": " << image.message;
    return out;
}

// The packed file shows the sheet's pixels: the same colour wherever the sheet is opaque, the
// key (of the colour the sheet keeps under its transparent pixels) wherever it is transparent.
void ExpectShowsTheSheet(const Grid& packed, const Bytes& rgba)
{
    // SheetRgba leaves the key's colour under transparent pixels, so the bytes given must hold it
    // there too; a sheet with black under alpha 0 would differ unless the key is black.
    const Bytes shown = SheetRgba(packed);
    ASSERT_EQ(shown.size(), rgba.size());
    // The quick comparison decides; the search for the place runs only after a difference. Four
    // bytes make a pixel, so a difference at byte 41 is reported as pixel 10.
    if (std::memcmp(shown.data(), rgba.data(), shown.size()) != 0) {
        const auto [at, unused] = std::mismatch(shown.begin(), shown.end(), rgba.begin());
        ADD_FAILURE() << "pixel " << (at - shown.begin()) / 4 << " differs";
    }
}

// Gives each test an empty folder and the means to run the program in it. The suites with
// parameters derive from it, so the folder is made anew for each case as well.
class Pack : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        // Suite and test names of parameterised tests hold slashes, which would otherwise make
        // nested folders of the one name.
        std::replace(name.begin(), name.end(), '/', '-');
        m_dir = fs::temp_directory_path() / ("kovalin-pack-" + std::to_string(::getpid()) + "-" + name);
        // Clears what a run that was cut short under the same process id may have left, so that
        // Names starts from nothing.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Puts the program's path before the arguments; callers start with the command's name.
    static testflic::CommandResult Run(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{KOVALIN_SHEET};
        argv.insert(argv.end(), args.begin(), args.end());
        return testflic::RunCommand(argv);
    }

    fs::path Write(const std::string& name, const Bytes& bytes) const
    {
        const fs::path path = m_dir / name;
        testpng::WriteFile(path.string(), bytes);
        return path;
    }

    // Packs with an explicit grid, which the sheets made by these helpers need, as they record
    // none. There is no --force, so out must not exist yet. The ASSERT leaves this helper but not
    // the calling test, which goes on to load the output.
    void PackOrFail(const fs::path& png, const fs::path& out, const Grid& g) const
    {
        const auto r = Run({"pack", png, out, "--grid", std::to_string(g.rows) + "x" + std::to_string(g.cols)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // A successful pack must print no warning.
        EXPECT_EQ(r.err, "");
    }

    // What the folder holds now. Tests compare two such lists to catch an output or a temporary
    // file left behind.
    std::vector<std::string> Names() const { return testsupport::FolderNames(m_dir); }

    fs::path m_dir;
};

// ---- round trips ----

// Where the grid file of a case comes from: a path, or the sample writer.
struct Source {
    const char* name;
    // Called by the test and not when the table is built, so the file is made in that test's
    // folder. It may ignore dir and return a file that exists already, as the sample does; such a
    // file must not be changed.
    std::function<fs::path(const fs::path& dir)> make;
};

Source Corpus(const char* name, const char* file)
{
    // An ordinary file, made a grid of one row with a column for each frame of its header.
    return {name, [file](const fs::path& dir) {
                Bytes bytes = testpng::ReadFile((kCorpus / file).string());
                // The header's frame count is little-endian, low byte at 6 and high byte at 7; a
                // count of 0 is taken as 1 so that the last column below is not negative.
                const int frames = std::max(bytes[6] | bytes[7] << 8, 1);
                // Rows, as a little-endian 16-bit number: 1.
                bytes[96] = 1, bytes[97] = 0;
                // The last column's index, one less than the count. 27 frames give 26, stored as
                // 26, 0; 300 would give 299, stored as 43, 1.
                bytes[98] = static_cast<BYTE>(frames - 1), bytes[99] = static_cast<BYTE>((frames - 1) >> 8);
                const fs::path path = dir / "grid.flc";
                testpng::WriteFile(path.string(), bytes);
                return path;
            }};
}

Source Generated(const char* name, sample::SampleOptions options)
{
    // The options are captured by value because the function is called long after Generated has
    // returned.
    return {name, [options](const fs::path& dir) {
                CMemorySink out;
                sample::WriteSample(options, out);
                const fs::path path = dir / "grid.flc";
                testpng::WriteFile(path.string(), out.m_bytes);
                return path;
            }};
}

// Entries 0 and 1 are used by position in tables further down, and ExportThenPackNeedsNoGrid picks
// some by name, so reordering or renaming has effects there. The made grids cover odd sizes,
// sprites wider than 256 pixels, noise and a single pixel.
const Source kSources[] = {
    {"Sample", [](const fs::path&) { return fs::path(KOVALIN_SAMPLE); }},
    Generated("OddSizeSprite", {.width = 37, .height = 23, .rows = 8, .columns = 3, .encoding = CFlicWriter::encodeDelta}),
    Generated("WideSprite", {.width = 600, .height = 560, .rows = 1, .columns = 3}),
    Generated("Noise", {.width = 33, .height = 17, .rows = 2, .columns = 5, .pattern = sample::Pattern::noise}),
    Generated("SinglePixel", {.width = 1, .height = 1, .rows = 1, .columns = 1}),
    Corpus("AnimatorPro2422", "2422.flc"),
    Corpus("AnimatorProAnn2", "ANN2.FLI"),
    Corpus("AnimatorProApwcol", "APWCOL.CEL"),
    Corpus("AnimatorProCliptext", "CLIPTEXT.CEL"),
    Corpus("AnimatorProEmpty", "EMPTY.CEL"),
    Corpus("AnimatorProLogo", "LOGO.CEL"),
    Corpus("AnimatorProMBullet", "M-BULLET.CEL"),
    Corpus("AnimatorProSBullet", "S-BULLET.CEL"),
    Corpus("AnimatorProSun", "SUN.CEL"),
    Corpus("PillowA", "a.fli"),
    Corpus("PillowHopper", "hopper.fli"),
    Corpus("PillowHopperPaletteSecond", "hopper_palette_chunk_second.fli"),
};

// Each test of this suite runs once for each entry of kSources.
class PackRoundTrip : public Pack, public testing::WithParamInterface<Source> {};

// Exports a grid, packs the sheet and exports the result. Comparing the two exports alone would
// miss an error both share, so the packed file is also compared with the original grid.
TEST_P(PackRoundTrip, ExportPackExportGivesTheSamePixels)
{
    const fs::path input = GetParam().make(m_dir);
    const Grid original = LoadGrid(input);
    // The palette image export writes by default, and its RGBA.
    for (const std::vector<std::string>& format : {std::vector<std::string>{}, std::vector<std::string>{"--rgba"}}) {
        SCOPED_TRACE(format.empty() ? "palette PNG" : "RGBA PNG");
        const fs::path first = m_dir / "first.png", packed = m_dir / "packed.flc", second = m_dir / "second.png";
        // A lambda returning nothing, as ASSERT requires. A failure inside ends the lambda and not
        // the test.
        auto exportTo = [&](const fs::path& from, const fs::path& to) {
            // The grid's own layout, unwrapped, as the comparisons below cut it.
            std::vector<std::string> args{"export", from, to, "--force", "--max-size", "1000000"};
            args.insert(args.end(), format.begin(), format.end());
            const auto r = Run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err;
        };
        exportTo(input, first);
        // The second format uses the same names, and PackOrFail does not force, so the first
        // format's file has to go.
        fs::remove(packed);
        PackOrFail(first, packed, original);
        exportTo(packed, second);
        const Rgba a = ReadRgba(first), b = ReadRgba(second);
        EXPECT_EQ(b.width, a.width);
        EXPECT_EQ(b.height, a.height);
        // The sizes are compared first, so that memcmp does not read past the shorter image.
        EXPECT_TRUE(a.pixels.size() == b.pixels.size() &&
                    std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0)
            << "the second export differs from the first";
        // The sheet holds no colour under transparency; the packed file has the original key there.
        Bytes withKey = a.pixels;
        // Byte i + 3 is alpha. Shifts of 0, 8 and 16 write the key's red, green and blue under a
        // transparent pixel: a key of 0xFF00FF gives 255, 0, 255.
        for (std::size_t i = 0; i < withKey.size(); i += 4)
            if (withKey[i + 3] == 0)
                for (int c = 0; c < 3; ++c)
                    withKey[i + c] = static_cast<BYTE>(original.Key() >> (8 * c));
        ExpectShowsTheSheet(LoadGrid(packed), withKey);
        // Not asked of the RGBA sheet: it carries colours but no indices, so the packed file may
        // number its palette differently and still show the same picture.
        if (format.empty()) {
            // A palette PNG packs to the same indices and palette.
            const Grid g = LoadGrid(packed);
            EXPECT_EQ(g.palette, original.palette);
            EXPECT_TRUE(g.frames == original.frames);
        }
    }
}

// The sheet comes from PalettePngOf and not from export, so a failure here points at pack itself.
TEST_P(PackRoundTrip, PalettePngKeepsIndicesAndPalette)
{
    const Grid original = LoadGrid(GetParam().make(m_dir));
    const fs::path packed = m_dir / "packed.flc";
    PackOrFail(Write("sheet.png", PalettePngOf(original)), packed, original);
    const Grid g = LoadGrid(packed);
    // Sizes and frame counts must agree before the loop, which reads both grids by the same index
    // and length.
    ASSERT_EQ(g.width, original.width);
    ASSERT_EQ(g.height, original.height);
    EXPECT_EQ(g.palette, original.palette);
    ASSERT_EQ(g.frames.size(), original.frames.size());
    for (std::size_t k = 0; k < g.frames.size(); ++k)
        ASSERT_EQ(std::memcmp(g.frames[k].data(), original.frames[k].data(), g.frames[k].size()), 0) << "frame " << k;
}

// Compares colours and transparency and not indices, which an RGBA sheet does not carry. The sheet
// keeps the key's colour under alpha 0, as ExpectShowsTheSheet needs.
TEST_P(PackRoundTrip, RgbaPngShowsTheSamePixels)
{
    const Grid original = LoadGrid(GetParam().make(m_dir));
    const Bytes rgba = SheetRgba(original);
    const fs::path packed = m_dir / "packed.flc";
    PackOrFail(Write("sheet.png", testpng::WriteRgba(original.SheetWidth(), original.SheetHeight(), rgba)), packed,
               original);
    ExpectShowsTheSheet(LoadGrid(packed), rgba);
}

// Covers the suite's tests below this line as well: googletest pairs tests with parameters when
// the program starts, not in the order of the text.
INSTANTIATE_TEST_SUITE_P(Files, PackRoundTrip, testing::ValuesIn(kSources), testflic::CaseName());

// export then pack with no --grid: the sheet says its own grid and layout, wrapped or not,
// padded and extruded or not.
// A palette PNG gives the same indices and palette, so the grid files the same writer made come
// back byte for byte; an RGBA PNG gives the same frames.
TEST_P(PackRoundTrip, ExportThenPackNeedsNoGrid)
{
    const fs::path input = GetParam().make(m_dir);
    const Grid original = LoadGrid(input);
    const std::string name = GetParam().name;
    // Byte equality is asked of these alone. OddSizeSprite is made with encodeDelta, and the
    // Corpus files were edited from files of other programs, so for those the same frames and
    // palette are enough.
    const bool bSameWriter = name == "Sample" || name == "WideSprite" || name == "Noise" || name == "SinglePixel";
    // An RGBA kind must have --rgba as its first word, since the check below looks at that word
    // only.
    const std::vector<std::vector<std::string>> kinds{{},
                                                      {"--columns", "2", "--max-size", "100000"},
                                                      {"--padding", "3", "--extrude", "2"},
                                                      {"--rgba"},
                                                      {"--rgba", "--bleed"},
                                                      {"--rgba", "--bleed", "--padding", "1", "--extrude", "1"}};
    for (const std::vector<std::string>& kind : kinds) {
        std::string what;
        for (const std::string& word : kind)
            what += word + " ";
        SCOPED_TRACE("export " + what);
        const fs::path sheet = m_dir / "sheet.png", packed = m_dir / "packed.flc";
        // Each kind writes over the files of the one before, here and in the pack below, hence
        // --force.
        std::vector<std::string> args{"export", input, sheet, "--force"};
        args.insert(args.end(), kind.begin(), kind.end());
        const auto exported = Run(args);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        // No --grid: rows, columns, wrapping, padding and extrusion have to come from what export
        // recorded in the sheet.
        const auto r = Run({"pack", sheet, packed, "--force"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Grid g = LoadGrid(packed);
        ASSERT_EQ(g.rows, original.rows);
        ASSERT_EQ(g.cols, original.cols);
        ASSERT_EQ(g.width, original.width);
        ASSERT_EQ(g.height, original.height);
        // The empty kind is tested first, because kind[0] may not be read then.
        if (kind.empty() || kind[0] != "--rgba") {
            EXPECT_EQ(g.palette, original.palette);
            EXPECT_TRUE(g.frames == original.frames);
            if (bSameWriter) {
                EXPECT_TRUE(testpng::ReadFile(packed.string()) == testpng::ReadFile(input.string()))
                    << "not the original file byte for byte";
            }
        } else {
            // Export leaves no colour under transparent pixels, so the key cannot be read from the
            // picture and has to come from the sheet's record. Indices may differ, so the frames
            // are compared as colours.
            EXPECT_EQ(g.Key(), original.Key());
            EXPECT_TRUE(SheetRgba(g) == SheetRgba(original)) << "the frames differ";
        }
    }
}

// The sheet made here gives pack nothing but pixels, palette and grid. For the bytes to match,
// everything else in the file must come out by default as the sample writer sets it.
TEST_F(Pack, PalettePngOfAWrittenGridGivesThatFileByteForByte)
{
    // Files the grid writer made, so that packing their sheets must make them again exactly.
    const Source written[] = {
        kSources[0],
        Generated("Grid256", {.width = 256, .height = 256, .rows = 8, .columns = 11}),
    };
    for (const Source& source : written) {
        const fs::path original = source.make(m_dir);
        // Named after the source, so the second round's file does not meet the first's; PackOrFail
        // would be refused on an existing name.
        const fs::path packed = m_dir / (std::string(source.name) + ".flc");
        const Grid grid = LoadGrid(original);
        PackOrFail(Write("sheet.png", PalettePngOf(grid)), packed, grid);
        EXPECT_TRUE(testpng::ReadFile(packed.string()) == testpng::ReadFile(original.string())) << source.name;
    }
}

// The packed bytes themselves, recorded: the test above compares pack with the same writer that
// made its input, so a change to the coders that shows in every file passes it. These sheets have
// the sample's long runs, lines wider than one skip or run packet reaches, and frames of noise.
TEST_F(Pack, WritesTheRecordedBytes)
{
    // One sheet and what packing it must give. A deliberate change to the coders means new sizes
    // and checksums here.
    struct Recording {
        Source source;
        bool bRgba;  // the sheet as RGBA, else as a palette PNG
        std::size_t size;
        unsigned long crc;
    };
    // The palette and RGBA forms of one grid pack to the same size with different checksums, so
    // the size alone would not tell them apart.
    const Recording recordings[] = {
        {kSources[0], false, 39838, 0xAC85227A},
        {kSources[0], true, 39838, 0x6EC2F9D7},
        {Generated("Grid256", {.width = 256, .height = 256, .rows = 8, .columns = 11}), false, 231916, 0xBE753C8B},
        {Generated("Grid256", {.width = 256, .height = 256, .rows = 8, .columns = 11}), true, 231916, 0x5103EA18},
        {Generated("Wide", {.width = 1000, .height = 300, .rows = 2, .columns = 4}), false, 38237, 0x865FF7F8},
        {Generated("NoiseDelta", {.width = 300, .height = 40, .rows = 1, .columns = 4, .pattern = sample::Pattern::noise}),
         false, 49634, 0xE56DD593},
    };
    for (const Recording& r : recordings) {
        SCOPED_TRACE(std::string(r.source.name) + (r.bRgba ? " from RGBA" : " from a palette PNG"));
        const Grid grid = LoadGrid(r.source.make(m_dir));
        const Bytes png = r.bRgba ? testpng::WriteRgba(grid.SheetWidth(), grid.SheetHeight(), SheetRgba(grid))
                                  : PalettePngOf(grid);
        const fs::path packed = m_dir / "packed.flc";
        // All rounds write the same name, and pack refuses a file that exists.
        fs::remove(packed);
        PackOrFail(Write("sheet.png", png), packed, grid);
        const Bytes bytes = testpng::ReadFile(packed.string());
        EXPECT_EQ(bytes.size(), r.size);
        EXPECT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), r.crc);
    }
}

// ---- what ffmpeg shows ----

// A file ffmpeg decoded once (see tests/data/pack/README.md): the packed file's size and CRC-32,
// and for every frame the size and Adler-32 (from 0, as ffmpeg's framecrc counts) of its RGB24.
struct Recorded {
    // The zeros stay when the recording cannot be read or lacks its first line, and then match no
    // packed file.
    std::size_t fileSize = 0;
    unsigned long fileCrc = 0;
    std::vector<std::pair<std::size_t, unsigned long>> frames;
};

// Reads one recording. Lines starting with # are comments except the one for the packed file; the
// others describe one frame each.
Recorded ReadRecorded(const fs::path& path)
{
    Recorded r;
    std::ifstream in(path);
    EXPECT_TRUE(in) << "cannot read " << path;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#packed file:", 0) == 0) {
            // The marker is 13 characters long. A line "#packed file: 1200 0x1F" gives a size of
            // 1200 and a checksum of 31; base 16 accepts the number with or without 0x.
            std::istringstream fields(line.substr(13));
            std::string crc;
            fields >> r.fileSize >> crc;
            r.fileCrc = std::stoul(crc, nullptr, 16);
        } else if (!line.empty() && line[0] != '#') {
            // stream, dts, pts, duration, size, 0xADLER
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, ',');)
                fields.push_back(field);
            // A line with another number of fields is passed over. "0, 3, 3, 1, 2553, 0x1a2b"
            // gives a size of 2553 and a checksum of 6699; stoul skips the spaces after the
            // commas.
            if (fields.size() == 6)
                r.frames.emplace_back(std::stoul(fields[4]), std::stoul(fields[5], nullptr, 16));
        }
    }
    return r;
}

struct CompatCase {
    // Also names the recording, NAME.framecrc, and the packed file, so a new name needs a
    // recording to match.
    const char* name;
    bool bPalettePng;  // the sheet as a palette PNG, else as RGBA
    std::function<fs::path(const fs::path& dir)> make;
};

// Lines whose only change lies past kept runs around the reach of one column skip (254 pixels)
// and of several, so that the deltas split their skips over packets; the palette PNG of its
// sheet packs to the same frames.
fs::path LongSkips(const fs::path& dir)
{
    // The column of each row's first changed pixel, one row for each value. They lie around 254
    // and 2 x 254 = 508, and past 4 x 254 = 1016.
    constexpr int kKept[] = {253, 254, 255, 256, 257, 258, 508, 509, 510, 511, 1019, 1020};
    // The furthest change is at column 1020 + 1 in the last frame, so a width of 1100 keeps each
    // change within its own row.
    constexpr int kWidth = 1100, kHeight = static_cast<int>(std::size(kKept)), kFrames = 3;
    Bytes frame(static_cast<std::size_t>(kWidth) * kHeight);
    // Neighbouring pixels differ and use entries 1 to 5: row 0 starts 1, 3, 5. Entry 255, the
    // transparent one, does not appear.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame[static_cast<std::size_t>(y) * kWidth + x] = static_cast<BYTE>(1 + (x * 7 + y * 3) % 5);
    CMemorySink out;
    CFlicWriter writer(out, kWidth, kHeight, 1, kFrames, sample::SamplePalette().data());
    for (int k = 0; k < kFrames; ++k) {
        if (k > 0)
            for (int y = 0; y < kHeight; ++y) {
                // Frame 1 changes the pixel at kKept[y] and frame 2 the one after it. The buffer
                // is kept between frames, so each frame differs from the last in one pixel a row.
                BYTE& changed = frame[static_cast<std::size_t>(y) * kWidth + kKept[y] + k - 1];
                // Moves on to the next entry and from 5 back to 1, so the value does change and
                // stays within 1 to 5.
                changed = static_cast<BYTE>(changed % 5 + 1);
            }
        writer.WriteFrame(frame.data());
    }
    writer.Close();
    // If the writer had stored a later frame whole, this file would hold no long skips to test.
    EXPECT_EQ(writer.GetDeltaFrameCount(), kFrames - 1);
    const fs::path path = dir / "grid.flc";
    testpng::WriteFile(path.string(), out.m_bytes);
    return path;
}

// Takes two of the round trip's sources by position and adds the long skips, two as palette sheets
// and one as RGBA.
const CompatCase kCompatCases[] = {
    {"Sample", true, kSources[0].make},
    {"OddSizeSprite", false, kSources[1].make},
    {"LongSkips", true, LongSkips},
};

class PackCompatibility : public Pack, public testing::WithParamInterface<CompatCase> {};

// Does not run ffmpeg. It first proves that the packed file is the very one ffmpeg decoded, by
// size and checksum, and then compares the recorded frames with those CFlicFile loads.
TEST_P(PackCompatibility, FfmpegDecodesThePackedFileToTheFramesKovalinShows)
{
    const CompatCase& c = GetParam();
    const Grid original = LoadGrid(c.make(m_dir));
    const fs::path packed = m_dir / (std::string(c.name) + ".flc");
    const Bytes png = c.bPalettePng ? PalettePngOf(original)
                                    : testpng::WriteRgba(original.SheetWidth(), original.SheetHeight(), SheetRgba(original));
    PackOrFail(Write("sheet.png", png), packed, original);
    // Remaking the recorded frames starts from these files.
    if (const char* dir = std::getenv("KOVALIN_PACKED_OUT"))
        fs::copy_file(packed, fs::path(dir) / packed.filename(), fs::copy_options::overwrite_existing);

    const Bytes bytes = testpng::ReadFile(packed.string());
    const Recorded recorded = ReadRecorded(kFfmpegData / (std::string(c.name) + ".framecrc"));
    // These stop the test, because frame checksums recorded from another file would say nothing
    // about this one.
    ASSERT_EQ(bytes.size(), recorded.fileSize) << "not the file ffmpeg decoded: remake tests/data/pack";
    ASSERT_EQ(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())), recorded.fileCrc)
        << "not the file ffmpeg decoded: remake tests/data/pack";

    // What Kovalin shows: every frame through the sheet's palette.
    const Grid g = LoadGrid(packed);
    // Guards the index into the recording in the loop below.
    ASSERT_EQ(recorded.frames.size(), g.frames.size());
    for (std::size_t k = 0; k < g.frames.size(); ++k) {
        Bytes rgb;
        // Three bytes a pixel without alpha, so the transparent entry counts with its own colour.
        // A 37 x 23 frame makes 37 * 23 * 3 = 2553 bytes.
        for (BYTE i : g.frames[k])
            rgb.insert(rgb.end(), {static_cast<BYTE>(g.palette[i]), static_cast<BYTE>(g.palette[i] >> 8),
                                   static_cast<BYTE>(g.palette[i] >> 16)});
        EXPECT_EQ(rgb.size(), recorded.frames[k].first) << "frame " << k;
        EXPECT_EQ(adler32(0, rgb.data(), static_cast<uInt>(rgb.size())), recorded.frames[k].second) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PackCompatibility, testing::ValuesIn(kCompatCases), testflic::CaseName());

// ---- bad input ----

Bytes SmallSheet()
{
    Bytes rgba;
    // Red goes 0, 40, 80 and round again. The first pixel is transparent, so the opaque part of
    // row 0 reads 40, 80, 0 from column 1 on; the strict palette case below relies on that order.
    for (int i = 0; i < 4 * 4; ++i)
        rgba.insert(rgba.end(), {static_cast<BYTE>(i % 3 * 40), 10, 20, static_cast<BYTE>(i == 0 ? 0 : 255)});
    return testpng::WriteRgba(4, 4, rgba);
}

struct FailureCase {
    const char* name;
    std::function<Bytes()> sheet;                    // SHEET.png's bytes; none: no file
    std::vector<std::string> options;                // after SHEET.png OUT.flc; PALETTE names the palette file
    std::function<Bytes()> palette;                  // the palette file's bytes, for PALETTE
    std::string message;                             // after "kovalin-sheet: "; SHEET stands for its path
};

// The messages are compared whole, so each must match the program's text exactly, down to the
// numbers worked out from the sheet and options beside it.
const FailureCase kFailures[] = {
    {"NotAPng", [] { return Bytes{'G', 'I', 'F', '8', '9', 'a'}; }, {"--grid", "1x1"}, nullptr,
     "SHEET is not a PNG file."},
    {"Truncated",
     [] {
         Bytes b = SmallSheet();
         // A PNG's closing chunk takes its last 12 bytes, so cutting 20 also takes 8 from the
         // chunk before it.
         b.resize(b.size() - 20);
         return b;
     },
     {"--grid", "1x1"}, nullptr, "SHEET is truncated: it ends before its image data does."},
    {"ZeroByZero",
     [] {
         Bytes b = SmallSheet();
         // The header chunk follows the 8-byte signature; its data starts with the width at 0 and
         // the height at 4.
         testpng::PatchChunk(b, 8, 0, 0);
         testpng::PatchChunk(b, 8, 4, 0);
         return b;
     },
     {"--grid", "1x1"}, nullptr, "SHEET has no pixels: its header says 0 pixels wide or high."},
    {"GridDoesNotDivide", SmallSheet, {"--grid", "3x2"}, nullptr,
     "SHEET is 4 x 4 pixels, which a grid of 3 rows and 2 columns does not divide: its width must be a multiple of 2 "
     "and its height a multiple of 3."},
    {"GridOfZeroRows", SmallSheet, {"--grid", "0x3"}, nullptr, "--grid 0x3: a grid has at least 1 row and 1 column."},
    {"GridNotRowsByColumns", SmallSheet, {"--grid", "8"}, nullptr,
     "--grid 8: give the grid as ROWSxCOLS, 8x11 for eight directions of 11 steps."},
    {"GridOfTooManyFrames", SmallSheet, {"--grid", "300x300"}, nullptr,
     "--grid 300x300: a grid file holds at most 32767 rows, 32768 columns and 65535 frames."},
    {"PaletteOfTheWrongSize", SmallSheet, {"--grid", "1x1", "--palette", "PALETTE"}, [] { return Bytes(700, 0); },
     "PALETTE is 700 bytes; an .act palette is 768 bytes (256 colours of 3 bytes), or 772 with Photoshop's colour "
     "count."},
    {"MoreColoursThanFit",
     [] {
         Bytes rgba;
         // Red takes the low byte and green the high one, so the colours stay distinct beyond 256:
         // pixel 255 is (255, 0, 7) and pixel 256 is (0, 1, 7).
         for (int i = 0; i < 300; ++i)
             rgba.insert(rgba.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), 7, 255});
         return testpng::WriteRgba(300, 1, rgba);
     },
     {"--grid", "1x1"}, nullptr,
     "SHEET has 300 colours; a grid file holds at most 255 besides the transparent one. Give --palette FILE, or "
     "reduce the colours first."},
    {"StrictColourNotInThePalette", SmallSheet, {"--grid", "2x2", "--palette", "PALETTE", "--strict"},
     [] {
         // Pixel (0, 0) is transparent and needs no entry, and (1, 0) is held, so the first colour
         // missing is that of (2, 0): red 80, or 0x50.
         Bytes act(768, 0);
         act[0] = 40, act[1] = 10, act[2] = 20;  // the colour of pixel (1, 0)
         // Three bytes an entry put entry 255 at 3 * 255 = 765.
         act[765] = 255, act[767] = 255;           // the key, magenta
         return act;
     },
     "SHEET has the colour #500A14 at pixel (2, 0), which PALETTE does not hold; without --strict it would take the "
     "nearest colour."},
    {"MissingSheet", nullptr, {"--grid", "1x1"}, nullptr, "SHEET was not found."},
};

class PackFailure : public Pack, public testing::WithParamInterface<FailureCase> {};

// Writes the case's inputs, runs pack and expects one exact message, nothing on standard output
// and an unchanged folder.
TEST_P(PackFailure, SaysWhatIsWrongExits1AndWritesNothing)
{
    const FailureCase& c = GetParam();
    const fs::path sheet = m_dir / "sheet.png", palette = m_dir / "game.act";
    // A case without a sheet function leaves the file missing on purpose.
    if (c.sheet)
        Write("sheet.png", c.sheet());
    if (c.palette)
        Write("game.act", c.palette());
    // Listed after the inputs are written, so that they do not count as something pack left.
    const std::vector<std::string> before = Names();
    std::vector<std::string> args{"pack", sheet, m_dir / "out.flc"};
    for (const std::string& option : c.options)
        args.push_back(option == "PALETTE" ? palette.string() : option);
    const auto r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    std::string expected = "kovalin-sheet: " + c.message + "\n";
    // Replaces the first occurrence of each word, so a message may name each file once. The search
    // minds case, which leaves --palette in a message alone.
    for (const auto& [word, path] : {std::pair{std::string("SHEET"), sheet}, {std::string("PALETTE"), palette}})
        if (const std::size_t at = expected.find(word); at != std::string::npos)
            expected.replace(at, word.size(), path.string());
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Names(), before) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PackFailure, testing::ValuesIn(kFailures), testflic::CaseName());

TEST_F(Pack, RefusesOutputsItMustNotWrite)
{
    const fs::path sheet = Write("sheet.png", SmallSheet());
    // A copy of the sample serves as the palette file. Its .flc name is one pack may write, so
    // only its being an input can refuse it.
    const fs::path palette = m_dir / "game.flc";
    const Grid sample = LoadGrid(KOVALIN_SAMPLE);
    fs::copy_file(KOVALIN_SAMPLE, palette);
    const fs::path existing = Write("old.flc", {'k', 'e', 'e', 'p'});
    // The sheet's own name has an extension pack does not write either, yet the message must be
    // the one about the input: that check comes first.
    const struct {
        const char* name;
        fs::path output;
        std::string message;
    } cases[] = {
        {"theSheet", sheet, sheet.string() + " is the input file; choose another name."},
        {"thePaletteFile", palette, palette.string() + " is the input file; choose another name."},
        {"anotherExtension", m_dir / "out.png",
         (m_dir / "out.png").string() + ": pack writes only .flc files; choose a name ending in .flc."},
        {"anExistingFile", existing, existing.string() + " already exists; give --force to overwrite it."},
    };
    const std::vector<std::string> before = Names();
    for (const auto& c : cases) {
        const auto r = Run({"pack", sheet, c.output, "--grid", "1x1", "--palette", palette});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, "kovalin-sheet: " + c.message + "\n") << c.name;
    }
    EXPECT_EQ(Names(), before);
    // The folder's names alone would not show a file overwritten in place, so the contents are
    // compared too.
    EXPECT_TRUE(testpng::ReadFile(existing.string()) == (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(testpng::ReadFile(palette.string()) == testpng::ReadFile(KOVALIN_SAMPLE));

    // A folder that does not exist: the temporary file cannot be made.
    const auto missing = Run({"pack", sheet, m_dir / "no" / "out.flc", "--grid", "1x1"});
    EXPECT_EQ(missing.exitCode, 1);
    // Only the start of this message is fixed here; what follows the path is not compared.
    EXPECT_EQ(missing.err.rfind("kovalin-sheet: An error occurred while writing " + (m_dir / "no" / "out.flc").string(), 0),
              0u)
        << missing.err;

    // --force replaces an existing file, never an input.
    const auto forced = Run({"pack", sheet, existing, "--grid", "1x1", "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    // A 1x1 grid takes the whole 4 x 4 sheet as one frame, so width 4 shows that the four old
    // bytes were replaced.
    EXPECT_EQ(LoadGrid(existing).width, 4);
    EXPECT_EQ(Run({"pack", sheet, sheet, "--grid", "1x1", "--force"}).exitCode, 1);
    // The forced output took the old name, so the list is the same as before; a leftover temporary
    // file would show.
    EXPECT_EQ(Names(), before);
}

// The text chunk export writes, read back by libpng: what pack needs to rebuild the file.
TEST_F(Pack, SheetRecordsItsLayoutKeyAndSource)
{
    const fs::path sheet = m_dir / "walker.png";
    // Four cells a line break each row of 11 frames into 3 lines (4 + 4 + 3), which the height at
    // the end counts.
    const auto r = Run({"export", KOVALIN_SAMPLE, sheet, "--columns", "4", "--max-size", "4096"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const testpng::PngFile png = testpng::ReadPngFile(sheet.string());
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.texts.size(), 1u);
    EXPECT_EQ(png.texts[0].first, "kovalin");
    const nlohmann::json record = nlohmann::json::parse(png.texts[0].second);
    const Grid sample = LoadGrid(KOVALIN_SAMPLE);
    // Room for the #, six hex digits and the closing zero.
    char key[8];
    std::snprintf(key, sizeof key, "#%02X%02X%02X", sample.Key() & 0xFF, (sample.Key() >> 8) & 0xFF,
                  (sample.Key() >> 16) & 0xFF);
    // The whole object is compared, so a field added to the record fails here as well as one
    // missing.
    EXPECT_EQ(record, nlohmann::json({{"source", "walker.flc"},
                                      {"grid", {{"rows", 8}, {"columns", 11}}},
                                      {"cell", {{"w", sample.width}, {"h", sample.height}}},
                                      {"sheetColumns", 4},
                                      {"key", key},
                                      {"delayMs", 40}}));
    EXPECT_EQ(png.width, 4u * static_cast<unsigned>(sample.width));
    // 8 rows of 3 lines each make 24 cells in height.
    EXPECT_EQ(png.height, 8u * 3 * static_cast<unsigned>(sample.height));
}

// A --grid that disagrees with the sheet's own is refused, naming both; one that agrees is taken.
TEST_F(Pack, RefusesAGridTheSheetContradicts)
{
    const fs::path sheet = m_dir / "walker.png";
    ASSERT_EQ(Run({"export", KOVALIN_SAMPLE, sheet}).exitCode, 0);
    // Half the rows, double both counts, and one column too few: each must get the message about
    // the recorded grid, not the one about a size that does not divide.
    for (const char* grid : {"4x11", "16x22", "8x10"}) {
        const auto r = Run({"pack", sheet, m_dir / "o.flc", "--grid", grid});
        EXPECT_EQ(r.exitCode, 1) << grid;
        EXPECT_EQ(r.err, "kovalin-sheet: " + sheet.string() +
                             " holds a grid of 8x11 frames (its \"kovalin\" text chunk says so), not --grid " + grid +
                             "; leave --grid out.\n");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"walker.png"});
    EXPECT_EQ(Run({"pack", sheet, m_dir / "o.flc", "--grid", "8x11"}).exitCode, 0);
}

// A trimmed or packed sheet's frames are not in the cells of a grid: pack refuses it, with --grid
// or without, and says how to export one it takes.
TEST_F(Pack, RefusesATrimmedOrPackedSheet)
{
    const fs::path sheet = m_dir / "walker.png";
    // A sheet both trimmed and packed is reported as packed, and the advice then names
    // --sheet-type only.
    const struct {
        const char* name;
        std::vector<std::string> options;
        std::string what;
    } cases[] = {
        {"trimmed", {"--trim"}, "trimmed sheet (its \"kovalin\" text chunk says so): its frames are not in the cells of "
                                "a grid, and pack needs an untrimmed grid sheet; export the file again without --trim."},
        {"packed", {"--sheet-type", "packed", "--padding", "1"},
         "packed sheet (its \"kovalin\" text chunk says so): its frames are not in the cells of a grid, and pack "
         "needs an untrimmed grid sheet; export the file again without --sheet-type packed."},
        {"trimmedAndPacked", {"--trim", "--sheet-type", "packed", "--rgba"},
         "packed sheet (its \"kovalin\" text chunk says so): its frames are not in the cells of a grid, and pack "
         "needs an untrimmed grid sheet; export the file again without --sheet-type packed."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"export", KOVALIN_SAMPLE, sheet, "--force"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Run(args).exitCode, 0) << c.name;
        // Giving the sample's true grid must not get past the refusal; the message is the same
        // either way.
        for (const std::vector<std::string>& grid : {std::vector<std::string>{}, std::vector<std::string>{"--grid", "8x11"}}) {
            std::vector<std::string> pack{"pack", sheet, m_dir / "o.flc"};
            pack.insert(pack.end(), grid.begin(), grid.end());
            const auto r = Run(pack);
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_EQ(r.err, "kovalin-sheet: " + sheet.string() + " is a " + c.what + "\n") << c.name;
        }
    }
    // The sheet was exported over itself each time, so it is the one name there if no pack wrote
    // o.flc.
    EXPECT_EQ(Names(), std::vector<std::string>{"walker.png"});
}

TEST_F(Pack, UsageErrorsExit2)
{
    const fs::path sheet = Write("sheet.png", SmallSheet());
    // A sheet that records no grid counts as a usage error, status 2, although the sheet has to be
    // read to find that out: the cure is an option on the command line.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string firstLine;
    } cases[] = {
        {"noGrid", {"pack", sheet, m_dir / "o.flc"},
         "kovalin-sheet: pack: " + sheet.string() +
             " does not say its grid (it has no \"kovalin\" text chunk, which export writes); give --grid ROWSxCOLS"},
        {"strictWithoutPalette", {"pack", sheet, m_dir / "o.flc", "--grid", "1x1", "--strict"},
         "kovalin-sheet: pack: --strict requires --palette"},
        {"oneFile", {"pack", sheet, "--grid", "1x1"}, "kovalin-sheet: pack: give the sheet SHEET.png and OUT.flc"},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.name;
        // Compares the first line alone; the usage is looked for separately in the whole text.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.firstLine) << c.name;
        EXPECT_NE(r.err.find("usage: kovalin-sheet pack SHEET.png OUT.flc [--grid ROWSxCOLS]"), std::string::npos);
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"sheet.png"});
}

TEST_F(Pack, GivenPaletteSaysHowManyPixelsTookTheNearestColour)
{
    // The sample's palette from the sample itself; the sheet's grey pixel has no exact colour there.
    const Grid sample = LoadGrid(KOVALIN_SAMPLE);
    // A transparent pixel, one of the exact colour (40, 30, 22), and two whose red is 41. The 1x2
    // grid cuts them into two frames of two pixels.
    Bytes rgba = {255, 0, 255, 0, 40, 30, 22, 255, 41, 30, 22, 255, 41, 30, 22, 255};
    const fs::path sheet = Write("sheet.png", testpng::WriteRgba(4, 1, rgba));
    const fs::path out = m_dir / "out.flc";
    // The palette comes from a grid file here; --palette takes that as well as an .act file.
    const auto r = Run({"pack", sheet, out, "--grid", "1x2", "--palette", KOVALIN_SAMPLE});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Taking the nearest colour is no failure: the count goes to standard output and the status is
    // 0.
    EXPECT_EQ(r.out, sheet.string() + ": 2 pixels had no exact colour in " + KOVALIN_SAMPLE +
                         " and took the nearest one.\n");
    const Grid g = LoadGrid(out);
    EXPECT_EQ(g.palette, sample.palette);
    // The transparent pixel goes to entry 255 by its alpha and is not counted among those without
    // an exact colour.
    EXPECT_EQ(g.frames[0], (Bytes{255, 1}));  // the ink, entry 1
    EXPECT_EQ(g.frames[1], (Bytes{1, 1}));

    const fs::path exactSheet = Write("exact.png", testpng::WriteRgba(2, 1, {255, 0, 255, 0, 40, 30, 22, 255}));
    const auto exact = Run({"pack", exactSheet, m_dir / "exact.flc", "--grid", "1x1", "--palette", KOVALIN_SAMPLE});
    ASSERT_EQ(exact.exitCode, 0) << exact.err;
    // With a palette given, pack reports even when no pixel had to change.
    EXPECT_EQ(exact.out, exactSheet.string() + ": every pixel has its exact colour in " + KOVALIN_SAMPLE + ".\n");
}

// pack says what it changed that the sheet did not ask for: pixels of partial alpha made
// transparent or opaque, and pixels of the palette's key colour moved to another entry (or,
// with --strict, refused as the key).
TEST_F(Pack, SaysWhatItChangedOfAlphaAndTheKey)
{
    // Entries 1 to 254 stay black, so for a red pixel entry 0 is the nearest that is not the key.
    Bytes act(768, 0);
    act[0] = 250;  // entry 0: nearly the key's red
    act[765] = 255;  // entry 255, the key: red
    const fs::path palette = Write("game.act", act);
    // Six pixels: the key's red opaque, a near red at alpha 60, 200 and 254, the key's red again,
    // and one fully transparent. Alpha 60 falls below 128 and turns transparent; 200 and 254 turn
    // opaque.
    const Bytes rgba = {255, 0, 0, 255, 250, 0, 0, 60, 250, 0, 0, 200, 250, 0, 0, 254, 255, 0, 0, 255, 0, 0, 0, 0};
    const fs::path sheet = Write("sheet.png", testpng::WriteRgba(6, 1, rgba));
    const std::string s = sheet.string();

    const auto own = Run({"pack", sheet, m_dir / "own.flc", "--grid", "1x1"});
    ASSERT_EQ(own.exitCode, 0) << own.err;
    // Without --palette there is no message about the key, since pack makes the palette itself and
    // red may have an ordinary entry. The last pixel's alpha of 0 is not counted as a change.
    EXPECT_EQ(own.out, s + ": 1 pixel of alpha 1 to 127 was made transparent.\n" + s +
                           ": 2 pixels of alpha 128 to 254 were made opaque.\n");

    const auto mapped = Run({"pack", sheet, m_dir / "mapped.flc", "--grid", "1x1", "--palette", palette});
    ASSERT_EQ(mapped.exitCode, 0) << mapped.err;
    // Pixels 0 and 4 hold the key's colour but are opaque, so entry 255 would make them vanish.
    // They take entry 0 instead, 255 - 250 = 5 away in red alone.
    EXPECT_EQ(mapped.out, s + ": 2 pixels have the colour of entry 255 in " + palette.string() +
                              ", the transparent key, and took the nearest other entry, at an RGB distance of 5.0.\n" +
                              s + ": 1 pixel of alpha 1 to 127 was made transparent.\n" + s +
                              ": 2 pixels of alpha 128 to 254 were made opaque.\n");
    // Entry 255 appears only for the pixel of alpha 60 and the one of alpha 0.
    EXPECT_EQ(LoadGrid(m_dir / "mapped.flc").frames[0], (Bytes{0, 255, 0, 0, 0, 255}));

    const auto strict = Run({"pack", sheet, m_dir / "strict.flc", "--grid", "1x1", "--palette", palette, "--strict"});
    EXPECT_EQ(strict.exitCode, 1);
    // Strict mode refuses the first pixel already: its colour is in the palette, but only as the
    // key, which an opaque pixel may not take.
    EXPECT_EQ(strict.err, "kovalin-sheet: " + s + " has the colour #FF0000 at pixel (0, 0); in " + palette.string() +
                              " #FF0000 is entry 255, the transparent key, and no other entry holds it; without "
                              "--strict it would take the nearest colour.\n");
    EXPECT_FALSE(fs::exists(m_dir / "strict.flc"));
}

}  // namespace
