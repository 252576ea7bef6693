// The sheet as a Godot SpriteFrames resource in the engine's text format: one AtlasTexture of the
// sheet per frame, its region the frame's rectangle (a trimmed one with the margin that restores
// the frame's size and the box's place in it), and one looping animation per tag (a grid row, or
// an ordinary file's sequence) at the file's speed. Godot 4 reads format 3, Godot 3 format 2; the
// texture is named relative to the resource, which both resolve from the resource's own folder.
#pragma once

#include <string>

#include "formats/engine_json.h"

enum class CGodotVersion { godot3, godot4 };

// The resource's text. image is the PNG's path from the resource's folder.
std::string MakeGodotSpriteFrames(const CSheetLayout& layout, const CEngineNames& names, const std::string& image,
                                  int nDurationMs, CGodotVersion version);
