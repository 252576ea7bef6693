// The sheet's data for game engines: aseprite's JSON layout, which Phaser, PixiJS, LÖVE's peachy
// and other loaders import. One frame item per frame in the file's order, at its cell of the
// layout; meta.frameTags holds one tag per grid row, named after the compass button that plays
// it (one tag named after the file's stem for an ordinary animation), the top-level "animations"
// the same groups as lists of frame names, as PixiJS reads them, and meta.layout the sheet's
// rows and columns of cells and their size (with the padding and extrusion when there are any;
// "trimmed" when each cell holds its frame's opaque box at its top left), or "packed".
// A trimmed frame's rectangle is its box on the sheet, and spriteSourceSize says where that box
// lies in the frame (sourceSize), as TexturePacker writes them.
//
// Frame and tag names come from patterns as aseprite's --filename-format and --tagname-format:
// {title} is the animation's file name without its extension, {tag} the frame's tag (the compass
// name, or the title), {frame} the frame's index in the file and {tagframe} its index in its tag.
#pragma once

#include <string>
#include <vector>

#include "formats/sheet_layout.h"

inline constexpr const char* kDefaultFilenameFormat = "{title} {frame}";
inline constexpr const char* kDefaultTagnameFormat = "{tag}";

// Why a name pattern cannot be used ("" when it can): an unknown or unclosed placeholder; a tag
// pattern knows {title} and {tag} only.
std::string CheckNameFormat(const std::string& format, bool bTagFormat);

struct CEngineNames {
    std::vector<std::string> frames;  // one a frame
    std::vector<std::string> tags;    // one a group: a grid row, or the ordinary file's sequence
};

// The names of a layout's frames and tags. Raises CFileError, naming the title, when two
// frames or two tags would have the same name.
CEngineNames MakeEngineNames(const CSheetLayout& layout, const std::string& title,
                             const std::string& filenameFormat = kDefaultFilenameFormat,
                             const std::string& tagnameFormat = kDefaultTagnameFormat);

struct CEngineJsonOptions {
    std::string image;       // the PNG's file name, as meta.image
    std::string format;      // "I8", "RGBA8888" or "RGB888"
    int nDurationMs = 40;    // each frame's duration
    bool bHash = false;      // frames as an object keyed by name instead of an array
};

// The JSON text, ending with a newline.
std::string MakeEngineJson(const CSheetLayout& layout, const CEngineNames& names, const CEngineJsonOptions& options);
