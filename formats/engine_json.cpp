/*
 * Turns a sheet layout into the names and JSON text that game engines load. CheckNameFormat judges
 * a pattern, MakeEngineNames fills the patterns for each group and frame and refuses repeats, and
 * MakeEngineJson writes the document from the layout and those names. Nothing here calls
 * CheckNameFormat, so a caller with its own patterns must do so first. The names must come from
 * the same layout, because frames and tags are looked up by position, unchecked.
 */
#include "formats/engine_json.h"

#include <set>

#include <nlohmann/json.hpp>

#include "platform/core/file_error.h"
#include "platform/core/version.h"
#include "flic/compass.h"

namespace {

// Keys in the order written, as aseprite writes them.
using Json = nlohmann::ordered_json;

Json Size(LONGLONG w, LONGLONG h)
{
    // Each inner pair begins with a string, so the JSON library builds an object, not an array of
    // arrays.
    return Json{{"w", w}, {"h", h}};
}

Json Rect(const CSheetRect& rect)
{
    return Json{{"x", rect.x}, {"y", rect.y}, {"w", rect.w}, {"h", rect.h}};
}

// Holds references to the strings, so it is only for passing straight into FillName.
struct CNameFields {
    const std::string& title;
    const std::string& tag;
    LONGLONG nFrame;
    LONGLONG nTagFrame;
};

// The pattern with its placeholders filled; the pattern has passed CheckNameFormat.
std::string FillName(const std::string& format, const CNameFields& fields)
{
    std::string name;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '{') {
            name += format[i];
            continue;
        }
        // A closing brace must exist: with npos here, i = end and the loop's ++i would wrap to 0
        // and start the pattern again.
        const std::size_t end = format.find('}', i);
        const std::string field = format.substr(i + 1, end - i - 1);
        // The last branch takes any other field as {tagframe}, which holds because CheckNameFormat
        // lets only four names through.
        if (field == "title")
            name += fields.title;
        else if (field == "tag")
            name += fields.tag;
        else if (field == "frame")
            name += std::to_string(fields.nFrame);
        else
            name += std::to_string(fields.nTagFrame);
        i = end;
    }
    return name;
}

void CheckUnique(const std::vector<std::string>& names, const std::string& title, const char* what,
                 const char* option)
{
    std::set<std::string> seen;
    for (const std::string& name : names)
        if (!seen.insert(name).second)
            throw CFileError(title, std::string("%1: two ") + what + " would be named \"" + name + "\"; give " +
                                        option + " a pattern that tells them apart.");
}

}  // namespace

std::string CheckNameFormat(const std::string& format, bool bTagFormat)
{
    // A lone } passes and is copied as it stands, while a { cannot be written literally. In
    // "{a{title}" the first field reads "a{title", which is unknown, so the pattern is refused.
    for (std::size_t i = format.find('{'); i != std::string::npos; i = format.find('{', i + 1)) {
        const std::size_t end = format.find('}', i);
        if (end == std::string::npos)
            return "\"" + format + "\" opens a { it does not close";
        const std::string field = format.substr(i + 1, end - i - 1);
        // A tag covers a whole group, so it has no frame number to offer; MakeEngineNames passes 0
        // for both.
        const bool bKnown = field == "title" || field == "tag" ||
                            (!bTagFormat && (field == "frame" || field == "tagframe"));
        if (!bKnown)
            return "\"" + format + "\" has {" + field + "}; a " + (bTagFormat ? "tag" : "frame") +
                   " name may hold " + (bTagFormat ? "{title} and {tag}" : "{title}, {tag}, {frame} and {tagframe}");
    }
    return {};
}

CEngineNames MakeEngineNames(const CSheetLayout& layout, const std::string& title, const std::string& filenameFormat,
                             const std::string& tagnameFormat)
{
    CEngineNames names;
    for (LONGLONG g = 0; g < layout.nGroups; ++g) {
        const std::string tag = layout.bOrdinary ? title : CompassRowName(static_cast<int>(g));
        names.tags.push_back(FillName(tagnameFormat, {title, tag, 0, 0}));
        // {tag} in a frame name is the tag as already filled, so the tag must be pushed first.
        // With 8 frames a group, g = 2 and s = 3 give {frame} 19 and {tagframe} 3.
        for (LONGLONG s = 0; s < layout.nGroupLength; ++s)
            names.frames.push_back(FillName(filenameFormat, {title, names.tags.back(), g * layout.nGroupLength + s, s}));
    }
    // The names become object keys in MakeEngineJson, where a repeat would overwrite the earlier
    // entry. The pattern "{tagframe}" alone fails once there are two groups, as both have a frame
    // "0".
    CheckUnique(names.frames, title, "frames", "--filename-format");
    CheckUnique(names.tags, title, "tags", "--tagname-format");
    return names;
}

std::string MakeEngineJson(const CSheetLayout& layout, const CEngineNames& names, const CEngineJsonOptions& options)
{
    const LONGLONG w = layout.nFrameWidth;
    const LONGLONG h = layout.nFrameHeight;
    // Given its type at once, so that a layout without frames writes {} or [] and not null.
    Json frames = options.bHash ? Json::object() : Json::array();
    for (LONGLONG k = 0; k < layout.nFrames; ++k) {
        const std::string& name = names.frames[static_cast<std::size_t>(k)];
        const CSheetRect source = layout.GetSourceRect(k);
        Json item;
        if (!options.bHash)
            item["filename"] = name;
        item["frame"] = Rect(layout.GetFrameRect(k));
        item["rotated"] = false;
        // Phaser and PixiJS take spriteSourceSize (the box's place in the frame) only when this is set.
        item["trimmed"] = source.w != w || source.h != h;
        item["spriteSourceSize"] = Rect(source);
        item["sourceSize"] = Size(w, h);
        item["duration"] = options.nDurationMs;
        if (options.bHash)
            frames[name] = std::move(item);
        else
            frames.push_back(std::move(item));
    }

    // A grid's rows, or the ordinary animation's one sequence.
    Json tags = Json::array();
    Json animations = Json::object();
    for (LONGLONG g = 0; g < layout.nGroups; ++g) {
        const LONGLONG from = g * layout.nGroupLength;
        // Inclusive: with 8 frames a group, group 1 runs from 8 to 15.
        const LONGLONG to = from + layout.nGroupLength - 1;
        const std::string& name = names.tags[static_cast<std::size_t>(g)];
        tags.push_back({{"name", name}, {"from", from}, {"to", to}, {"direction", "forward"}});
        Json list = Json::array();
        for (LONGLONG k = from; k <= to; ++k)
            list.push_back(names.frames[static_cast<std::size_t>(k)]);
        animations[name] = std::move(list);
    }

    Json meta;
    meta["app"] = "kovalin";
    meta["version"] = kKovalinVersion;
    meta["image"] = options.image;
    meta["format"] = options.format;
    meta["size"] = Size(layout.GetWidth(), layout.GetHeight());
    meta["scale"] = "1";
    meta["frameTags"] = std::move(tags);
    // A packed sheet gives no rows, columns or cell size; its frames are found by their own
    // rectangles.
    Json grid = layout.bPacked ? Json{{"packed", true}}
                               : Json{{"rows", layout.nRows},
                                      {"columns", layout.nColumns},
                                      {"cell", Size(layout.nCellWidth, layout.nCellHeight)}};
    if (layout.bTrimmed && !layout.bPacked)
        grid["trimmed"] = true;
    // Padding and extrusion are written only when above zero, so a reader must take a missing key
    // as none.
    if (layout.nPadding > 0)
        grid["padding"] = layout.nPadding;
    if (layout.nExtrude > 0)
        grid["extrude"] = layout.nExtrude;
    meta["layout"] = std::move(grid);

    Json document;
    document["frames"] = std::move(frames);
    document["meta"] = std::move(meta);
    document["animations"] = std::move(animations);
    // Invalid UTF-8 in a file's stem is replaced rather than refused.
    return document.dump(1, '\t', false, Json::error_handler_t::replace) + "\n";
}
