// Palette files of every kind pack reads, and the faults each kind can have.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "flic/flic_file.h"
#include "platform/core/file_error.h"
#include "formats/palette_file.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_fixture.h"

namespace {

namespace fs = std::filesystem;
using testpng::Bytes;

// Builds palette files in memory, writes them to a directory of the test's own and reads them back
// through ReadPaletteFile. Good files of each kind carry the same colour ramp, so a single
// expected palette, cut to the case's length, serves them all. Bad files must end in an exact
// message that begins with the file's path. Both sets are tables that drive one parameterised test
// each; a cut animation and a missing file have tests of their own, as they raise other exception
// types.
Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// Entries 0 .. n-1 as the fixtures give them: red i, green 2i, blue 255 - i.
CPaletteEntries Ramp(unsigned n)
{
    // Zeroed first, so the entries from n on are black, which the good cases compare too.
    CPaletteEntries p{};
    // Red is in the low byte: entry 200 has red 200, green 400 % 256 = 144 and blue 55, which
    // gives 0x3790C8.
    for (unsigned i = 0; i < n; ++i)
        p[i] = i | (2 * i % 256) << 8 | (255 - i) << 16;
    return p;
}

// The ramp as text, one colour a line. A space and then a tab part the numbers, so a reader must
// accept both; the second argument ends each line and may hold a colour name before the line
// break.
std::string RampLines(unsigned n, const char* after)
{
    std::string lines;
    for (unsigned i = 0; i < n; ++i)
        lines += std::to_string(i) + " " + std::to_string(2 * i % 256) + "\t" + std::to_string(255 - i) + after;
    return lines;
}

// The size is free so that a case can ask for a wrong one, but it must be at least 3 * n, or the
// loop writes past the end. Bytes after the ramp stay 0.
Bytes ActBytes(unsigned n, std::size_t size)
{
    Bytes b(size, 0);
    for (unsigned i = 0; i < n; ++i) {
        b[3 * i] = static_cast<BYTE>(i);
        // The cast keeps the low 8 bits, the same as the % 256 in Ramp.
        b[3 * i + 1] = static_cast<BYTE>(2 * i);
        b[3 * i + 2] = static_cast<BYTE>(255 - i);
    }
    return b;
}

Bytes ActWithCount(unsigned n)
{
    Bytes b = ActBytes(n, 772);
    // The count follows the 768 colour bytes, high byte first: 10 is stored as 0, 10 and 256 would
    // be 1, 0.
    b[768] = static_cast<BYTE>(n >> 8);
    b[769] = static_cast<BYTE>(n);
    b[770] = b[771] = 0xFF;  // no transparent index
    return b;
}

// The picture's two pixels use entries 0 and 1, so n must be at least 2. The other entries are
// used by no pixel and must still be read.
Bytes RampPng(unsigned n)
{
    std::vector<testpng::Rgb> palette;
    for (unsigned i = 0; i < n; ++i)
        palette.push_back({static_cast<BYTE>(i), static_cast<BYTE>(2 * i), static_cast<BYTE>(255 - i)});
    return testpng::WriteIndexed(2, 1, {0, 1}, palette);
}

// A grid file (or an ordinary one, grid words 0) whose first frame sets the ramp and whose second
// frame sets another palette.
Bytes RampFlic(unsigned n, bool bGrid = true)
{
    // The second frame's colours are all 0x010101, which no ramp entry equals, so a reader that
    // went on to the later palette would fail the comparison.
    std::vector<unsigned long> triples, other(n, 0x010101);
    // Red is in the high byte here, the reverse of Ramp: entry 200 is 0xC89037.
    for (unsigned i = 0; i < n; ++i)
        triples.push_back(static_cast<unsigned long>(i) << 16 | (2 * i % 256) << 8 | (255 - i));
    return testflic::File({.width = 2, .height = 1, .rows = bGrid ? 1 : 0, .lastColumn = bGrid ? 1 : 0, .frames = 2},
                          {testflic::Frame({testflic::Chunk(FLI_COLOR_256, testflic::Color256(0, triples)),
                                            testflic::Chunk(FLI_BYTE_RUN, {0, 2, 1})}),
                           testflic::Frame({testflic::Chunk(FLI_COLOR_256, testflic::Color256(0, other))})});
}

class PaletteFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info->name();
        // A parameterised test's name has a slash before the case name. Left in, it would make a
        // nested directory, and TearDown would remove only the inner one.
        std::replace(name.begin(), name.end(), '/', '-');
        m_dir = fs::temp_directory_path() / ("kovalin-palette-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // The name is kept as the case gives it, because the .act kind is known by its extension.
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (m_dir / name).string();
        testpng::WriteFile(path, bytes);
        return path;
    }

    fs::path m_dir;
};

struct GoodCase {
    const char* name;
    const char* file;
    Bytes bytes;
    unsigned entries;  // the ramp's length
};

// The lengths differ on purpose: short ramps show that the rest is filled with black, and 256
// shows that a full palette is accepted. A 768-byte .act has no count, so all its entries are
// taken, while the 772-byte one stops at its stored 10.
const GoodCase kGoodCases[] = {
    {"Gimp", "game.gpl", Text("GIMP Palette\nName: Game\nColumns: 16\n#\n" + RampLines(20, "\tcolour name\n")), 20},
    {"GimpWithCrLfAndBlankLines", "game.gpl", Text("GIMP Palette\r\n\r\n# made by hand\r\n" + RampLines(3, "\r\n")), 3},
    {"GimpFull", "game.gpl", Text("GIMP Palette\n" + RampLines(256, "\n")), 256},
    {"Jasc", "game.pal", Text("JASC-PAL\r\n0100\r\n16\r\n" + RampLines(16, "\r\n")), 16},
    {"Act", "game.act", ActBytes(256, 768), 256},
    {"ActUpperCaseName", "GAME.ACT", ActBytes(256, 768), 256},
    {"ActWithPhotoshopCount", "game.act", ActWithCount(10), 10},
    {"PalettePng", "palette.png", RampPng(33), 33},
    {"GridFileFirstPalette", "unit.flc", RampFlic(256), 256},
    {"OrdinaryFileFirstPalette", "intro.flc", RampFlic(256, false), 256},
    // What a file is, is told by its first bytes: the name does not matter but for .act.
    {"GimpUnderAnotherName", "palette.txt", Text("GIMP Palette\n" + RampLines(2, "\n")), 2},
};

class GoodPalette : public PaletteFileTest, public testing::WithParamInterface<GoodCase> {};

TEST_P(GoodPalette, GivesItsEntriesAndBlackAfterThem)
{
    const GoodCase& c = GetParam();
    // Compares all the entries, not just the ramp's, so a stray colour after the end fails as
    // well.
    EXPECT_EQ(ReadPaletteFile(Write(c.file, c.bytes)), Ramp(c.entries));
}

INSTANTIATE_TEST_SUITE_P(Kinds, GoodPalette, testing::ValuesIn(kGoodCases), testflic::CaseName());

struct BadCase {
    const char* name;
    const char* file;
    Bytes bytes;
    std::string message;  // after the path and a space
};

const BadCase kBadCases[] = {
    {"ActTooShort", "game.act", ActBytes(10, 700),
     "is 700 bytes; an .act palette is 768 bytes (256 colours of 3 bytes), or 772 with Photoshop's colour count."},
    {"ActTooLong", "game.act", ActBytes(10, 769),
     "is 769 bytes; an .act palette is 768 bytes (256 colours of 3 bytes), or 772 with Photoshop's colour count."},
    {"GimpBadLine", "game.gpl", Text("GIMP Palette\n1 2 3\n4 five 6\n"),
     "line 3 is not a colour (red, green and blue, 0 to 255): '4 five 6'."},
    {"GimpValueOver255", "game.gpl", Text("GIMP Palette\n1 2 300 big\n"),
     "line 2 is not a colour (red, green and blue, 0 to 255): '1 2 300 big'."},
    {"GimpTooManyColours", "game.gpl",
     [] {
         std::string text = "GIMP Palette\n";
         // One colour more than the 256 that GimpFull reads without a failure.
         for (int i = 0; i < 257; ++i)
             text += "1 2 3\n";
         return Text(text);
     }(),
     "has more than 256 colours; a palette holds 256."},
    {"GimpNoColours", "game.gpl", Text("GIMP Palette\nName: empty\n"), "holds no colours."},
    {"JascCountMismatch", "game.pal", Text("JASC-PAL\n0100\n4\n" + RampLines(3, "\n")),
     "says it has 4 colours but holds 3."},
    {"JascCountOver256", "game.pal", Text("JASC-PAL\n0100\n300\n"), "says it has 300 colours; a palette holds at most 256."},
    {"JascNoVersion", "game.pal", Text("JASC-PAL\n16\n"),
     "is not a JASC palette: it must start with the lines JASC-PAL, 0100 and the colour count."},
    {"PngWithoutPalette", "sheet.png", testpng::WriteRgba(1, 1, {1, 2, 3, 255}),
     "is a PNG without a palette; a palette PNG (colour type 3) is needed."},
    {"RiffPalette", "game.pal", Text("RIFF\x10\0\0\0PAL data"),
     "is not a palette file Kovalin reads: give a FLC or FLI file, a palette PNG, a GIMP .gpl, a JASC .pal or a "
     "768-byte .act file."},
    {"Empty", "game.gpl", {},
     "is not a palette file Kovalin reads: give a FLC or FLI file, a palette PNG, a GIMP .gpl, a JASC .pal or a "
     "768-byte .act file."},
};

class BadPalette : public PaletteFileTest, public testing::WithParamInterface<BadCase> {};

TEST_P(BadPalette, NamesTheFileAndWhatIsWrong)
{
    const BadCase& c = GetParam();
    const std::string path = Write(c.file, c.bytes);
    try {
        ReadPaletteFile(path);
        // Recorded here because a reader that returns normally would otherwise let the test pass
        // with nothing checked.
        ADD_FAILURE() << "read without a failure";
    } catch (const CFileError& e) {
        // Only a CFileError is caught; an exception of an unrelated type ends the test as a
        // failure.
        EXPECT_EQ(e.GetErrorMessage().str(), path + " " + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, BadPalette, testing::ValuesIn(kBadCases), testflic::CaseName());

TEST_F(PaletteFileTest, AFlicFileFailsWithTheLoadersMessage)
{
    Bytes cut = RampFlic(256);
    // The first palette alone takes 768 bytes, so a file of 300 ends inside it.
    cut.resize(300);
    const std::string path = Write("cut.flc", cut);
    try {
        ReadPaletteFile(path);
        ADD_FAILURE() << "read a cut file";
    } catch (const CException& e) {
        // Only a part of the text is looked for, as the wording is the FLIC loader's and not the
        // palette reader's.
        EXPECT_NE(e.GetErrorMessage().str().find("past its end"), std::string::npos) << e.GetErrorMessage().str();
    }
}

TEST_F(PaletteFileTest, AMissingFileIsNamed)
{
    // Never written: SetUp leaves the directory empty. A file that can't be found raises
    // CFileException, not the CFileError of a file with bad contents.
    const std::string path = (m_dir / "none.act").string();
    try {
        ReadPaletteFile(path);
        ADD_FAILURE() << "read a missing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetErrorMessage().str(), path + " was not found.");
    }
}

}  // namespace
