// Written files read back by other programs, as their users would read them: Pillow (every
// frame, composed as it shows) and ImageMagick. Each gives the pictures as RGBA bytes, or an
// empty list when the program failed.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

namespace testreaders {

using Bytes = std::vector<BYTE>;

struct PillowImage {
    std::vector<Bytes> frames;  // each as Pillow shows it (composed over the ones before), RGBA
    std::vector<int> durationsMs;
    int loop = -1;  // the loop count, -1 where the file has none
};

// Every frame of the image as Pillow shows it; no frames when Pillow failed.
PillowImage PillowRead(const std::string& path);
// The (first) picture as ImageMagick's convert reads it, 8-bit RGBA.
Bytes MagickRgba(const std::string& path);

}  // namespace testreaders
