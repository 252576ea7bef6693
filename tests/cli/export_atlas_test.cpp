// kovalin-sheet export's atlas options (--trim, --sheet-type packed, --padding, --extrude), run as
// built: the PNG read back with libpng, the JSON with nlohmann-json, the Godot resource's regions
// with a regular expression, each against the frames as the loader decodes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "flic/flic_file.h"
#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

using nlohmann::json;

// A file that cannot be opened gives an empty string; json::parse then throws on it, and the count
// of Godot regions comes out as 0.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 2 rows x 3 columns of 9 x 7 frames whose opaque pixels touch different edges: frame 0 a few
// pixels inside (and one of entry 7, the key's colour, transparent too), frame 1 none, frame 2
// all, frame 3 the bottom right pixel, frame 4 the top line, frame 5 the left column.
testflic::Bytes EdgesFile()
{
    using namespace testflic;
    // These become entries 1 to 7, since the first colour chunk starts at entry 1. The last of
    // them repeats the colour of entry 255, so two different indices show the key's colour.
    const std::vector<unsigned long> entries{0x112233, 0x445566, 0x778899, 0xAA0000, 0x00BB00, 0x0000CC, 0xFF00FF};
    // 63 is 9 x 7; every picture starts out as the key alone.
    std::vector<Bytes> pictures(6, Bytes(63, 255));
    // Offsets are y * 9 + x, so the opaque pixels are (1, 1), (7, 1) and (4, 5), and the box is 7
    // x 5 at (1, 1). The entry 7 pixel at (4, 3) lies inside it and must come out transparent.
    pictures[0][1 * 9 + 1] = 1, pictures[0][1 * 9 + 7] = 2, pictures[0][5 * 9 + 4] = 3, pictures[0][3 * 9 + 4] = 7;
    // 1 + i % 6 stays within 1 to 6, clear of entries 7 and 255, so the whole frame is opaque and
    // --trim must leave it as it is.
    for (int i = 0; i < 63; ++i)
        pictures[2][i] = static_cast<BYTE>(1 + i % 6);
    // 62 is 6 * 9 + 8, which makes the box 1 x 1 at (8, 6), the farthest offset a box can have in
    // this frame.
    pictures[3][62] = 4;
    for (int x = 0; x < 9; ++x)
        pictures[4][x] = static_cast<BYTE>(1 + x % 6);
    for (int y = 0; y < 7; ++y)
        pictures[5][y * 9] = static_cast<BYTE>(1 + y % 6);
    std::vector<Bytes> frames;
    for (int k = 0; k < 6; ++k) {
        std::vector<Bytes> chunks;
        // Only the first frame carries colours; Frames::Entry relies on this when it looks up
        // every frame in frame 0's palette.
        if (k == 0) {
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(1, entries)));
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(255, {0xFF00FF})));
        }
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(9, 7, pictures[static_cast<std::size_t>(k)])));
        frames.push_back(Frame(chunks));
    }
    // lastColumn is an index, so 2 means three columns.
    return File({.width = 9, .height = 7, .rows = 2, .lastColumn = 2}, frames);
}

struct Rect {
    long x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
    long Right() const { return x + w; }
    long Bottom() const { return y + h; }
    // Adds n pixels on each of the four sides: {5, 5, 9, 7} grown by 2 is {3, 3, 13, 11}.
    Rect Grown(long n) const { return {x - n, y - n, w + 2 * n, h + 2 * n}; }
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

// Serves rectangles and bare sizes alike: sourceSize has no x and y, which then read as 0, while w
// and h have to be there.
Rect RectOf(const json& j)
{
    return {j.value("x", 0L), j.value("y", 0L), j["w"].get<long>(), j["h"].get<long>()};
}

// The frames as the loader decodes them: what each pixel shows and whether it is transparent.
struct Frames {
    explicit Frames(const std::string& path) { flic.Load(CString(path)); }

    long Width() const { return flic.GetWidth(); }
    long Height() const { return flic.GetHeight(); }
    // Decided by colour and not by index, so a pixel of entry 7 counts as transparent just as one
    // of entry 255 does.
    bool IsTransparent(long k, long x, long y) const { return flic.IsKeyColour(Entry(k, x, y)); }
    // As testpng gives it: red << 24 | green << 16 | blue << 8 | alpha, (0, 0, 0, 0) if transparent.
    unsigned long Shown(long k, long x, long y) const
    {
        // The entry holds red in its lowest byte and the result holds it in the highest: 0x112233
        // becomes 0x332211FF.
        const DWORD e = Entry(k, x, y);
        return IsTransparent(k, x, y) ? 0
                                      : (e & 0xFFUL) << 24 | (e >> 8 & 0xFFUL) << 16 | (e >> 16 & 0xFFUL) << 8 | 0xFF;
    }
    // The box of the opaque pixels; the top left pixel when there are none.
    Rect OpaqueBox(long k) const
    {
        // The starting values lie outside the frame on the far side, so the first opaque pixel
        // replaces all four, and right stays -1 if there is none.
        long left = Width(), top = Height(), right = -1, bottom = -1;
        for (long y = 0; y < Height(); ++y)
            for (long x = 0; x < Width(); ++x)
                if (!IsTransparent(k, x, y))
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y),
                    bottom = std::max(bottom, y);
        // right and bottom are inclusive, hence the + 1: columns 1 to 7 make a width of 7.
        return right < 0 ? Rect{0, 0, 1, 1} : Rect{left, top, right - left + 1, bottom - top + 1};
    }

    DWORD Entry(long k, long x, long y) const
    {
        // The mask drops the entry's top byte, leaving the three colour bytes that the key test
        // and Shown work on.
        return flic.GetFramePalette(0)[flic.GetFramePixels(k)[y * Width() + x]] & 0xFFFFFF;
    }

    CFlicFile flic;
};

// One set of options and what the test must expect of it. The fields after options restate the
// command line by hand, so a changed option needs its field changed too; otherwise the sheet is
// measured against the wrong numbers.
struct AtlasCase {
    const char* name;
    std::vector<std::string> options;
    bool bTrim = false;
    bool bPacked = false;
    long nPadding = 0;
    long nExtrude = 0;
    bool bBleed = false;
    long nMaxSize = 8192;
};

// The names end up in the test names, so they must be unique and hold only letters, digits and
// underscores.
const AtlasCase kCases[] = {
    {"Trimmed", {"--trim"}, true},
    {"TrimmedPacked", {"--trim", "--sheet-type", "packed"}, true, true},
    {"Padded", {"--padding", "3"}, false, false, 3},
    {"Extruded", {"--extrude", "2"}, false, false, 0, 2},
    {"PaddedAndExtruded", {"--padding", "2", "--extrude", "1"}, false, false, 2, 1},
    {"PackedUntrimmed", {"--sheet-type", "packed", "--padding", "1"}, false, true, 1},
    {"TrimmedPackedPaddedExtruded", {"--trim", "--sheet-type", "packed", "--padding", "1", "--extrude", "2"}, true, true, 1, 2},
    {"RgbaTrimmedExtruded", {"--rgba", "--trim", "--padding", "1", "--extrude", "1"}, true, false, 1, 1},
    {"BledTrimmedPaddedExtruded", {"--bleed", "--trim", "--padding", "2", "--extrude", "1"}, true, false, 2, 1, true},
    {"BledPacked", {"--bleed", "--trim", "--sheet-type", "packed", "--extrude", "1"}, true, true, 0, 1, true},
    {"PackedWithinMaxSize", {"--trim", "--sheet-type", "packed", "--padding", "2", "--max-size", "500"}, true, true, 2,
     0, false, 500},
    {"PaddedWrapped", {"--padding", "4", "--extrude", "1", "--columns", "4", "--max-size", "2000"}, false, false, 4, 1,
     false, 2000},
};

struct FileCase {
    const char* name;
    bool bSample;
};

class ExportAtlas : public ::testing::TestWithParam<std::tuple<FileCase, AtlasCase>> {
protected:
    void SetUp() override
    {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name contains a slash, as in
        // FramesStandWhereTheDataSays/Edges_Trimmed; left in, it would make nested folders.
        std::replace(name.begin(), name.end(), '/', '-');
        m_dir = fs::temp_directory_path() / ("kovalin-atlas-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Takes the arguments by value, so putting the program in front leaves the caller's vector,
    // and the positions in it, unchanged.
    static testflic::CommandResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), KOVALIN_SHEET);
        return testflic::RunCommand(args);
    }

    fs::path m_dir;
};

// Every frame's rectangle holds its opaque box (trimmed) or all of it, pixel for pixel; around it
// the extrusion repeats its edge pixels; the extruded rectangles overlap nowhere and keep the
// padding between them and from the border; every other pixel is (0, 0, 0, 0). The Godot regions
// and the text chunk say the same.
TEST_P(ExportAtlas, FramesStandWhereTheDataSays)
{
    const auto& [file, c] = GetParam();
    fs::path input = KOVALIN_SAMPLE;
    if (!file.bSample) {
        input = m_dir / "edges.flc";
        const testflic::Bytes bytes = EdgesFile();
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the loader and the command open it.
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const Frames frames(input.string());
    const fs::path png = m_dir / "sheet.png";
    // --data stands at index 3, ahead of the case's options; the Godot run below replaces it by
    // that position.
    std::vector<std::string> args{"export", input, png, "--data"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testflic::CommandResult r = Run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const testpng::PngFile sheet = testpng::ReadPngFile(png.string());
    ASSERT_EQ(sheet.error, "");
    const json doc = json::parse(ReadAll(m_dir / "sheet.json"));
    EXPECT_EQ(doc["meta"]["size"], json({{"w", sheet.width}, {"h", sheet.height}}));
    EXPECT_LE(sheet.width, static_cast<unsigned>(c.nMaxSize));
    EXPECT_LE(sheet.height, static_cast<unsigned>(c.nMaxSize));
    const long W = static_cast<long>(sheet.width), H = static_cast<long>(sheet.height);

    const long nFrames = static_cast<long>(frames.flic.GetFrameCount());
    ASSERT_EQ(doc["frames"].size(), static_cast<std::size_t>(nFrames));
    const long e = c.nExtrude, p = c.nPadding;
    std::vector<Rect> rects;
    // One mark per sheet pixel, set for frames and their extrusion; whatever is still 0 after the
    // loop is padding or gap.
    std::vector<signed char> covered(static_cast<std::size_t>(W * H), 0);
    int nTrimmed = 0;
    for (long k = 0; k < nFrames; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const json& item = doc["frames"][static_cast<std::size_t>(k)];
        const Rect full{0, 0, frames.Width(), frames.Height()};
        const Rect box = c.bTrim ? frames.OpaqueBox(k) : full;
        const Rect at = RectOf(item["frame"]);
        EXPECT_EQ(RectOf(item["spriteSourceSize"]), box);
        EXPECT_EQ(RectOf(item["sourceSize"]), (Rect{0, 0, full.w, full.h}));
        // With --trim, a frame whose box is the full frame, such as frame 2 of the edges file,
        // must still say false.
        EXPECT_EQ(item["trimmed"], box != full);
        nTrimmed += box != full ? 1 : 0;
        // The pixel loop maps sheet positions into the box, so a wrong size has to stop the test
        // before it reads outside the frame.
        ASSERT_EQ(at.w, box.w);
        ASSERT_EQ(at.h, box.h);
        const Rect grown = at.Grown(e);
        // The border keeps the padding outside the extrusion: with padding 1 and extrude 2 a frame
        // starts at x = 3 or later. These four checks also keep the indices into covered and the
        // sheet in range.
        ASSERT_GE(grown.x, p) << at;
        ASSERT_GE(grown.y, p) << at;
        ASSERT_LE(grown.Right() + p, W) << at;
        ASSERT_LE(grown.Bottom() + p, H) << at;
        for (const Rect& other : rects) {
            const Rect o = other.Grown(e);
            // Being apart along one axis is enough. With padding 1 and extrude 2, a frame 9 wide
            // at x = 3 grows to end at 14, so a neighbour to its right grows from 15 at the
            // earliest and itself starts at 17. Checking against the earlier frames covers each
            // pair once.
            ASSERT_TRUE(grown.Right() + p <= o.x || o.Right() + p <= grown.x || grown.Bottom() + p <= o.y ||
                        o.Bottom() + p <= grown.y)
                << at << " comes nearer than the padding to " << other;
        }
        rects.push_back(at);
        for (long y = grown.y; y < grown.Bottom(); ++y)
            for (long x = grown.x; x < grown.Right(); ++x) {
                covered[static_cast<std::size_t>(y * W + x)] = 1;
                // The extrusion shows the nearest pixel of the frame's rectangle.
                const long u = std::clamp(x, at.x, at.Right() - 1), v = std::clamp(y, at.y, at.Bottom() - 1);
                const unsigned long is = sheet.RgbaAt(static_cast<unsigned>(x), static_cast<unsigned>(y));
                // Extruded pixels are compared with the sheet and not with the loader, because a
                // bled transparent edge pixel may carry a colour the loader does not give. The
                // edge pixel itself is checked when the loop reaches it.
                if (u != x || v != y) {
                    ASSERT_EQ(is, sheet.RgbaAt(static_cast<unsigned>(u), static_cast<unsigned>(v)))
                        << "extrusion at " << x << ", " << y;
                    continue;
                }
                // Goes from the sheet back to the source frame: for a 1 x 1 box at (8, 6), the
                // pixel at the rectangle's corner is source pixel (8, 6).
                const long fx = box.x + x - at.x, fy = box.y + y - at.y;
                // Bleeding may give a transparent pixel any colour but must keep its alpha 0;
                // opaque pixels still have to match exactly.
                if (c.bBleed && frames.IsTransparent(k, fx, fy)) {
                    ASSERT_EQ(is & 0xFF, 0u) << "bled at " << x << ", " << y;
                } else {
                    ASSERT_EQ(is, frames.Shown(k, fx, fy)) << "at " << x << ", " << y;
                }
            }
    }
    for (long y = 0; y < H; ++y)
        for (long x = 0; x < W; ++x) {
            if (covered[static_cast<std::size_t>(y * W + x)] == 0) {
                ASSERT_EQ(sheet.RgbaAt(static_cast<unsigned>(x), static_cast<unsigned>(y)), 0u)
                    << "padding or gap at " << x << ", " << y;
            }
        }
    // Keeps the trimmed cases from passing on frames that all fill their cells; the edges file has
    // five that do not.
    if (c.bTrim) {
        EXPECT_GT(nTrimmed, 0) << "nothing was trimmed";
    }
    if (c.bPacked && file.bSample) {
        // The sample's 88 boxes of much the same size leave the packer little to waste.
        long nUsed = 0;
        // Each frame is charged its extrusion on both sides and one padding per axis, the space it
        // takes up when frames stand side by side.
        for (const Rect& rect : rects)
            nUsed += (rect.w + 2 * e + p) * (rect.h + 2 * e + p);
        EXPECT_GE(nUsed * 100, W * H * 85) << "the packed sheet is " << W << " x " << H;
        // The longer side may be at most one and a half times the shorter: 600 x 400 passes, 601 x
        // 400 does not.
        EXPECT_LE(std::max(W, H) * 2, std::min(W, H) * 3) << "the packed sheet is " << W << " x " << H;
    }

    // The text chunk records what pack must know of the layout.
    ASSERT_EQ(sheet.texts.size(), 1u);
    const json record = json::parse(sheet.texts[0].second);
    EXPECT_EQ(record.value("padding", 0L), p);
    EXPECT_EQ(record.value("extrude", 0L), e);
    EXPECT_EQ(record.value("trimmed", false), c.bTrim);
    EXPECT_EQ(record.value("packed", false), c.bPacked);

    // Godot's regions are the same rectangles; a trimmed frame's margin puts its box back in place.
    const fs::path tres = m_dir / "sheet.tres";
    // The first run has already written sheet.png, so the second must overwrite it. The layout
    // options stay, which is why the JSON parsed earlier still describes this sheet.
    args[3] = "--force";
    args.insert(args.end(), {"--format", "godot"});
    const testflic::CommandResult godot = Run(args);
    ASSERT_EQ(godot.exitCode, 0) << godot.err;
    const std::string text = ReadAll(tres);
    // Groups 2 to 5 are the region and 7 to 10 the margin; group 6 is the whole optional margin
    // line and tells whether there is one.
    const std::regex sub(
        R"re(\[sub_resource type="AtlasTexture" id="(\d+)"\]\natlas = ExtResource\("1"\)\nregion = Rect2\((\d+), (\d+), (\d+), (\d+)\)\n(margin = Rect2\((\d+), (\d+), (\d+), (\d+)\)\n)?)re");
    long n = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sub); it != std::sregex_iterator(); ++it, ++n) {
        const std::smatch& m = *it;
        // The resource numbers its textures from 1, the JSON array from 0.
        const long k = std::stol(m[1]) - 1;
        ASSERT_EQ(k, n);
        const json& item = doc["frames"][static_cast<std::size_t>(k)];
        EXPECT_EQ((Rect{std::stol(m[2]), std::stol(m[3]), std::stol(m[4]), std::stol(m[5])}), RectOf(item["frame"]))
            << "region of frame " << k;
        const Rect source = RectOf(item["spriteSourceSize"]);
        const Rect margin = m[6].matched ? Rect{std::stol(m[7]), std::stol(m[8]), std::stol(m[9]), std::stol(m[10])} : Rect{};
        // A margin holds the box's offset and then the total cut from each axis, not a box size:
        // the edges file's frame 0, 7 x 5 at (1, 1) in 9 x 7, gives (1, 1, 2, 2).
        const Rect cut{source.x, source.y, frames.Width() - source.w, frames.Height() - source.h};
        EXPECT_EQ(margin, item["trimmed"] ? cut : Rect{}) << "margin of frame " << k;
    }
    // Also fails if the expression matches nothing, when the loop above would have checked
    // nothing.
    EXPECT_EQ(n, nFrames);
}

const FileCase kFiles[] = {{"Edges", false}, {"Sample", true}};

// Every file runs with every case, 2 x 12 tests, named like Edges_Trimmed.
INSTANTIATE_TEST_SUITE_P(Options, ExportAtlas, ::testing::Combine(::testing::ValuesIn(kFiles), ::testing::ValuesIn(kCases)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

// A set whose packing fits in no sheet of --max-size either way is refused as the layout is,
// and nothing is written.
TEST(ExportAtlasRefusal, PackedSetTooLargeForMaxSize)
{
    // Only three 64-pixel frames fit along 200 pixels, nine in a sheet, far fewer than the
    // sample's 88.
    const fs::path dir = fs::temp_directory_path() / ("kovalin-atlas-refusal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const testflic::CommandResult r =
        testflic::RunCommand({KOVALIN_SHEET, "export", KOVALIN_SAMPLE, (dir / "s.png").string(), "--sheet-type",
                              "packed", "--max-size", "200"});
    EXPECT_EQ(r.exitCode, 1);
    // Only the start of the message and its end are compared, so the size the packer arrived at
    // may change without breaking the test.
    EXPECT_EQ(r.err.rfind("kovalin-sheet: " + std::string(KOVALIN_SAMPLE) + " makes a sheet of ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("88 frames of up to 64 x 64 packed), more than --max-size 200 allows either way."),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

}  // namespace
