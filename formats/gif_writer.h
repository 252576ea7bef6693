// An animation as a looping GIF89a file, through giflib.
#pragma once

#include "formats/animation.h"
#include "platform/core/output_file.h"

// Writes the animation to out. The first frame's palette is the
// global colour table and the screen's background; a frame whose palette differs carries its own
// as a local table. The transparent index stays the transparent index: no index is moved. The
// delay is the animation's, rounded to centiseconds and at least 2. Each frame after the first
// stores only the rectangle where the picture changes. Raises out's failure (CFileError) with the
// reason when the animation cannot be written.
void WriteGif(const CAnimation& anim, CByteSink& out);
