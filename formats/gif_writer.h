// An animation as a looping GIF89a file, through giflib.
#pragma once

#include "formats/animation.h"
#include "platform/core/output_file.h"

// Writes the animation to out. The first frame's palette is the
// global colour table and the screen's background; a frame whose palette differs carries its own
// as a local table. An animation with a transparent index keeps its indices and 256-entry
// tables; an opaque one's used indices are numbered anew, in palette order, in tables only as
// large as they need. Delays are whole centiseconds, at least 2, chosen so that frame k starts
// within 5 ms of k times the animation's delay; a frame that shows the same as the one before is
// not written again, the one before shows longer. Each frame after the first stores only the
// rectangle where the picture changes, its unchanged pixels transparent. Raises out's failure
// (CFileError) with the reason when the animation cannot be written.
void WriteGif(const CAnimation& anim, CByteSink& out);
