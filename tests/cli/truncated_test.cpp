// An ordinary file that ends inside its last frame: every command shows the frames it holds and
// says once where the file ends; the outputs read back with libpng and giflib.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/cli/run_command.h"
#include "tests/formats/animation_readers.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace {

namespace fs = std::filesystem;
using testflic::Bytes;
using testflic::Chunk;
using testflic::Frame;

constexpr int kW = 4, kH = 2;

Bytes Picture(const Bytes& pixels)
{
    return Chunk(15, testflic::ByteRunLiteral(kW, kH, pixels));
}

// Three frames of 4 x 2: indices 1..8, all 9, all 3; the file ends 3 bytes before its end, inside
// the second row of frame 3, which keeps its first row and frame 2's second.
std::string TruncatedFile(const std::string& name)
{
    // Only the first frame carries colours, starting at index 1, so frames 2 and 3 depend on the
    // palette it leaves behind.
    Bytes file = testflic::File({.width = kW, .height = kH, .rows = 0, .lastColumn = 0, .frames = 3},
                                {Frame({Chunk(4, testflic::Color256(1, {0x100000, 0x200000, 0x300000, 0x400000, 0x500000,
                                                                         0x600000, 0x700000, 0x800000, 0x900000})),
                                        Picture({1, 2, 3, 4, 5, 6, 7, 8})}),
                                 Frame({Picture(Bytes(8, 9))}), Frame({Picture(Bytes(8, 3))})});
    // The cut comes after the whole file is built, so its header still promises three frames.
    file.resize(file.size() - 3);
    return testflic::WriteTempFile(name, file);
}

std::vector<BYTE> ReadBytes(const fs::path& path)
{
    // Stream buffer iterators skip no whitespace, so the GIF's bytes arrive unchanged; a file that
    // cannot be opened gives an empty vector.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The red of index i is i x 0x10.
DWORD Shown(BYTE index)
{
    // Index 9 gives 0x90. The GIF checks compare this value as it is, while the PNG check shifts
    // it into the top byte.
    return DWORD{index} * 0x10;
}

class Truncated : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The output folder's name is fixed, so it is emptied before each test; otherwise an
        // output from an earlier run could satisfy a check.
        m_input = TruncatedFile("truncated.fli");
        m_dir = fs::path(m_input).parent_path() / "truncated-out";
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    // The path must be spelled as it was on the command line. The cut frame counts among the 3
    // written.
    std::string Note(const std::string& file) const
    {
        return "kovalin-sheet: " + file + ": ends in frame 3 of 3; 3 frames written\n";
    }

    std::string m_input;
    fs::path m_dir;
};

TEST_F(Truncated, InfoSaysWhereTheFileEnds)
{
    const auto r = testflic::RunCommand({KOVALIN_SHEET, "info", m_input});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The cut picture chunk is counted too, hence BYTE_RUN=3. Here the truncation is part of the
    // report on standard output, so standard error stays empty.
    EXPECT_EQ(r.out, "kind: ordinary FLC\nwidth: 4\nheight: 2\nframes: 3\nspeed: 40 ms\nring frame: no\n"
                     "chunks: COLOR_256=1 BYTE_RUN=3\ntruncated: ends in frame 3 of 3\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(Truncated, ExportWritesTheFramesItHolds)
{
    const std::string out = (m_dir / "sheet.png").string();
    const auto r = testflic::RunCommand({KOVALIN_SHEET, "export", m_input, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, Note(m_input));
    const testpng::PngFile png = testpng::ReadPngFile(out);
    ASSERT_EQ(png.error, "");
    // The size must be asserted before the loop, which indexes the 2 x 12 table by the PNG's own
    // width and height.
    ASSERT_EQ(png.width, 3u * kW);
    ASSERT_EQ(png.height, unsigned{kH});
    // The frames stand side by side, four columns each. In the second row the last four are 9,
    // because frame 3's data ends there and frame 2's pixels remain.
    const BYTE expected[kH][3 * kW] = {{1, 2, 3, 4, 9, 9, 9, 9, 3, 3, 3, 3}, {5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9}};
    // At 0, 0 the index is 1, so the expected pixel is 0x10 << 24 | 0xFF = 0x100000FF: red 0x10,
    // no green or blue, opaque.
    for (unsigned y = 0; y < png.height; ++y)
        for (unsigned x = 0; x < png.width; ++x)
            EXPECT_EQ(png.RgbaAt(x, y), (Shown(expected[y][x]) << 24) | 0xFF) << x << ", " << y;
}

TEST_F(Truncated, AnimWritesTheFramesItHolds)
{
    const std::string out = (m_dir / "anim.gif").string();
    const auto r = testflic::RunCommand({KOVALIN_SHEET, "anim", m_input, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, Note(m_input));
    const testanim::Shown shown = testanim::ShowGif(ReadBytes(out));
    ASSERT_EQ(shown.error, "");
    ASSERT_EQ(shown.frames.size(), 3u);
    // The last frame shows the same mixture as in the sheet: a first row of 3 and a second row of
    // 9.
    EXPECT_EQ(shown.frames[2], (testanim::Picture{Shown(3), Shown(3), Shown(3), Shown(3), Shown(9), Shown(9), Shown(9),
                                                  Shown(9)}));
}

TEST_F(Truncated, BatchesCountItWrittenWithTheNote)
{
    // The copy's stem names the outputs, giving walk.png and walk.gif, each in a folder named
    // after its command.
    const fs::path input = m_dir / "in" / "walk.fli";
    fs::create_directories(input.parent_path());
    fs::copy_file(m_input, input);
    for (const char* command : {"export", "anim"}) {
        const auto r =
            testflic::RunCommand({KOVALIN_SHEET, command, "--out-dir", (m_dir / command).string(), input.string()});
        EXPECT_EQ(r.exitCode, 0) << command << ": " << r.err;
        EXPECT_NE(r.err.find(Note(input.string())), std::string::npos) << command << ": " << r.err;
        // A truncated input counts as written, not failed. Both streams are searched, so the check
        // does not depend on which one carries the summary.
        EXPECT_NE((r.out + r.err).find("1 written, 0 failed"), std::string::npos) << command << ": " << r.out << r.err;
    }
    EXPECT_TRUE(fs::exists(m_dir / "export" / "walk.png"));
    EXPECT_TRUE(fs::exists(m_dir / "anim" / "walk.gif"));
}

}  // namespace
