// An animation as a looping GIF89a file, through giflib.
#pragma once

#include "formats/animation.h"
#include "platform/core/output_file.h"

// Writes the animation to out. The first frame's palette is the
// global colour table and the screen's background; a frame whose palette differs carries its own
// as a local table. The transparent index stays the transparent index: no index is moved. Each
// frame's delay is in whole centiseconds, at least 2, chosen so that frame k starts within 5 ms
// of k times the animation's delay. Each frame after the first stores only the rectangle where
// the picture changes. Raises out's failure (CFileError) with the reason when the animation
// cannot be written.
void WriteGif(const CAnimation& anim, CByteSink& out);
