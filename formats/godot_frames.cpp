/*
 * Builds the resource's text in one string, from the top down: header, texture reference, one
 * sub-resource per frame, then the animations that refer back to those by id. The layout supplies
 * the frame count, rectangles and grouping, and the names supply the tags. The helpers above the
 * main function quote strings and format numbers and rectangles, while the version flag picks the
 * brackets, ids and spacing. Nothing is written to disk here.
 */
#include "formats/godot_frames.h"

#include <cstdio>

namespace {

// A string in the resource's quotes.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // The test looks at the input character, so the backslash written for a newline is not
        // itself escaped.
        if (c == '"' || c == '\\')
            quoted += '\\';
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string Number(LONGLONG n)
{
    return std::to_string(n);
}

std::string Rect2(const CSheetRect& rect, const char* open, const char* close)
{
    return "Rect2" + std::string(open) + Number(rect.x) + ", " + Number(rect.y) + ", " + Number(rect.w) + ", " +
           Number(rect.h) + close;
}

}  // namespace

std::string MakeGodotSpriteFrames(const CSheetLayout& layout, const CEngineNames& names, const std::string& image,
                                  int nDurationMs, CGodotVersion version)
{
    const bool bGodot4 = version == CGodotVersion::godot4;
    // Godot 4 writes its references without the spaces inside the brackets that Godot 3 writes.
    const char* open = bGodot4 ? "(" : "( ";
    const char* close = bGodot4 ? ")" : " )";
    // Godot 4 ids are quoted strings, Godot 3 ids bare integers. External and sub-resources are
    // numbered separately, so both can start at 1.
    auto id = [bGodot4](LONGLONG n) { return bGodot4 ? Quoted(std::to_string(n)) : std::to_string(n); };

    // The steps are the frames' textures plus the sheet image and the resource itself: 8 frames
    // give 10.
    std::string text = "[gd_resource type=\"SpriteFrames\" load_steps=" + Number(layout.nFrames + 2) +
                       " format=" + (bGodot4 ? "3" : "2") + "]\n\n";
    text += "[ext_resource " + std::string(bGodot4 ? "type=\"Texture2D\" path=" + Quoted(image)
                                                   : "path=" + Quoted(image) + " type=\"Texture\"") +
            " id=" + id(1) + "]\n\n";
    for (LONGLONG k = 0; k < layout.nFrames; ++k) {
        text += "[sub_resource type=\"AtlasTexture\" id=" + id(k + 1) + "]\n";
        text += "atlas = ExtResource" + std::string(open) + id(1) + close + "\n";
        const CSheetRect at = layout.GetFrameRect(k);
        // For example, a 64 x 64 frame whose box is 40 x 50 at (10, 4) gets the margin 10, 4, 24,
        // 14.
        const CSheetRect source = layout.GetSourceRect(k);
        text += "region = " + Rect2(at, open, close) + "\n";
        // A trimmed frame's margin puts its box back where it was in the frame: the offset of its
        // top left, and what was cut from its width and height.
        if (source.w != layout.nFrameWidth || source.h != layout.nFrameHeight)
            text += "margin = " +
                    Rect2({source.x, source.y, layout.nFrameWidth - source.w, layout.nFrameHeight - source.h}, open,
                          close) +
                    "\n";
        // Filtering samples nothing from the neighbouring cells.
        text += "filter_clip = true\n\n";
    }

    char speed[32];
    // Milliseconds per frame become frames per second: 66 gives 15.1515, and 40 gives 25, which
    // becomes 25.0 below so that it reads as a float. Zero or negative durations count as 1 ms.
    std::snprintf(speed, sizeof speed, "%.6g", nDurationMs > 0 ? 1000.0 / nDurationMs : 1000.0);
    std::string fps = speed;
    if (fps.find_first_of(".e") == std::string::npos)
        fps += ".0";
    text += "[resource]\nanimations = [";
    for (LONGLONG g = 0; g < layout.nGroups; ++g) {
        text += g == 0 ? (bGodot4 ? "{\n" : " {\n") : ", {\n";
        text += "\"frames\": [";
        for (LONGLONG s = 0; s < layout.nGroupLength; ++s) {
            // Must match the ids given out above, frame k having k + 1: with 8 frames a group,
            // group 1's step 2 is frame 10, id 11.
            const std::string texture = "SubResource" + std::string(open) + id(g * layout.nGroupLength + s + 1) + close;
            text += s == 0 ? (bGodot4 ? "" : " ") : ", ";
            text += bGodot4 ? "{\n\"duration\": 1.0,\n\"texture\": " + texture + "\n}" : texture;
        }
        text += bGodot4 ? "],\n" : " ],\n";
        text += "\"loop\": true,\n";
        // The tags need an entry for every group, as the index is not checked. The ampersand marks
        // a StringName in Godot 4.
        text += "\"name\": " + std::string(bGodot4 ? "&" : "") + Quoted(names.tags[static_cast<std::size_t>(g)]) + ",\n";
        text += "\"speed\": " + fps + "\n}";
    }
    text += bGodot4 ? "]\n" : " ]\n";
    return text;
}
