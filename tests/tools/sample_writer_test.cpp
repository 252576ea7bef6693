/*
 * Tests the sample writer at three levels: the picture it draws, the FLC bytes it encodes and the
 * command-line program around it. The sprite tests look at rendered frames directly; the file
 * tests encode a set of options in memory and compare the reference decoder's output with those
 * same renderings. The program tests run the built executable in a temporary folder and compare
 * its files with the in-memory bytes. The default options tie the levels together, since the
 * committed sample and a run without options must both equal them byte for byte.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/reference_decoder.h"
#include "tools/sample_writer/sample.h"

namespace {

using namespace sample;
using reference::DeltaStart;

Bytes Write(const SampleOptions& options)
{
    CMemorySink out;
    WriteSample(options, out);
    return out.m_bytes;
}

// A file that cannot be opened comes back empty, so a caller that needs to tell the two apart must
// check for that.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- The committed sample ----------------------------------------------------------------------

TEST(BundledSample, IsExactlyWhatTheWriterProducesAndSmall)
{
    const Bytes committed = ReadFile(KOVALIN_SAMPLE);
    ASSERT_FALSE(committed.empty()) << "cannot read " << KOVALIN_SAMPLE;
    // A plain comparison inside EXPECT_TRUE, so that a failure shows the hint below and not the
    // bytes.
    EXPECT_TRUE(committed == Write(SampleOptions{}))
        << "samples/walker.flc is stale: make it again with kovalin-sample --force";
    EXPECT_LT(committed.size(), 100u * 1024);
}

// --- Every frame decodes to the intended pixels ------------------------------------------------

struct FileCase {
    const char* name;
    SampleOptions options;
};

// The values fill SampleOptions by position. Reordering its int members would still compile and
// silently swap, say, rows and columns.
SampleOptions Make(int w, int h, int rows, int columns, CFlicWriter::Encoding e, Pattern p)
{
    return {w, h, rows, columns, e, p};
}

// Each name becomes part of a test name, so names must be unique and made of letters and digits.
// The widths 257, 301 and 600 do not fit in one byte, the odd widths leave a last pixel outside
// the two-byte units of a delta, and the 1 x 1 file has no second frame at all.
const FileCase kFiles[] = {
    {"Default", {}},
    {"SpriteDeltaOddSize", Make(37, 23, 8, 3, CFlicWriter::encodeDelta, Pattern::sprite)},
    {"SpriteByteRun", Make(40, 30, 2, 4, CFlicWriter::encodeByteRun, Pattern::sprite)},
    {"SpriteWideDelta", Make(600, 560, 1, 3, CFlicWriter::encodeDelta, Pattern::sprite)},
    {"NoiseDelta", Make(301, 7, 2, 3, CFlicWriter::encodeDelta, Pattern::noise)},
    {"NoiseByteRun", Make(257, 5, 1, 3, CFlicWriter::encodeByteRun, Pattern::noise)},
    {"NoiseMixed", Make(16, 16, 3, 2, CFlicWriter::encodeSmaller, Pattern::noise)},
    {"SinglePixelSingleFrame", Make(1, 1, 1, 1, CFlicWriter::encodeSmaller, Pattern::sprite)},
    {"SingleColumnDelta", Make(1, 9, 3, 1, CFlicWriter::encodeDelta, Pattern::noise)},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FileCase; without it a failing case is printed as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os)
{
    *os << c.name;
}

class WrittenFile : public testing::TestWithParam<FileCase> {};

TEST_P(WrittenFile, DecodesToTheRenderedFramesWithEitherDeltaStart)
{
    const SampleOptions& o = GetParam().options;
    const Bytes bytes = Write(o);
    // A pixel the delta skips ends up as the previous frame's top-left pixel under fill, but as
    // its own previous value under copy. Skipping is therefore right only where both equal the new
    // pixel. With a top-left of 255, a pixel that stays 3 must still be written: copy would keep
    // the 3, fill would give 255.
    for (DeltaStart start : {DeltaStart::fill, DeltaStart::copy}) {
        SCOPED_TRACE(start == DeltaStart::fill ? "fill" : "copy");
        const reference::File file = reference::Decode(bytes, start);
        ASSERT_EQ(file.width, o.width);
        ASSERT_EQ(file.height, o.height);
        ASSERT_EQ(file.rows, o.rows);
        ASSERT_EQ(file.columns, o.columns);
        for (int row = 0; row < o.rows; ++row) {
            for (int column = 0; column < o.columns; ++column) {
                // Frames are stored row by row: with 3 columns, row 1, column 2 is frame 5.
                const auto k = static_cast<std::size_t>(row * o.columns + column);
                const reference::Frame& f = file.frames[k];
                ASSERT_TRUE(f.pixels == RenderFrame(o, row, column)) << "frame " << k;
                // Later frames carry no palette chunk of their own, so this also checks that the
                // first palette stays in force.
                ASSERT_TRUE(f.palette == SamplePalette()) << "frame " << k;
            }
        }
    }
}

TEST_P(WrittenFile, CodesEachFrameAsTheEncodingAsks)
{
    const SampleOptions& o = GetParam().options;
    const reference::File file = reference::Decode(Write(o), DeltaStart::fill);
    // A palette chunk (4), then a whole picture (15), even when deltas are asked for, because the
    // first frame has no predecessor to differ from.
    const std::vector<unsigned> first{4, 15};
    EXPECT_EQ(file.frames[0].chunkTypes, first);
    int deltas = 0;
    for (std::size_t k = 1; k < file.frames.size(); ++k) {
        const std::vector<unsigned>& types = file.frames[k].chunkTypes;
        ASSERT_EQ(types.size(), 1u) << "frame " << k;
        const bool allowed = o.encoding == CFlicWriter::encodeDelta     ? types[0] == 7
                             : o.encoding == CFlicWriter::encodeByteRun ? types[0] == 15
                                                               : types[0] == 7 || types[0] == 15;
        EXPECT_TRUE(allowed) << "frame " << k << " is of type " << types[0];
        deltas += types[0] == 7;
    }
    // The sprite changes little from frame to frame: mixed coding is almost all deltas.
    if (o.encoding == CFlicWriter::encodeSmaller && o.pattern == Pattern::sprite && file.frames.size() > 1) {
        // The total includes frame 0, which is never a delta: of 8 frames, 6 of the 7 possible
        // ones must be.
        EXPECT_GE(deltas, static_cast<int>(file.frames.size() * 3 / 4));
    }
}

INSTANTIATE_TEST_SUITE_P(SampleWriter, WrittenFile, testing::ValuesIn(kFiles),
                         [](const auto& c) { return std::string(c.param.name); });

// --- What the sprite shows ---------------------------------------------------------------------

std::size_t At(int w, int x, int y)
{
    // The cast comes first so that the whole sum is done in std::size_t; At(64, 3, 2) is 131.
    return static_cast<std::size_t>(y) * w + x;
}

// Row r's heading, y down.
constexpr double kDegrees[8] = {135, 90, 45, 0, -45, -90, -135, 180};

// The heading is the direction from the mean position of the shell pixels to that of the head and
// nose pixels.
TEST(Sprite, EachRowFacesItsCompassDirection)
{
    const SampleOptions o;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < o.columns; ++column) {
            const Bytes p = RenderFrame(o, row, column);
            double hx = 0, hy = 0, bx = 0, by = 0;
            int head = 0, body = 0;
            for (int y = 0; y < o.height; ++y) {
                for (int x = 0; x < o.width; ++x) {
                    const BYTE v = p[At(o.width, x, y)];
                    if (v == kHead || v == kNose) {
                        hx += x, hy += y, ++head;
                    } else if (v == kShell) {
                        bx += x, by += y, ++body;
                    }
                }
            }
            // These minimums also keep the divisions below away from zero.
            ASSERT_GT(head, 20);
            ASSERT_GT(body, 100);
            const double angle =
                std::atan2(hy / head - by / body, hx / head - bx / body) * 180 / std::numbers::pi;
            // Wraps the difference into -180 to 180. For row 7 (180) and a measured -178, -358 +
            // 540 is 182, giving 2 and not -358. Adding 540 keeps the argument of fmod positive.
            const double off = std::fmod(angle - kDegrees[row] + 540.0, 360.0) - 180.0;
            // Rows are 45 degrees apart, so a neighbouring heading cannot pass.
            EXPECT_LT(std::abs(off), 8.0) << "row " << row << " column " << column << " faces "
                                          << angle;
        }
    }
}

TEST(Sprite, IsAFewColoursInsideTheFrameOnTheTransparentKey)
{
    const SampleOptions o;
    EXPECT_EQ(SamplePalette()[kTransparent], 0xFF00FFu);
    const std::set<BYTE> colours{kInk, kShell, kShine, kHead, kNose, kEye, kTransparent};
    for (int row = 0; row < o.rows; ++row) {
        for (int column = 0; column < o.columns; ++column) {
            const Bytes p = RenderFrame(o, row, column);
            std::set<BYTE> used(p.begin(), p.end());
            EXPECT_TRUE(std::includes(colours.begin(), colours.end(), used.begin(), used.end()));
            // As used is a subset of colours, equal sizes mean that every frame shows all of them.
            EXPECT_EQ(used.size(), colours.size()) << "frame " << row << "," << column;
            // Nothing is cut off at the frame's edges.
            auto clear = [&](int x, int y) { return p[At(o.width, x, y)] == kTransparent; };
            for (int x = 0; x < o.width; ++x)
                ASSERT_TRUE(clear(x, 0) && clear(x, o.height - 1)) << row << "," << column;
            for (int y = 0; y < o.height; ++y)
                ASSERT_TRUE(clear(0, y) && clear(o.width - 1, y)) << row << "," << column;
        }
    }
}

TEST(Sprite, EveryStepOfTheCycleMoves)
{
    const SampleOptions o;
    // The last column is compared with column 0, so the step that closes the loop must move too.
    // The default grid needs at least two columns, or a frame would be compared with itself.
    for (int row = 0; row < o.rows; ++row)
        for (int column = 0; column < o.columns; ++column)
            EXPECT_TRUE(RenderFrame(o, row, column) !=
                        RenderFrame(o, row, (column + 1) % o.columns))
                << "row " << row << " column " << column;
}

// --- The program -------------------------------------------------------------------------------

class Program : public testing::Test {
protected:
    // The process id keeps simultaneous runs apart, and clearing the folder first removes anything
    // left under the same id.
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("kovalin-sample-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The arguments pass through the shell, so callers put paths in single quotes. Anything but a
    // normal exit becomes -1, which no test expects.
    static int Run(const std::string& args)
    {
        const std::string command =
            std::string("'") + KOVALIN_SAMPLE_WRITER + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Out(const char* name) const { return (m_dir / name).string(); }

    std::filesystem::path m_dir;
};

TEST_F(Program, WritesTheSampleByDefault)
{
    ASSERT_EQ(Run("'" + Out("a.flc") + "'"), 0);
    EXPECT_TRUE(ReadFile(Out("a.flc")) == Write(SampleOptions{}));
}

TEST_F(Program, WritesWhatTheOptionsAsk)
{
    const std::string out = "'" + Out("b.flc") + "'";
    // Unequal numbers on purpose-built axes: size is width x height while grid is rows x columns,
    // and a swap of either would change the bytes.
    ASSERT_EQ(Run("--size 20x10 --grid 2x3 --encoding byterun --pattern noise " + out), 0);
    const Bytes expected = Write(Make(20, 10, 2, 3, CFlicWriter::encodeByteRun, Pattern::noise));
    EXPECT_TRUE(ReadFile(Out("b.flc")) == expected);
}

TEST_F(Program, KeepsAnExistingFileUnlessForced)
{
    const std::string path = Out("c.flc");
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the program starts.
    std::ofstream(path) << "keep";
    EXPECT_EQ(Run("'" + path + "'"), 1);
    EXPECT_TRUE(ReadFile(path) == (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(Run("--force '" + path + "'"), 0);
    EXPECT_TRUE(ReadFile(path) == Write(SampleOptions{}));
}

TEST_F(Program, RejectsBadUsageWithExitCode2)
{
    const std::string out = "'" + Out("x.flc") + "'";
    const std::string cases[] = {
        "",
        "--size",
        "--size 64 " + out,
        "--size 0x64 " + out,
        "--size 64x-1 " + out,
        "--size 64x64x64 " + out,
        "--size 9000x64 " + out,
        "--grid 300x300 " + out,
        "--grid 8x " + out,
        "--encoding rle " + out,
        "--pattern dots " + out,
        "--speed 10 " + out,
        out + " " + out,
    };
    for (const std::string& args : cases) {
        EXPECT_EQ(Run(args), 2) << args;
        // All cases share one output name, so a file left by any of them would show here.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "x.flc")) << args;
    }
}

TEST_F(Program, ReportsAFileThatCannotBeCreated)
{
    // The folder "missing" is never made. The command line itself is valid, hence 1 and not the 2
    // of bad usage.
    EXPECT_EQ(Run("'" + Out("missing/d.flc") + "'"), 1);
}

}  // namespace
