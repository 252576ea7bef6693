// An animation as a looping, lossless animated WebP file, through libwebp's animation encoder.
#pragma once

#include "formats/animation.h"
#include "platform/core/output_file.h"

// Writes the animation to out: every frame lossless, pixels of the
// transparent index fully transparent and every other one opaque, each frame shown for the
// animation's delay (at least 20 ms, as for GIF). Raises out's failure (CFileError) with the
// reason when the animation cannot be written.
void WriteWebP(const CAnimation& anim, CByteSink& out);
