// The Godot SpriteFrames resources, read back: the text's animations list is JSON once Godot's
// references are turned into strings, so nlohmann-json parses it; every region is checked
// against the cell its frame is in, every animation against its tag.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "formats/godot_frames.h"
#include "tests/support/case_name.h"

namespace {

using nlohmann::json;

// The defaulted equality lets a test compare a whole rectangle in one expectation.
struct CRegion {
    long x, y, w, h;
    bool operator==(const CRegion&) const = default;
};

struct CResource {
    std::string header;
    std::string texture;              // the ext_resource's path
    // A repeated id would overwrite its earlier region, so the size check in the test also catches
    // duplicates.
    std::map<std::string, CRegion> regions;  // by sub_resource id
    json animations;
};

// Failed expectations here are not fatal and reading goes on; a list that is not valid JSON makes
// json::parse throw, which fails the test.
CResource Read(const std::string& text, bool bGodot4)
{
    CResource r;
    r.header = text.substr(0, text.find('\n'));
    std::smatch m;
    EXPECT_TRUE(std::regex_search(text, m, std::regex(R"re(\[ext_resource [^\]]*path="([^"]*)")re"))) << "no texture";
    r.texture = m[1];
    // The patterns fix the exact spelling of each version: Godot 4 quotes its ids, Godot 3 leaves
    // them bare and puts spaces inside the parentheses. A block spelled otherwise is skipped, not
    // reported, and shows up only as a missing region.
    const std::regex sub(bGodot4 ? R"re(\[sub_resource type="AtlasTexture" id="(\d+)"\]\natlas = ExtResource\("1"\)\nregion = Rect2\((\d+), (\d+), (\d+), (\d+)\)\n)re"
                                 : R"re(\[sub_resource type="AtlasTexture" id=(\d+)\]\natlas = ExtResource\( 1 \)\nregion = Rect2\( (\d+), (\d+), (\d+), (\d+) \)\n)re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sub); it != std::sregex_iterator(); ++it)
        r.regions[(*it)[1]] = {std::stol((*it)[2]), std::stol((*it)[3]), std::stol((*it)[4]), std::stol((*it)[5])};
    const std::size_t at = text.find("[resource]\nanimations = ");
    EXPECT_NE(at, std::string::npos);
    // 24 is the length of the marker searched for above. All the text after it goes to the parser,
    // which rejects trailing content, so the list must end the file.
    std::string list = text.substr(at + 24);
    // SubResource("3") becomes "3", the same string that keys the regions map.
    list = std::regex_replace(list, std::regex(bGodot4 ? R"re(SubResource\("(\d+)"\))re" : R"re(SubResource\( (\d+) \))re"), "\"$1\"");
    // Godot 4 writes names as &"walk"; without the ampersand they are plain JSON strings.
    list = std::regex_replace(list, std::regex("&\""), "\"");
    r.animations = json::parse(list);
    return r;
}

struct GodotCase {
    const char* name;
    CSheetLayout layout;
    int nDurationMs;
    // Frames per second as text, so that the digits written are checked too: 1000 / 40 gives 25.0,
    // 1000 / 171 gives 5.84795.
    const char* speed;
};

const GodotCase kCases[] = {
    {"Grid", CSheetLayout::Make(16, 8, 8, 11, 11, false), 40, "25.0"},
    {"WrappedGrid", CSheetLayout::Make(4, 3, 2, 5, 2, false), 40, "25.0"},
    {"Ordinary", CSheetLayout::Make(10, 5, 1, 7, 3, true), 171, "5.84795"},
};

class GodotFrames : public testing::TestWithParam<std::tuple<GodotCase, CGodotVersion>> {};

TEST_P(GodotFrames, RegionsAreTheCellsAndAnimationsTheTags)
{
    const auto& [c, version] = GetParam();
    const bool bGodot4 = version == CGodotVersion::godot4;
    const CEngineNames names = MakeEngineNames(c.layout, "hero");
    const std::string text = MakeGodotSpriteFrames(c.layout, names, "sheets/hero.png", c.nDurationMs, version);
    const CResource r = Read(text, bGodot4);

    // load_steps counts the texture, one sub-resource per frame and the resource itself, hence the
    // 2.
    EXPECT_EQ(r.header, "[gd_resource type=\"SpriteFrames\" load_steps=" + std::to_string(c.layout.nFrames + 2) +
                            " format=" + (bGodot4 ? "3" : "2") + "]");
    EXPECT_EQ(r.texture, "sheets/hero.png");
    // These sizes are asserted because the loops below index the tags by the number of animations.
    ASSERT_EQ(r.regions.size(), static_cast<std::size_t>(c.layout.nFrames));
    ASSERT_EQ(r.animations.size(), static_cast<std::size_t>(c.layout.nGroups));
    // Taken from the raw text, since parsing would lose the spelling of the number; only the first
    // animation's speed is looked at.
    const std::string speed = text.substr(text.find("\"speed\": ") + 9);
    EXPECT_EQ(speed.substr(0, speed.find('\n')), c.speed);
    for (std::size_t g = 0; g < r.animations.size(); ++g) {
        const json& animation = r.animations[g];
        EXPECT_EQ(animation["name"], names.tags[g]);
        EXPECT_EQ(animation["loop"], true);
        ASSERT_EQ(animation["frames"].size(), static_cast<std::size_t>(c.layout.nGroupLength));
        for (std::size_t s = 0; s < animation["frames"].size(); ++s) {
            const json& frame = animation["frames"][s];
            if (bGodot4) {
                EXPECT_EQ(frame["duration"], 1.0);
            }
            // A Godot 4 frame is an object holding its texture and duration; a Godot 3 frame is
            // the bare reference.
            const std::string id = bGodot4 ? frame["texture"].get<std::string>() : frame.get<std::string>();
            ASSERT_EQ(r.regions.count(id), 1u) << id;
            // The cell of step s of group g: groups start rows of their own, wrapped at the columns.
            const long k = static_cast<long>(g * static_cast<std::size_t>(c.layout.nGroupLength) + s);
            const long column = static_cast<long>(s) % c.layout.nColumns;
            // With 5 steps on 2 columns and 3 rows per group, step 3 of group 1 is in column 1,
            // row 1 * 3 + 3 / 2 = 4.
            const long row = static_cast<long>(g) * c.layout.nRowsPerGroup + static_cast<long>(s) / c.layout.nColumns;
            EXPECT_EQ(r.regions.at(id), (CRegion{column * c.layout.nCellWidth, row * c.layout.nCellHeight,
                                                 c.layout.nCellWidth, c.layout.nCellHeight}))
                << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, GodotFrames,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(CGodotVersion::godot4, CGodotVersion::godot3)),
                         [](const auto& test) {
                             // Joins both parameters into a unique name such as WrappedGridGodot3.
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == CGodotVersion::godot4 ? "Godot4" : "Godot3");
                         });

}  // namespace
