// The engine data, parsed back with nlohmann-json: aseprite's array and hash layouts, the compass
// tags of a grid's rows, an ordinary animation's one tag, rectangles of a wrapped layout, and the
// names the patterns give.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "formats/engine_json.h"
#include "platform/core/file_error.h"
#include "tests/support/case_name.h"

namespace {

using nlohmann::json;

// The fifth argument is how many cells a sheet row holds. Passing the column count there leaves
// the grid unwrapped, so each grid row fills exactly one sheet row. Tests that need wrapping or an
// ordinary animation call Make themselves.
CSheetLayout Grid(int rows, int columns, int w, int h)
{
    return CSheetLayout::Make(w, h, rows, columns, columns, false);
}

// Names come from the default patterns. Text that isn't valid JSON makes json::parse throw, which
// fails the test. Comparisons on the parsed result ignore the order of keys in objects, but not
// the order of array elements.
json Parse(const CSheetLayout& layout, const std::string& title, const CEngineJsonOptions& options)
{
    return json::parse(MakeEngineJson(layout, MakeEngineNames(layout, title), options));
}

TEST(EngineJson, ArrayLayoutOfAGrid)
{
    const CSheetLayout layout = Grid(9, 3, 16, 8);
    const json doc = Parse(layout, "walk", {.image = "walk.png", .format = "I8", .nDurationMs = 40, .bHash = false});

    ASSERT_TRUE(doc["frames"].is_array());
    // An ASSERT, because doc is const and indexing a const json array past its end is undefined: a
    // wrong count has to end the test before the loop.
    ASSERT_EQ(doc["frames"].size(), 27u);
    for (int k = 0; k < 27; ++k) {
        const json& item = doc["frames"][k];
        EXPECT_EQ(item["filename"], "walk " + std::to_string(k));
        // Frames run along a row before going down. Frame 16 of 3 columns is at column 1, row 5,
        // so x = 16 and y = 40.
        EXPECT_EQ(item["frame"], json({{"x", k % 3 * 16}, {"y", k / 3 * 8}, {"w", 16}, {"h", 8}}));
        EXPECT_EQ(item["rotated"], false);
        EXPECT_EQ(item["trimmed"], false);
        EXPECT_EQ(item["spriteSourceSize"], json({{"x", 0}, {"y", 0}, {"w", 16}, {"h", 8}}));
        EXPECT_EQ(item["sourceSize"], json({{"w", 16}, {"h", 8}}));
        EXPECT_EQ(item["duration"], 40);
    }
    const json& meta = doc["meta"];
    EXPECT_EQ(meta["app"], "kovalin");
    EXPECT_EQ(meta["version"], KOVALIN_VERSION);
    EXPECT_EQ(meta["image"], "walk.png");
    EXPECT_EQ(meta["format"], "I8");
    // 3 columns of 16 by 9 rows of 8.
    EXPECT_EQ(meta["size"], json({{"w", 48}, {"h", 72}}));
    EXPECT_EQ(meta["scale"], "1");
    EXPECT_EQ(meta["layout"], json({{"rows", 9}, {"columns", 3}, {"cell", {{"w", 16}, {"h", 8}}}}));

    // The compass has eight names, so the ninth row falls back to its zero-based number.
    const char* names[] = {"SW", "S", "SE", "E", "NE", "N", "NW", "W", "row8"};
    ASSERT_EQ(meta["frameTags"].size(), 9u);
    ASSERT_EQ(doc["animations"].size(), 9u);
    for (int r = 0; r < 9; ++r) {
        // Both ends of a tag are inclusive: row 2 covers frames 6 to 8.
        EXPECT_EQ(meta["frameTags"][r],
                  json({{"name", names[r]}, {"from", 3 * r}, {"to", 3 * r + 2}, {"direction", "forward"}}));
        EXPECT_EQ(doc["animations"][names[r]], json({"walk " + std::to_string(3 * r), "walk " + std::to_string(3 * r + 1),
                                                     "walk " + std::to_string(3 * r + 2)}));
    }
}

TEST(EngineJson, HashLayoutKeysTheSameItemsByName)
{
    const CSheetLayout layout = Grid(2, 2, 4, 4);
    const json array = Parse(layout, "a", {.image = "a.png", .format = "RGBA8888", .nDurationMs = 40, .bHash = false});
    const json hash = Parse(layout, "a", {.image = "a.png", .format = "RGBA8888", .nDurationMs = 40, .bHash = true});
    ASSERT_TRUE(hash["frames"].is_object());
    ASSERT_EQ(hash["frames"].size(), 4u);
    for (const json& item : array["frames"]) {
        // A copy, since the name has to go: in the hash layout it is the key and no longer a field
        // of the item.
        json expected = item;
        expected.erase("filename");
        EXPECT_EQ(hash["frames"][item["filename"].get<std::string>()], expected);
    }
    // The choice of layout affects nothing outside "frames".
    EXPECT_EQ(hash["meta"], array["meta"]);
    EXPECT_EQ(hash["animations"], array["animations"]);
}

// An ordinary animation wrapped into rows of 3: frames keep their order and places, one tag.
TEST(EngineJson, OrdinaryAnimationHasOneTagNamedAfterItsFile)
{
    const CSheetLayout layout = CSheetLayout::Make(10, 5, 1, 7, 3, true);
    const json doc = Parse(layout, "intro", {.image = "intro.png", .format = "RGBA8888", .nDurationMs = 57, .bHash = false});
    ASSERT_EQ(doc["frames"].size(), 7u);
    // Frame 6 is the seventh, alone in the third sheet row: 6 % 3 = 0 gives x = 0 and 6 / 3 = 2
    // gives y = 10.
    EXPECT_EQ(doc["frames"][6]["frame"], json({{"x", 0}, {"y", 10}, {"w", 10}, {"h", 5}}));
    EXPECT_EQ(doc["frames"][4]["duration"], 57);
    EXPECT_EQ(doc["meta"]["size"], json({{"w", 30}, {"h", 15}}));
    EXPECT_EQ(doc["meta"]["frameTags"], json::parse(R"([{"name":"intro","from":0,"to":6,"direction":"forward"}])"));
    EXPECT_EQ(doc["animations"],
              json::parse(R"({"intro":["intro 0","intro 1","intro 2","intro 3","intro 4","intro 5","intro 6"]})"));
}

// A grid of 2 rows of 5 frames wrapped at 2 cells: each row takes three sheet rows, its last
// with one empty cell, and the second direction starts below the first.
TEST(EngineJson, WrappedGridRowsStartRowsOfTheirOwn)
{
    const CSheetLayout layout = CSheetLayout::Make(4, 3, 2, 5, 2, false);
    const json doc = Parse(layout, "g", {.image = "g.png", .format = "I8", .nDurationMs = 40, .bHash = false});
    // Frame 5 opens the second direction at y = 9, leaving the cell at (4, 6) empty instead of
    // filling it.
    const int expected[10][2] = {{0, 0}, {4, 0}, {0, 3}, {4, 3}, {0, 6}, {0, 9}, {4, 9}, {0, 12}, {4, 12}, {0, 15}};
    ASSERT_EQ(doc["frames"].size(), 10u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(doc["frames"][k]["frame"], json({{"x", expected[k][0]}, {"y", expected[k][1]}, {"w", 4}, {"h", 3}}))
            << "frame " << k;
    EXPECT_EQ(doc["meta"]["size"], json({{"w", 8}, {"h", 18}}));
    // These are the rows and columns of the sheet, 2 directions times 3 sheet rows, and not the 2
    // x 5 of the grid.
    EXPECT_EQ(doc["meta"]["layout"], json({{"rows", 6}, {"columns", 2}, {"cell", {{"w", 4}, {"h", 3}}}}));
    // The empty cell after frame 4 reports -1, and the sheet row below it begins with frame 5.
    EXPECT_EQ(layout.GetFrameAt(2, 1), -1);
    EXPECT_EQ(layout.GetFrameAt(3, 0), 5);
}

struct NameCase {
    const char* name;
    const char* filenameFormat;
    const char* tagnameFormat;
    const char* frame7;  // frame 7: row 1 (S), step 2 of the 2 x 5 grid of "hero"
    const char* tag1;
};

// {frame} counts through the whole file while {tagframe} restarts in each row: with 5 columns,
// frame 7 is in row 7 / 5 = 1 at step 7 % 5 = 2.
const NameCase kNames[] = {
    {"Defaults", kDefaultFilenameFormat, kDefaultTagnameFormat, "hero 7", "S"},
    {"TagAndStep", "{tag}/{tagframe}", "{title}-{tag}", "hero-S/2", "hero-S"},
    {"EveryField", "{title}:{tag}:{frame}:{tagframe}.png", "{tag}", "hero:S:7:2.png", "S"},
    {"BracesOnly", "f{frame}", "t{tag}{title}", "f7", "tShero"},
};

class EngineNames : public testing::TestWithParam<NameCase> {};

TEST_P(EngineNames, PatternsFillEveryField)
{
    const NameCase& c = GetParam();
    // The flag tells the check which kind of pattern it has: false for frame names, true for tags.
    ASSERT_EQ(CheckNameFormat(c.filenameFormat, false), "");
    ASSERT_EQ(CheckNameFormat(c.tagnameFormat, true), "");
    const CEngineNames names = MakeEngineNames(Grid(2, 5, 1, 1), "hero", c.filenameFormat, c.tagnameFormat);
    ASSERT_EQ(names.frames.size(), 10u);
    ASSERT_EQ(names.tags.size(), 2u);
    EXPECT_EQ(names.frames[7], c.frame7);
    EXPECT_EQ(names.tags[1], c.tag1);
}

// The prefix keeps these cases in a suite called Formats/EngineNames, apart from the plain
// EngineNames tests below. GoogleTest requires one fixture class per suite.
INSTANTIATE_TEST_SUITE_P(Formats, EngineNames, testing::ValuesIn(kNames), testflic::CaseName());

TEST(EngineNames, BadPatternsAndCollisionsAreRefused)
{
    EXPECT_NE(CheckNameFormat("{title} {frame", false), "");
    EXPECT_NE(CheckNameFormat("{layer}", false), "");
    EXPECT_NE(CheckNameFormat("{frame}", true), "") << "a tag has no frame index";
    // Without the tag in the pattern, steps repeat across rows: frames 0 and 5 would both be "0".
    EXPECT_THROW(MakeEngineNames(Grid(2, 5, 1, 1), "hero", "{tagframe}", "{tag}"), CFileError);
    // Here the frame names are all distinct, and it is the two tags that collide, both being
    // "hero".
    EXPECT_THROW(MakeEngineNames(Grid(2, 5, 1, 1), "hero", "{frame}", "{title}"), CFileError);
}

// Two files' default names never meet: Phaser and PixiJS key frames by name across sheets.
TEST(EngineNames, DefaultNamesDifferAcrossFiles)
{
    // Same grid for both, so only the title can tell the names apart.
    const CEngineNames a = MakeEngineNames(Grid(8, 11, 1, 1), "walker");
    const CEngineNames b = MakeEngineNames(Grid(8, 11, 1, 1), "archer");
    for (const std::string& name : a.frames)
        EXPECT_EQ(std::find(b.frames.begin(), b.frames.end(), name), b.frames.end()) << name;
}

}  // namespace
