// An animation as a looping, lossless animated WebP file, through libwebp's animation encoder.
#pragma once

#include <string>
#include <vector>

#include "formats/animation.h"

// Encodes the animation into out (replacing what it held): every frame lossless, pixels of the
// transparent index fully transparent and every other one opaque, each frame shown for the
// animation's delay (at least 20 ms, as for GIF). Returns "" when encoded, or the reason it
// could not be.
std::string EncodeWebP(const CAnimation& anim, std::vector<BYTE>& out);
