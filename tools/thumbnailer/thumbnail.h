// A file manager's thumbnail of an animation: the picture a user knows the sprite by, scaled to
// fit a square of the size asked for, as a PNG file.
#pragma once

#include <string>

// The largest size asked for that is honoured; larger sizes are refused. File managers ask for
// 128 to 1024.
inline constexpr int kMaxThumbnailSize = 4096;

struct CThumbnailSize {
    int nWidth = 0;
    int nHeight = 0;
};

// The size of the thumbnail of a picture of nWidth x nHeight (both above 0) that fits nSize:
// a larger picture is shrunk until its longer side is nSize, a smaller one grown by the largest
// whole factor that fits, so that every sprite pixel stays a square of the same size; the
// aspect is kept, and neither side is below 1.
CThumbnailSize FitThumbnail(int nWidth, int nHeight, int nSize);

// The path that an argument names: a path as it is, or a local file:// URI decoded (as the
// file manager's %u gives it). Raises CFileError for another kind of URI.
std::string PathFromArgument(const std::string& argument);

// Writes the thumbnail of the animation at input to output: a grid file's first cell of the
// south row (row 1; row 0 when the grid has one row), transparent where the sheet is; an
// ordinary animation's first frame, opaque. The PNG is 8-bit RGBA, not interlaced, scaled with
// nearest neighbours so that pixel art stays sharp. The whole PNG is made before the output is
// touched: an existing file is filled in place (file managers hand over an empty file to fill and
// read it through the handle they keep), any other name gets a new file under a temporary name,
// renamed into place. The input is never written. Raises the loader's exceptions or
// CFileError; no thumbnail is left at output then.
void WriteThumbnail(const std::string& input, const std::string& output, int nSize);
