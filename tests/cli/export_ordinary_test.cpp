// kovalin-sheet export on ordinary FLIC animations, run as built: frames in one row (or rows of
// --columns), each in its own palette, opaque, the empty cells of the last row transparent;
// every output read back with libpng and compared with the frames the loader decodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>
#include <png.h>
#include <unistd.h>

#include "flic/flic_file.h"
#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

using namespace testflic;

// Three 2 x 1 frames of an ordinary FLC at 57 ms: frame 1 changes entry 1's colour, frame 2
// keeps frame 1's palette (a frame starts as a copy of the one before).
Bytes ThreePaletteFile()
{
    const Bytes palette0 = Chunk(FLI_COLOR_256, Color256(0, {0x000000, 0x112233, 0x445566}));
    const Bytes palette1 = Chunk(FLI_COLOR_256, Color256(1, {0xA0B0C0}));
    return File({.width = 2, .height = 1, .rows = 0, .lastColumn = 0, .frames = 3, .speed = 57},
                {Frame({palette0, Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {1, 2}))}),
                 Frame({palette1, Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {2, 1}))}),
                 Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {1, 0}))})});
}

// Three frames in one palette, using indices 0 to 2 only.
Bytes OnePaletteFile()
{
    const Bytes palette = Chunk(FLI_COLOR_256, Color256(0, {0x010203, 0x112233, 0x445566}));
    return File({.width = 2, .height = 1, .rows = 0, .lastColumn = 0, .frames = 3, .speed = 57},
                {Frame({palette, Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {1, 2}))}),
                 Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {2, 0}))}),
                 Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {0, 1}))})});
}

// Three 16 x 16 frames in one palette that use every index: no index is left for empty cells.
Bytes EveryIndexFile()
{
    Bytes pixels(256);
    for (int i = 0; i < 256; ++i)
        pixels[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
    std::vector<unsigned long> entries(256);
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = 0x010101UL * i;
    const Bytes run = Chunk(FLI_BYTE_RUN, ByteRunLiteral(16, 16, pixels));
    return File({.width = 16, .height = 16, .rows = 0, .lastColumn = 0, .frames = 3},
                {Frame({Chunk(FLI_COLOR_256, Color256(0, entries)), run}), Frame({run}), Frame({run})});
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The PNG is the loaded animation's frames, frame k at column k mod C and row k / C, each pixel in
// its own frame's palette and opaque; cells past the last frame transparent.
void ExpectFramesInTheirPalettes(const testpng::PngFile& png, const CFlicFile& flic, unsigned columns,
                                 const std::string& what)
{
    const unsigned w = static_cast<unsigned>(flic.GetWidth());
    const unsigned h = static_cast<unsigned>(flic.GetHeight());
    const auto frames = static_cast<unsigned>(flic.GetFrameCount());
    ASSERT_EQ(png.width, w * columns) << what;
    ASSERT_EQ(png.height, h * ((frames + columns - 1) / columns)) << what;
    for (unsigned y = 0; y < png.height; ++y)
        for (unsigned x = 0; x < png.width; ++x) {
            const unsigned k = y / h * columns + x / w;
            unsigned long expected = 0;  // transparent black
            if (k < frames) {
                const DWORD entry = flic.GetFramePalette(k)[flic.GetFramePixels(k)[y % h * w + x % w]];
                expected = (entry & 0xFF) << 24 | ((entry >> 8) & 0xFF) << 16 | ((entry >> 16) & 0xFF) << 8 | 0xFF;
            }
            ASSERT_EQ(png.RgbaAt(x, y), expected) << what << " at " << x << ", " << y;
        }
}

class ExportOrdinary : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("kovalin-ordinary-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Input(const std::string& name, const Bytes& bytes) const
    {
        const fs::path path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Exports and reads the PNG back; the loaded animation goes to flic.
    testpng::PngFile Export(const std::string& input, std::vector<std::string> options, CFlicFile& flic) const
    {
        const std::string out = (m_dir / "out.png").string();
        std::vector<std::string> argv{KOVALIN_SHEET, "export", input, out, "--force"};
        argv.insert(argv.end(), options.begin(), options.end());
        const CommandResult r = RunCommand(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        flic.Load(CString(input));
        return testpng::ReadPngFile(out);
    }

    fs::path m_dir;
};

struct OrdinaryCase {
    const char* name;
    Bytes (*makeFile)();
    std::vector<std::string> options;
    unsigned columns;
    int colorType;
};

// Which kind of PNG each animation makes: a palette image only when one palette holds it exactly.
TEST_F(ExportOrdinary, FramesInTheirOwnPalettesOpaqueAndEmptyCellsTransparent)
{
    const OrdinaryCase cases[] = {
        {"manyPalettes", ThreePaletteFile, {}, 3, PNG_COLOR_TYPE_RGBA},
        {"manyPalettesWrapped", ThreePaletteFile, {"--columns", "2"}, 2, PNG_COLOR_TYPE_RGBA},
        {"onePalette", OnePaletteFile, {}, 3, PNG_COLOR_TYPE_PALETTE},
        {"onePaletteWrapped", OnePaletteFile, {"--columns=2"}, 2, PNG_COLOR_TYPE_PALETTE},
        {"onePaletteWiderThanItsFrames", OnePaletteFile, {"--columns", "5"}, 5, PNG_COLOR_TYPE_PALETTE},
        {"onePaletteRgba", OnePaletteFile, {"--columns", "2", "--rgba"}, 2, PNG_COLOR_TYPE_RGBA},
        {"everyIndex", EveryIndexFile, {}, 3, PNG_COLOR_TYPE_PALETTE},
        {"everyIndexWrapped", EveryIndexFile, {"--columns", "2"}, 2, PNG_COLOR_TYPE_RGBA},
    };
    for (const OrdinaryCase& c : cases) {
        CFlicFile flic;
        const testpng::PngFile png = Export(Input(std::string(c.name) + ".flc", c.makeFile()), c.options, flic);
        ASSERT_TRUE(flic.IsOrdinary());
        ASSERT_EQ(png.error, "") << c.name;
        EXPECT_EQ(png.colorType, c.colorType) << c.name;
        ExpectFramesInTheirPalettes(png, flic, c.columns, c.name);
        // A palette image of an opaque sheet has no transparency chunk; with empty cells, one
        // entry that no frame uses is transparent.
        if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
            const bool bEmptyCells = c.columns * ((3 + c.columns - 1) / c.columns) > 3;
            EXPECT_EQ(std::count(png.transparency.begin(), png.transparency.end(), 0), bEmptyCells ? 1 : 0) << c.name;
        }
    }
}

// Without alpha, empty cells are black.
TEST_F(ExportOrdinary, NoAlphaIsOpaqueEverywhere)
{
    for (const std::vector<std::string>& kind : {std::vector<std::string>{}, {"--rgba"}}) {
        std::vector<std::string> options{"--columns", "2", "--no-alpha"};
        options.insert(options.end(), kind.begin(), kind.end());
        CFlicFile flic;
        const testpng::PngFile png = Export(Input("one.flc", OnePaletteFile()), options, flic);
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.colorType, kind.empty() ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB);
        EXPECT_TRUE(png.transparency.empty());
        EXPECT_EQ(png.RgbaAt(2, 1), 0x000000FFUL) << "the empty cell";
        EXPECT_EQ(png.RgbaAt(0, 1), 0x010203FFUL) << "frame 2's first pixel";
    }
}

TEST_F(ExportOrdinary, DataHasTheFilesSpeedAndOneTagNamedAfterIt)
{
    const std::string input = Input("intro.flc", ThreePaletteFile());
    const CommandResult r = RunCommand({KOVALIN_SHEET, "export", input, (m_dir / "intro.png").string(), "--data",
                                        "--columns", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(ReadAll(m_dir / "intro.json"));
    ASSERT_EQ(doc["frames"].size(), 3u);
    EXPECT_EQ(doc["frames"][2]["filename"], "intro 2");
    EXPECT_EQ(doc["frames"][2]["frame"], nlohmann::json({{"x", 0}, {"y", 1}, {"w", 2}, {"h", 1}}));
    for (const auto& item : doc["frames"])
        EXPECT_EQ(item["duration"], 57);
    EXPECT_EQ(doc["meta"]["format"], "RGBA8888");
    EXPECT_EQ(doc["meta"]["size"], nlohmann::json({{"w", 4}, {"h", 2}}));
    EXPECT_EQ(doc["meta"]["frameTags"],
              nlohmann::json::parse(R"([{"name": "intro", "from": 0, "to": 2, "direction": "forward"}])"));
    EXPECT_EQ(doc["animations"], nlohmann::json::parse(R"({"intro": ["intro 0", "intro 1", "intro 2"]})"));
}

// Rows wrap within --max-size (8192 by default), --columns included; a sheet that cannot fit is
// refused with its size, and a cell wider than the limit cannot fit at all.
TEST_F(ExportOrdinary, SheetsStayWithinTheMaxSize)
{
    std::vector<Bytes> frames(101, Frame({Chunk(13, {})}));  // BLACK
    const std::string input = Input("wide.flc", File({.width = 1000, .height = 1, .rows = 0, .lastColumn = 0,
                                                      .frames = 101}, frames));
    const std::string out = (m_dir / "wide.png").string();
    const struct {
        const char* name;
        std::vector<std::string> options;
        unsigned width, height;  // 0: refused
        const char* refusal;
    } cases[] = {
        {"default", {}, 8000, 13, ""},
        {"maxSize", {"--max-size", "3500"}, 3000, 34, ""},
        {"columns", {"--columns", "10"}, 0, 0, "makes a sheet of 10000 x 11 pixels (11 rows of 10 cells of "
                                                          "1000 x 1), more than --max-size 8192 allows either way with "
                                                          "--columns 10."},
        {"columnsWithin", {"--columns", "10", "--max-size", "10000"}, 10000, 11, ""},
        {"cellTooWide", {"--max-size", "999"}, 0, 0, "makes a sheet of 1000 x 101 pixels (101 rows of 1 cells of "
                                                     "1000 x 1), more than --max-size 999 allows either way."},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{KOVALIN_SHEET, "export", input, out, "--force"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const CommandResult r = RunCommand(argv);
        if (*c.refusal != 0) {
            EXPECT_EQ(r.exitCode, 1) << c.name;
            EXPECT_EQ(r.err, "kovalin-sheet: " + input + " " + c.refusal + "\n") << c.name;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        const testpng::PngFile png = testpng::ReadPngFile(out);
        EXPECT_EQ(png.width, c.width) << c.name;
        EXPECT_EQ(png.height, c.height) << c.name;
        fs::remove(out);
    }
    EXPECT_FALSE(fs::exists(out));
}

struct CorpusCase {
    const char* name;
};

class ExportCorpus : public ExportOrdinary, public ::testing::WithParamInterface<CorpusCase> {};

// Real files of other encoders: every frame of the sheet is the frame the loader decodes.
TEST_P(ExportCorpus, SheetHoldsEveryFrame)
{
    const std::string input = std::string(KOVALIN_TEST_DATA) + "/corpus/real/" + GetParam().name;
    for (const unsigned columns : {0u, 5u}) {
        std::vector<std::string> options;
        if (columns > 0)
            options = {"--columns", std::to_string(columns), "--max-size", "16384"};
        CFlicFile flic;
        const testpng::PngFile png = Export(input, options, flic);
        ASSERT_EQ(png.error, "");
        // By default a row holds as many frames as fit in 8192 pixels.
        const auto fit = std::min<unsigned>(static_cast<unsigned>(flic.GetFrameCount()),
                                            8192u / static_cast<unsigned>(flic.GetWidth()));
        ExpectFramesInTheirPalettes(png, flic, columns > 0 ? columns : fit, GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(Real, ExportCorpus,
                         ::testing::Values(CorpusCase{"2422.flc"}, CorpusCase{"ANN2.FLI"}, CorpusCase{"SUN.CEL"},
                                           CorpusCase{"a.fli"}, CorpusCase{"hopper.fli"}, CorpusCase{"LOGO.CEL"}),
                         [](const auto& param) {
                             std::string name = param.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

}  // namespace
