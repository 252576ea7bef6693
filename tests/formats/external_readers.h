// Written files read back by other programs, as their users would read them: Pillow (every
// frame, composed as it shows) and ImageMagick. Each gives the pictures as RGBA bytes, or an
// empty list when the program failed.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

namespace testreaders {

using Bytes = std::vector<BYTE>;

// Every frame of the image as Pillow shows it, converted to RGBA.
std::vector<Bytes> PillowFramesRgba(const std::string& path);
// The (first) picture as ImageMagick's convert reads it, 8-bit RGBA.
Bytes MagickRgba(const std::string& path);

}  // namespace testreaders
