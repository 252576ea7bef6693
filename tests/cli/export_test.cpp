// kovalin-sheet export, run as built: the PNG it writes is read back with libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>
#include <unistd.h>

#include "flic/flic_file.h"
#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/nearest_opaque.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

// Reads in binary mode so that comparisons see the bytes exactly as they are on disk. A file that
// cannot be opened gives an empty string, which nlohmann::json::parse then rejects with an
// exception.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 2 rows x 2 columns of 2 x 1 frames. The key (entry 255) has different red and blue, and entry
// 3 is the key with red and blue swapped, so a channel mix-up shows.
constexpr unsigned long kKey = 0x102030;      // the triple red 0x10, green 0x20, blue 0x30
constexpr unsigned long kSwapped = 0x302010;  // red 0x30, green 0x20, blue 0x10
// Its three channels all differ, so a swapped pair shows here too.
constexpr unsigned long kOther = 0xC08040;

// Builds the smallest sheet with more than one row and column. Only frame 0 carries a colour
// chunk; the other three rely on the palette it sets.
testflic::Bytes SheetFile()
{
    using namespace testflic;
    Header header;
    header.width = 2;
    header.height = 1;
    header.rows = 2;
    // This is an index, not a count: 1 means columns 0 and 1.
    header.lastColumn = 1;
    // One packet setting entries 3 to 255 (a later packet's skip would copy the entries before it
    // from the previous frame's palette).
    std::vector<unsigned long> entries(253, 0);
    // The vector starts at palette entry 3, so entries[0] is entry 3, entries[1] is entry 4 and
    // entries[252] is entry 3 + 252 = 255.
    entries[0] = kSwapped;
    entries[1] = kOther;
    entries[252] = kKey;
    std::vector<Bytes> frames;
    frames.push_back(Frame({Chunk(FLI_COLOR_256, Color256(3, entries)),
                            Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {255, 3}))}));
    frames.push_back(Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {4, 255}))}));
    frames.push_back(Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {3, 4}))}));
    // The last frame is nothing but the key, so a wholly transparent cell is covered.
    frames.push_back(Frame({Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {255, 255}))}));
    return File(header, frames);
}

// The sheet's rows, as the triples of its pixels: row 0 holds frames 0 and 1, row 1 frames 2 and 3.
const unsigned long kSheet[2][4] = {{kKey, kSwapped, kOther, kKey}, {kSwapped, kOther, kKey, kKey}};

// Gives each test a folder of its own holding one valid input, walk.flc. Tests judge the program
// by its exit code, its output and what Leftovers finds in that folder.
class Export : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test name keep test processes running side by side apart. GoogleTest
        // puts slashes in the names of parameterised tests, so this can be several folders deep;
        // create_directories makes the parents.
        m_dir = fs::temp_directory_path() /
                ("kovalin-export-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // A run that died before TearDown may have left files under the same name, and Leftovers
        // would count them.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_input = m_dir / "walk.flc";
        const testflic::Bytes bytes = SheetFile();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any test starts the program.
        std::ofstream(m_input, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Puts the program's path in front, so tests pass only the subcommand and its arguments.
    testflic::CommandResult Run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{KOVALIN_SHEET};
        argv.insert(argv.end(), args.begin(), args.end());
        return testflic::RunCommand(argv);
    }

    // The names in the folder other than the input.
    std::vector<std::string> Leftovers() const
    {
        // Subfolders are listed by name but not entered. The iteration order is unspecified, so a
        // test expecting several names must sort them first.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path() != m_input)
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
    // The stem matters as well: the data tests expect frame names such as "walk 2" made from it.
    fs::path m_input;
};

struct KindCase {
    const char* name;
    std::vector<std::string> options;
    // One of libpng's PNG_COLOR_TYPE_ values, compared with what is read back.
    int colorType;
    // Whether pixels of the key colour must come back as (0, 0, 0, 0) rather than opaque.
    bool bAlpha;
};

// The same picture in each kind of PNG: the key transparent, with no colour under it, unless
// --no-alpha; a palette image keeps the frames' indices.
TEST_F(Export, WritesEachKindOfPng)
{
    const KindCase cases[] = {
        {"default", {}, PNG_COLOR_TYPE_PALETTE, true},
        {"noAlpha", {"--no-alpha"}, PNG_COLOR_TYPE_PALETTE, false},
        {"rgba", {"--rgba"}, PNG_COLOR_TYPE_RGBA, true},
        {"rgb", {"--rgba", "--no-alpha"}, PNG_COLOR_TYPE_RGB, false},
    };
    // Frame 0 is {255, 3} and frame 1 is {4, 255}, so side by side they make row 0; frames 2 and 3
    // make row 1 likewise.
    const BYTE kIndices[2][4] = {{255, 3, 4, 255}, {3, 4, 255, 255}};
    for (const KindCase& c : cases) {
        // Each case writes its own file, so none needs --force and the count at the end can match
        // the number of cases.
        const fs::path out = m_dir / (std::string(c.name) + ".png");
        std::vector<std::string> args{"export", m_input, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testflic::CommandResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        const testpng::PngFile png = testpng::ReadPngFile(out);
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.colorType, c.colorType) << c.name;
        ASSERT_EQ(png.width, 4u);
        ASSERT_EQ(png.height, 2u);
        for (unsigned y = 0; y < 2; ++y)
            for (unsigned x = 0; x < 4; ++x) {
                const unsigned long triple = kSheet[y][x];
                // RgbaAt has red in the top byte and alpha in the lowest. kSwapped, 0x302010, is
                // expected as 0x302010FF; the key is 0 with alpha and 0x102030FF without.
                EXPECT_EQ(png.RgbaAt(x, y), c.bAlpha && triple == kKey ? 0 : triple << 8 | 255)
                    << c.name << " at " << x << ", " << y;
                if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
                    // Checking colours alone would miss a renumbered palette, so the stored index
                    // is compared too. The raw data holds one byte per pixel, four to a row.
                    EXPECT_EQ(png.raw[y * 4 + x], kIndices[y][x]) << c.name << " at " << x << ", " << y;
                }
            }
        if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
            // PNG lets the transparency table stop early and treats the entries after it as
            // opaque. The key is the last entry, 255, so the table must run to all 256.
            EXPECT_EQ(png.transparency.size(), c.bAlpha ? 256u : 0u) << c.name;
            // Entry 3 is the key with red and blue swapped: not transparent.
            if (c.bAlpha) {
                EXPECT_EQ(png.transparency[3], 255) << c.name;
            }
        }
    }
    // Exactly one file per case also means that no temporary file stays behind.
    EXPECT_EQ(Leftovers().size(), std::size(cases));
}

// --data: OUT.json beside OUT.png, parsed back; it names the PNG and its format.
// A grid sheet of over a million pixels, deflated in strips on several threads while its frames
// are bled as the file loads: every transparent pixel has alpha 0 and the colour of its frame's
// nearest opaque pixel (of equals the lowest index), as the reference finds it; a frame with no
// opaque pixel stays (0, 0, 0, 0) and a wholly opaque one as it is.
TEST_F(Export, BledLargeSheetTakesTheNearestOpaqueColours)
{
    using namespace testflic;
    // 11 columns of 96 by 8 rows of 128 make 1056 x 1024 = 1,081,344 pixels in 88 frames.
    constexpr int kW = 96, kH = 128, kRows = 8, kColumns = 11;
    std::vector<unsigned long> entries(256);
    // The multiplier is odd, so modulo 2^24 each index gets a different colour before the two
    // overrides below. Entries 1, 3 and 5, used for the blocks, become 0x0B0D10, 0x1F232A and
    // 0x333944.
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = (i * 0x0A0B0DUL + 0x010203) & 0xFFFFFF;
    // Entry 9 is transparent through its colour alone, so a test for index 255 would not be
    // enough.
    entries[255] = entries[9] = kKey;  // two transparent entries
    std::vector<Bytes> frames;
    for (int k = 0; k < kRows * kColumns; ++k) {
        // Even frames have entry 255 as background and odd ones entry 9, so both transparent
        // entries have to be bled.
        Bytes pixels(kW * kH, k % 2 == 0 ? 255 : 9);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Blocks of few colours, none in the top rows of odd frames; frame 5 has none, and
                // frame 7 is all blocks.
                const bool bBlock = k == 7 || (k != 5 && x % 12 < 5 && y % 14 < 4 && (k % 2 == 0 || y > 30));
                // The index is 1, 3 or 5, never a transparent one. With k = 0, x = 12 and y = 14
                // it is 1 + (1 + 1 + 0) % 3 * 2 = 5. Neighbouring blocks differ, so choosing the
                // wrong one shows.
                if (bBlock)
                    pixels[static_cast<std::size_t>(y * kW + x)] = static_cast<BYTE>(1 + (x / 12 + y / 14 + k) % 3 * 2);
            }
        std::vector<Bytes> chunks;
        // One palette starting at entry 0 sets all 256 entries, and the later frames keep it.
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, entries)));
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(kW, kH, pixels)));
        frames.push_back(Frame(chunks));
    }
    const Bytes bytes = File({.width = kW, .height = kH, .rows = kRows, .lastColumn = kColumns - 1}, frames);
    const fs::path input = m_dir / "large.flc", out = m_dir / "large.png";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const testflic::CommandResult r = Run({"export", input, out, "--rgba", "--bleed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const testpng::PngFile png = testpng::ReadPngFile(out);
    ASSERT_EQ(png.error, "");
    ASSERT_EQ(png.width, unsigned{kW * kColumns});
    ASSERT_EQ(png.height, unsigned{kH * kRows});
    // Guards the point of the test: if the constants above shrink, this fails instead of quietly
    // testing a small sheet.
    ASSERT_GE(png.width * png.height, 1000000u);

    // The input is decoded again here, so the expected colours come from its pixels and the
    // reference search, not from the PNG.
    CFlicFile flic;
    flic.Load(CString(input.string()));
    std::vector<bool> opaque(256, true);
    // Must name the same entries that were given the key colour above.
    opaque[255] = opaque[9] = false;
    // Palette entries hold red in the lowest byte, while the triples here hold it in the highest:
    // 0x302010 in the palette becomes 0x102030.
    const auto triple = [&](BYTE i) {
        const DWORD e = flic.GetFramePalette(0)[i];
        return static_cast<unsigned long>((e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF));
    };
    // Counts every wrong pixel but prints only the first five, as one mistake could otherwise
    // print a million lines.
    int nWrong = 0;
    for (int k = 0; k < kRows * kColumns; ++k) {
        const BYTE* pPixels = flic.GetFramePixels(k);
        // An empty result stands for a frame with no opaque pixel to take a colour from, as in
        // frame 5.
        const std::vector<BYTE> bled = NearestOpaqueIndices(kW, kH, pPixels, opaque);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const BYTE own = pPixels[y * kW + x];
                // An opaque pixel keeps its colour with alpha 255. A transparent one gets the
                // nearest colour shifted up with alpha left at 0, or plain 0 if the frame has
                // none.
                const unsigned long expected = opaque[own]   ? triple(own) << 8 | 0xFF
                                               : bled.empty() ? 0
                                                              : triple(bled[static_cast<std::size_t>(y * kW + x)]) << 8;
                // Frames run along the rows: frame 12 is in column 12 % 11 = 1 and row 12 / 11 =
                // 1, so its pixels start at (96, 128).
                const unsigned long is = png.RgbaAt(static_cast<unsigned>(k % kColumns * kW + x),
                                                    static_cast<unsigned>(k / kColumns * kH + y));
                if (is != expected && ++nWrong <= 5)
                    ADD_FAILURE() << "frame " << k << " at " << x << ", " << y << ": " << std::hex << is << " instead of "
                                  << expected;
            }
    }
    EXPECT_EQ(nWrong, 0);
}

TEST_F(Export, DataDescribesTheSheetForEngines)
{
    const struct {
        const char* name;
        std::vector<std::string> options;
        // The expected pixel format follows the PNG kind: I8 for a palette image, RGBA8888 with
        // --rgba, RGB888 when --no-alpha is added.
        const char* format;
        bool bHash;
    } cases[] = {
        {"array", {"--data"}, "I8", false},
        {"hash", {"--data", "--format", "json-hash"}, "RGBA8888", true},
        {"rgb", {"--data", "--format=json-array", "--rgba", "--no-alpha"}, "RGB888", false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"export", m_input, m_dir / (std::string(c.name) + ".png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // This is what makes the hash case an RGBA8888 sheet; its options in the table leave it
        // out.
        if (c.bHash)
            args.push_back("--rgba");
        const testflic::CommandResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(ReadAll(m_dir / (std::string(c.name) + ".json")));
        EXPECT_EQ(doc["meta"]["image"], std::string(c.name) + ".png");
        EXPECT_EQ(doc["meta"]["format"], c.format);
        EXPECT_EQ(doc["meta"]["size"], nlohmann::json({{"w", 4}, {"h", 2}}));
        // The shape and size are asserted first because operator[] on a const json needs the
        // element to exist.
        ASSERT_EQ(doc["frames"].is_object(), c.bHash);
        ASSERT_EQ(doc["frames"].size(), 4u);
        // Frame 2 is the first of the second row, so its 2 x 1 rectangle starts at (0, 1). A hash
        // finds it by name, an array by position.
        const nlohmann::json& third = c.bHash ? doc["frames"]["walk 2"] : doc["frames"][2];
        EXPECT_EQ(third["frame"], nlohmann::json({{"x", 0}, {"y", 1}, {"w", 2}, {"h", 1}}));
        EXPECT_EQ(third["duration"], 40);
        // Tag 1 is the second row. Both ends are inclusive, so 2 to 3 covers its two frames.
        EXPECT_EQ(doc["meta"]["frameTags"][1],
                  nlohmann::json({{"name", "S"}, {"from", 2}, {"to", 3}, {"direction", "forward"}}));
        EXPECT_EQ(doc["animations"], nlohmann::json::parse(R"({"SW": ["walk 0", "walk 1"], "S": ["walk 2", "walk 3"]})"));
    }
}

// Every rectangle the data names holds its frame, through frame 0's palette, transparent (0, 0,
// 0, 0) where the key is, however the layout wraps; the data file goes where --data names it
// (before the inputs too, where it takes no name) and names the PNG from its own folder.
TEST_F(Export, DataFollowsTheLayoutToTheFileItNames)
{
    // The sample is loaded here as well, to give the pixels that each rectangle in the data must
    // hold.
    CFlicFile flic;
    flic.Load(KOVALIN_SAMPLE);
    const unsigned w = static_cast<unsigned>(flic.GetWidth()), h = static_cast<unsigned>(flic.GetHeight());
    const fs::path png = m_dir / "walker.png";
    const struct {
        const char* name;
        std::vector<std::string> before, after;  // options before and after FILE OUT.png
        fs::path data;
        const char* image;
        // The limit that both sides of the sheet must keep to. The value for "wrapped" is not
        // used, since that case ends before the check.
        unsigned maxSize;
    } cases[] = {
        {"default", {}, {"--data"}, m_dir / "walker.json", "walker.png", 8192},
        {"named", {}, {"--data", (m_dir / "data" / "walk.json").string()}, m_dir / "data" / "walk.json", "../walker.png", 8192},
        {"beforeTheInputs", {"--data"}, {}, m_dir / "walker.json", "walker.png", 8192},
        {"wrapped", {}, {"--data", "--max-size", "300", "--columns", "4"}, m_dir / "walker.json", "walker.png", 100000},
        {"wrappedToFit", {}, {"--data", "--max-size", "1600", "--columns", "4"}, m_dir / "walker.json", "walker.png", 1600},
        {"hash", {}, {"--format", "json-hash", "--max-size", "1000"}, m_dir / "walker.json", "walker.png", 1000},
    };
    // The "named" case writes its data here, one level below the PNG, which is why its image is
    // "../walker.png".
    fs::create_directories(m_dir / "data");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"export"};
        args.insert(args.end(), c.before.begin(), c.before.end());
        // All cases write the same walker.png, so from the second on they need --force.
        args.insert(args.end(), {KOVALIN_SAMPLE, png.string(), "--force"});
        args.insert(args.end(), c.after.begin(), c.after.end());
        const testflic::CommandResult r = Run(args);
        // This case must fail. Its 11 columns, 4 to a row, take 3 sheet rows; 8 x 3 = 24 rows of
        // 64 pixels are 1536. The same layout passes in "wrappedToFit", where the limit is 1600.
        if (std::string(c.name) == "wrapped") {
            // 8 rows of 3 sheet rows of 4 cells: 256 x 1536 pixels, taller than 300.
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_NE(r.err.find("makes a sheet of 256 x 1536 pixels"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The hash case gives --format without --data, so reading its file also shows that
        // --format alone asks for data.
        const nlohmann::json doc = nlohmann::json::parse(ReadAll(c.data));
        EXPECT_EQ(doc["meta"]["image"], c.image);
        const testpng::PngFile sheet = testpng::ReadPngFile(png.string());
        ASSERT_EQ(sheet.error, "");
        EXPECT_LE(sheet.width, c.maxSize);
        EXPECT_LE(sheet.height, c.maxSize);
        EXPECT_EQ(doc["meta"]["size"], nlohmann::json({{"w", sheet.width}, {"h", sheet.height}}));
        ASSERT_EQ(doc["frames"].size(), 88u);
        const DWORD* palette = flic.GetFramePalette(0);
        for (unsigned k = 0; k < 88; ++k) {
            const std::string name = "walker " + std::to_string(k);
            const nlohmann::json& item = doc["frames"].is_object() ? doc["frames"][name] : doc["frames"][k];
            // In a hash the name is the key and has already been used to find the item; only array
            // items carry it as a field.
            if (doc["frames"].is_array()) {
                EXPECT_EQ(item["filename"], name);
            }
            const unsigned x0 = item["frame"]["x"], y0 = item["frame"]["y"];
            ASSERT_EQ(item["frame"]["w"], w);
            // Asserted before the pixel loop so that RgbaAt is not asked for pixels outside the
            // sheet.
            ASSERT_LE(x0 + w, sheet.width);
            ASSERT_LE(y0 + h, sheet.height);
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < w; ++x) {
                    // The mask drops the top byte of the entry, which is not part of the colour.
                    const DWORD entry = palette[flic.GetFramePixels(k)[y * w + x]] & 0xFFFFFF;
                    // Transparency goes by colour, so any entry equal to entry 255 counts.
                    // Otherwise red moves from the lowest byte to the highest: 0x302010 is
                    // expected as 0x102030FF.
                    const unsigned long expected = entry == (palette[255] & 0xFFFFFF)
                                                       ? 0
                                                       : (entry & 0xFF) << 24 | (entry >> 8 & 0xFF) << 16 |
                                                             (entry >> 16 & 0xFF) << 8 | 0xFF;
                    // A fatal check: the first wrong pixel ends the test instead of reporting
                    // every later one.
                    ASSERT_EQ(sheet.RgbaAt(x0 + x, y0 + y), expected) << "frame " << k << " at " << x << ", " << y;
                }
        }
        // Most cases share walker.json; removing it keeps a case that writes no data from passing
        // on the previous one's file.
        fs::remove(c.data);
    }
}

// Two files' frames have names of their own by default; the tags are named as patterns say.
TEST_F(Export, TwoFilesFramesDoNotShareNames)
{
    // The copy is given another stem because the names are made from the file's stem.
    fs::copy_file(KOVALIN_SAMPLE, m_dir / "archer.flc");
    std::vector<std::string> names;
    for (const char* stem : {"walk", "archer"}) {
        const fs::path in = m_dir / (std::string(stem) + ".flc");
        const testflic::CommandResult r =
            Run({"export", in, m_dir / (std::string(stem) + ".png"), "--data", "--tagname-format", "{title}-{tag}"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const nlohmann::json doc = nlohmann::json::parse(ReadAll(m_dir / (std::string(stem) + ".json")));
        for (const nlohmann::json& item : doc["frames"])
            names.push_back(item["filename"]);
        // Tag names go into the same list, so a tag that shares a frame's name is caught as well.
        for (const nlohmann::json& tag : doc["meta"]["frameTags"])
            names.push_back(tag["name"]);
        EXPECT_EQ(doc["meta"]["frameTags"][0]["name"], std::string(stem) + "-SW");
    }
    // The small sheet gives 4 frames and 2 tags, the sample 88 frames and 8 tags.
    EXPECT_EQ(names.size(), 4u + 2 + 88 + 8);
    // adjacent_find sees only neighbours, so equal names must first be sorted together.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a name is used twice";
}

// --format godot writes OUT.tres beside OUT.png, naming it from its own folder.
TEST_F(Export, GodotResourceBesideTheSheet)
{
    // Both formats write sheet.png and sheet.tres, so the second round needs --force.
    for (const char* format : {"godot", "godot3"}) {
        const testflic::CommandResult r = Run({"export", m_input, m_dir / "sheet.png", "--format", format, "--force"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string text = ReadAll(m_dir / "sheet.tres");
        // rfind with position 0 tests how the text begins. The prefix stops at "format=", so the
        // number after it, whatever the engine version, is not checked.
        EXPECT_EQ(text.rfind("[gd_resource type=\"SpriteFrames\" load_steps=6 format=", 0), 0u) << text;
        EXPECT_NE(text.find("path=\"sheet.png\""), std::string::npos) << text;
        // Godot 4 writes the name as a StringName, &"S", and Godot 3 as a plain string, "S".
        EXPECT_NE(text.find("\"name\": " + std::string(format == std::string("godot") ? "&" : "") + "\"S\""), std::string::npos);
    }
}

// OUT.json is checked with OUT.png before anything is written.
TEST_F(Export, DataRefusesAnExistingJsonBeforeWritingThePng)
{
    std::ofstream(m_dir / "sheet.json") << "keep me";
    const testflic::CommandResult r = Run({"export", m_input, m_dir / "sheet.png", "--data"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "kovalin-sheet: " + (m_dir / "sheet.json").string() + " already exists; give --force to overwrite it.\n");
    EXPECT_EQ(ReadAll(m_dir / "sheet.json"), "keep me");
    // Only the old JSON may remain: a sheet.png here would mean the image was written before the
    // refusal.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"sheet.json"});
}

TEST_F(Export, KeepsAnExistingFileUnlessForced)
{
    const fs::path out = m_dir / "sheet.png";
    // The text is no valid PNG, so a width of 4 read back after the forced run proves that the
    // file was replaced.
    std::ofstream(out) << "keep me";
    const testflic::CommandResult refused = Run({"export", m_input, out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(out), "keep me");

    const testflic::CommandResult forced = Run({"export", m_input, out, "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(testpng::ReadPngFile(out).width, 4u);
    // Listing the folder exactly also shows that replacing the file left no temporary one beside
    // it.
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"sheet.png"});
}

// Cuts the sheet inside frame 0: the palette alone holds 253 entries of three bytes, 759 bytes, so
// 200 cannot reach its end.
testflic::Bytes ShortFile()
{
    testflic::Bytes bytes = SheetFile();
    bytes.resize(200);
    return bytes;
}

// Only the width is changed. The other defaults of Header stay, and the expected message shows
// them as 1 x 1 cells of height 2.
testflic::Bytes ZeroWidthFile()
{
    testflic::Header header;
    header.width = 0;
    return testflic::File(header, {testflic::Frame({})});
}

struct FailureCase {
    const char* name;
    // A function rather than the bytes, so the test can tell by address which input is meant and
    // builds it only when it runs.
    testflic::Bytes (*makeInput)();  // null: no input file
    std::string output;              // relative to the test's folder
    // A part of the message, searched for anywhere on standard error.
    const char* message;
};

class ExportFailure : public Export, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportFailure, ReportsOnStderrAndLeavesNoFile)
{
    const FailureCase& c = GetParam();
    fs::path input = m_input;
    // A null maker leaves absent.flc uncreated, and SheetFile needs no work because SetUp has
    // already written it as m_input. Only the other makers get a file of their own.
    if (c.makeInput == nullptr) {
        input = m_dir / "absent.flc";
    } else if (c.makeInput != SheetFile) {
        input = m_dir / "bad.flc";
        const testflic::Bytes bytes = c.makeInput();
        std::ofstream(input, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const testflic::CommandResult r = Run({"export", input, m_dir / c.output});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("kovalin-sheet: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Leftovers skips m_input, so the one name allowed is bad.flc. For "missingFolder" this also
    // means that the folder "no" must not have been created.
    for (const std::string& name : Leftovers())
        EXPECT_EQ(name, input.filename().string()) << "left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportFailure,
    ::testing::Values(FailureCase{"missingInput", nullptr, "sheet.png", "was not found."},
                      FailureCase{"shortInput", ShortFile, "sheet.png", "past its end."},
                      FailureCase{"emptySheet", ZeroWidthFile, "sheet.png", "makes an empty sheet: 1 x 1 cells of 0 x 2"},
                      FailureCase{"missingFolder", SheetFile, "no/such/sheet.png", "An error occurred while writing"}),
    testflic::CaseName());

// The output is refused, --force or not, whenever it names the input file, however spelt; the
// input stays as it was and nothing else is left in the folder.
TEST_F(Export, RefusesToWriteOverItsInput)
{
    const std::string before = ReadAll(m_input);
    fs::create_symlink(m_input, m_dir / "link.png");
    // A hard link is a second name for the same file, so no resolving of paths reveals it; the
    // files themselves have to be compared.
    fs::create_hard_link(m_input, m_dir / "hard.png");
    // The folder must exist, or the system could not resolve "sub/..".
    fs::create_directories(m_dir / "sub");
    // The first three spellings end in .flc and still expect the input-file message, so that check
    // has to come before the one on the extension.
    const struct {
        const char* name;
        fs::path output;
    } spellings[] = {
        {"itself", m_input},
        {"dotted", m_dir / "." / "walk.flc"},
        {"throughParent", m_dir / "sub" / ".." / "walk.flc"},
        {"symbolicLink", m_dir / "link.png"},
        {"hardLink", m_dir / "hard.png"},
    };
    for (const auto& c : spellings) {
        for (const bool bForce : {false, true}) {
            std::vector<std::string> args{"export", m_input, c.output};
            if (bForce)
                args.push_back("--force");
            const testflic::CommandResult r = Run(args);
            EXPECT_EQ(r.exitCode, 1) << c.name;
            // The message repeats the output as it was given, not the path it resolves to.
            EXPECT_EQ(r.err, "kovalin-sheet: " + c.output.string() + " is the input file; choose another name.\n")
                << c.name;
            EXPECT_EQ(ReadAll(m_input), before) << c.name;
        }
    }
    // remove deletes a folder only if it is empty and throws otherwise, so this also shows that
    // nothing was written there.
    fs::remove(m_dir / "sub");
    auto left = Leftovers();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"hard.png", "link.png"}));
}

TEST_F(Export, RefusesAnExtensionItDoesNotWrite)
{
    // The last extension decides, so "sheet.png.bak" is refused although it contains ".png".
    // --force is given to show that it does not lift this rule.
    for (const char* name : {"sheet.jpg", "sheet", "sheet.png.bak"}) {
        const testflic::CommandResult r = Run({"export", m_input, m_dir / name, "--force"});
        EXPECT_EQ(r.exitCode, 1) << name;
        EXPECT_EQ(r.err, "kovalin-sheet: " + (m_dir / name).string() +
                             ": export writes only .png files; choose a name ending in .png.\n");
    }
    EXPECT_TRUE(Leftovers().empty());
    // The extension is compared in any case.
    EXPECT_EQ(Run({"export", m_input, m_dir / "SHEET.PNG"}).exitCode, 0);
}

struct UsageCase {
    const char* name;
    // "IN" and "OUT" stand for the input and sheet.png in the test's folder.
    std::vector<std::string> args;
    const char* message;  // the first line on standard error
};

class ExportUsage : public Export, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ExportUsage, NamesTheFaultPrintsUsageAndExits2)
{
    std::vector<std::string> args{"export"};
    // The cases are built before any test folder exists, so the real paths are filled in here.
    // Only an argument that is exactly "IN" or "OUT" is replaced.
    for (const std::string& arg : GetParam().args)
        args.push_back(arg == "IN" ? m_input.string() : arg == "OUT" ? (m_dir / "sheet.png").string() : arg);
    const testflic::CommandResult r = Run(args);
    // Usage errors exit with 2, while the failures in the tests above exit with 1.
    EXPECT_EQ(r.exitCode, 2);
    // The whole first line must match, not just a part of it; the usage text is looked for after a
    // line break, so it must come later.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), std::string("kovalin-sheet: export: ") + GetParam().message);
    EXPECT_NE(r.err.find("\nusage: kovalin-sheet export FILE OUT.png"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Leftovers().empty());
}

// The numeric cases sit at the edges: 0 is just below the smallest --jobs and --columns, and -1
// just below the smallest --padding. "4x" shows that a number followed by other characters is
// refused, not read as 4.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ExportUsage,
    ::testing::Values(UsageCase{"noArguments", {}, "FILE OUT.png is required"},
                      UsageCase{"noOutput", {"IN"}, "give the animation FILE and OUT.png, or --out-dir DIR and the inputs"},
                      UsageCase{"threePaths", {"IN", "OUT", "OUT"}, "give the animation FILE and OUT.png, or --out-dir DIR and the inputs"},
                      UsageCase{"unknownOption", {"IN", "OUT", "--alpha"}, "The following argument was not expected: --alpha"},
                      UsageCase{"namesWithoutData", {"IN", "OUT", "--filename-format", "{frame}"},
                                "--filename-format names what --data writes; give --data too"},
                      UsageCase{"unknownNameField", {"IN", "OUT", "--data", "--tagname-format", "{frame}"},
                                "--tagname-format \"{frame}\" has {frame}; a tag name may hold {title} and {tag}"},
                      UsageCase{"dataWithOutDir", {"--out-dir", "OUT", "--data", "a.json", "IN"},
                                "--data a.json: with --out-dir each sheet's data goes beside it; give --data alone"},
                      UsageCase{"unknownFormat", {"IN", "OUT", "--data", "--format", "xml"},
                                "--format: xml not in {json-array,json-hash,godot,godot3}"},
                      UsageCase{"jobsWithoutOutDir", {"IN", "OUT", "-j4"}, "--jobs requires --out-dir"},
                      UsageCase{"jobsNotANumber", {"--out-dir", "OUT", "-j", "x", "IN"},
                                "-j takes a number of threads, 1 to 1024, not x"},
                      UsageCase{"noJobs", {"--out-dir", "OUT", "--jobs", "0", "IN"},
                                "-j takes a number of threads, 1 to 1024, not 0"},
                      UsageCase{"jobsWithATail", {"--out-dir", "OUT", "-j", "4x", "IN"},
                                "-j takes a number of threads, 1 to 1024, not 4x"},
                      UsageCase{"noColumns", {"IN", "OUT", "--columns", "0"}, "--columns: Value 0 not in range 1 to 65535"},
                      UsageCase{"columnsNotANumber", {"IN", "OUT", "--columns", "x"},
                                "--columns: Value x not in range 1 to 65535"},
                      UsageCase{"columnsOfAPackedSheet", {"IN", "OUT", "--sheet-type", "packed", "--columns", "4"},
                                "--columns lays out a grid; --sheet-type packed places the frames itself"},
                      UsageCase{"unknownSheetType", {"IN", "OUT", "--sheet-type", "rows"},
                                "--sheet-type: rows not in {grid,packed}"},
                      UsageCase{"negativePadding", {"IN", "OUT", "--padding", "-1"},
                                "--padding: Value -1 not in range 0 to 65535"}),
    testflic::CaseName());

// "--" ends the options: a file whose name begins with a dash is an operand after it.
TEST_F(Export, DoubleDashEndsTheOptions)
{
    // Only a relative name can begin with a dash on the command line, as an absolute path begins
    // with a slash. The program is therefore run from inside the test's folder.
    const fs::path dashed = m_dir / "-walk.flc";
    fs::copy_file(m_input, dashed);
    const fs::path cwd = fs::current_path();
    fs::current_path(m_dir);
    const testflic::CommandResult r = Run({"export", "--force", "--", "-walk.flc", "-sheet.png"});
    // Restored before the checks, since the working folder belongs to the whole process: later
    // tests would inherit it, and TearDown would delete it from under them.
    fs::current_path(cwd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(testpng::ReadPngFile(m_dir / "-sheet.png").width, 4u);
}

}  // namespace
