// The sheet's data for game engines: aseprite's JSON layout, which Phaser, PixiJS, LÖVE's peachy
// and other loaders import. One frame item per frame in row-major order, named by its index;
// meta.frameTags holds one tag per grid row named after the compass button that plays it (one
// tag named after the file's stem for an ordinary animation), and the top-level "animations"
// the same groups as lists of frame names, as PixiJS reads them.
#pragma once

#include <string>

#include "formats/sheet_layout.h"

struct CEngineJsonOptions {
    std::string image;       // the PNG's file name, as meta.image
    std::string format;      // "I8", "RGBA8888" or "RGB888"
    std::string stem;        // the animation's file name without its extension: an ordinary file's tag
    int nDurationMs = 40;    // each frame's duration
    bool bHash = false;      // frames as an object keyed by name instead of an array
};

// The JSON text, ending with a newline.
std::string MakeEngineJson(const CSheetLayout& layout, const CEngineJsonOptions& options);
