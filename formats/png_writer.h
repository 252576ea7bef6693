// PNG files through libpng, the rows produced by the caller one at a time, so that no whole
// picture needs to be held in memory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/output_file.h"
#include "platform/core/types.h"

// libpng's readers, and most tools built on them, refuse pictures wider or higher than this
// (libpng's own default limit), whatever the format allows.
inline constexpr LONGLONG kMaxPngReadableSide = 1000000;

enum class CPngColorType {
    palette,  // 8-bit indices into a palette of up to 256 colours
    rgb,      // 8 bits each of red, green, blue
    rgba,     // red, green, blue, alpha
};

// The row filter. NONE is the fastest through libpng; UP (each byte less the one above) costs
// little more and makes repeated rows nearly free; adaptive is libpng's choice per row, smaller
// for small pictures and about twice as slow. upInStrips is UP where the picture is deflated in
// strips and NONE through libpng: for a sheet's RGBA rows UP measured both smaller and faster in
// strips (the zeros it leaves where a row repeats the one above deflate fast), NONE faster
// through libpng on one thread.
enum class CPngFilter { none, up, upInStrips, adaptive };

struct CPngFormat {
    UINT nWidth = 0;
    UINT nHeight = 0;
    CPngColorType type = CPngColorType::rgba;
    // For a palette image: red, green, blue of each entry, and the alpha of the first entries
    // (the rest are opaque; empty: no transparency chunk).
    std::vector<BYTE> palette;
    std::vector<BYTE> transparency;
    CPngFilter filter = CPngFilter::none;
    // tEXt chunks, written before the image data: keyword, Latin-1 text.
    std::vector<std::pair<std::string, std::string>> texts;
    int nDeflateLevel = 6;
    // More than one: a picture of a million pixels or more is deflated in strips (any filter but
    // adaptive) on that many threads beside the calling one; its rows are then asked for on those
    // threads, several at once.
    int nThreads = 1;

    // Bytes in one row: 1, 3 or 4 a pixel.
    std::size_t GetRowBytes() const;
};

// Fills pRow (GetRowBytes() bytes) with row y. On one thread rows are asked for in order, each
// once; on several (see nThreads), in no set order, some twice: each strip is seeded with the rows
// before it.
using CPngRowSource = std::function<void(UINT y, BYTE* pRow)>;

// Writes the image to out; raises out's failure (CFileError) with libpng's account of it.
void WritePng(CByteSink& out, const CPngFormat& format, const CPngRowSource& rows);

// Writes the image to a file through COutputFile (a temporary name, renamed when complete);
// raises CFileError.
void WritePngFile(const std::string& path, const CPngFormat& format, const CPngRowSource& rows);
