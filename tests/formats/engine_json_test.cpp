// The engine data, parsed back with nlohmann-json: aseprite's array and hash layouts, the compass
// tags of a grid's rows, an ordinary animation's one tag.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "formats/engine_json.h"

namespace {

using nlohmann::json;

CSheetLayout Grid(int rows, int columns, int w, int h)
{
    CSheetLayout layout;
    layout.nCellWidth = w;
    layout.nCellHeight = h;
    layout.nRows = rows;
    layout.nColumns = columns;
    layout.nFrames = LONGLONG{rows} * columns;
    return layout;
}

TEST(EngineJson, ArrayLayoutOfAGrid)
{
    const CSheetLayout layout = Grid(9, 3, 16, 8);
    const json doc = json::parse(MakeEngineJson(layout, {.image = "walk.png", .format = "I8", .stem = "walk", .nDurationMs = 40, .bHash = false}));

    ASSERT_TRUE(doc["frames"].is_array());
    ASSERT_EQ(doc["frames"].size(), 27u);
    for (int k = 0; k < 27; ++k) {
        const json& item = doc["frames"][k];
        EXPECT_EQ(item["filename"], std::to_string(k));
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
    EXPECT_EQ(meta["size"], json({{"w", 48}, {"h", 72}}));
    EXPECT_EQ(meta["scale"], "1");

    const char* names[] = {"SW", "S", "SE", "E", "NE", "N", "NW", "W", "row8"};
    ASSERT_EQ(meta["frameTags"].size(), 9u);
    ASSERT_EQ(doc["animations"].size(), 9u);
    for (int r = 0; r < 9; ++r) {
        EXPECT_EQ(meta["frameTags"][r],
                  json({{"name", names[r]}, {"from", 3 * r}, {"to", 3 * r + 2}, {"direction", "forward"}}));
        EXPECT_EQ(doc["animations"][names[r]],
                  json({std::to_string(3 * r), std::to_string(3 * r + 1), std::to_string(3 * r + 2)}));
    }
}

TEST(EngineJson, HashLayoutKeysTheSameItemsByName)
{
    const CSheetLayout layout = Grid(2, 2, 4, 4);
    const json array = json::parse(MakeEngineJson(layout, {.image = "a.png", .format = "RGBA8888", .stem = "a", .nDurationMs = 40, .bHash = false}));
    const json hash = json::parse(MakeEngineJson(layout, {.image = "a.png", .format = "RGBA8888", .stem = "a", .nDurationMs = 40, .bHash = true}));
    ASSERT_TRUE(hash["frames"].is_object());
    ASSERT_EQ(hash["frames"].size(), 4u);
    for (const json& item : array["frames"]) {
        json expected = item;
        expected.erase("filename");
        EXPECT_EQ(hash["frames"][item["filename"].get<std::string>()], expected);
    }
    EXPECT_EQ(hash["meta"], array["meta"]);
    EXPECT_EQ(hash["animations"], array["animations"]);
}

// An ordinary animation wrapped into rows of 3: frames keep their order and places, one tag.
TEST(EngineJson, OrdinaryAnimationHasOneTagNamedAfterItsFile)
{
    CSheetLayout layout = Grid(3, 3, 10, 5);
    layout.nFrames = 7;
    layout.bOrdinary = true;
    const json doc =
        json::parse(MakeEngineJson(layout, {.image = "intro.png", .format = "RGBA8888", .stem = "intro", .nDurationMs = 57, .bHash = false}));
    ASSERT_EQ(doc["frames"].size(), 7u);
    EXPECT_EQ(doc["frames"][6]["frame"], json({{"x", 0}, {"y", 10}, {"w", 10}, {"h", 5}}));
    EXPECT_EQ(doc["frames"][4]["duration"], 57);
    EXPECT_EQ(doc["meta"]["size"], json({{"w", 30}, {"h", 15}}));
    EXPECT_EQ(doc["meta"]["frameTags"], json::parse(R"([{"name":"intro","from":0,"to":6,"direction":"forward"}])"));
    EXPECT_EQ(doc["animations"], json::parse(R"({"intro":["0","1","2","3","4","5","6"]})"));
}

}  // namespace
