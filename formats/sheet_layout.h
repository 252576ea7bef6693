// Where each frame of an animation stands in its exported sheet. The frames come in groups: a
// grid file's rows (its directions), or an ordinary animation's one sequence. Each group starts
// a new row of cells and fills rows of K cells, left to right, so a grid file whose rows fit keeps
// its grid, and a longer group wraps onto the rows below it; the cells of a group's last row past
// its last frame stay empty.
//
// Atlas options change what a cell holds and where it stands. Padding puts that many transparent
// pixels between cells and around the sheet's border. Extrusion repeats each frame's edge pixels
// outwards around it, as texture packers do against sampling past a frame's edge; it adds to the
// padding: each cell is the frame plus the extrusion on every side, and the padding lies between
// those. Trimming cuts each frame to the box of its opaque pixels (a wholly transparent frame to
// its top left pixel), and the cells shrink to the largest box, each box at its cell's top left.
// Packing places the boxes with a shelf packer instead of in cells.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "flic/flic_file.h"

struct CSheetLayoutOptions {
    // Cells to a row; 0: as many as fit in nMaxSize, and a grid file's own columns when they do.
    LONGLONG nColumns = 0;
    // The longest side a sheet may have: WebGL's usual texture limit by default.
    LONGLONG nMaxSize = 8192;
    bool bTrim = false;    // each frame cut to its opaque box
    bool bPacked = false;  // the frames placed by the packer, not in rows of cells
    LONG nPadding = 0;     // transparent pixels between cells and around the border
    LONG nExtrude = 0;     // times each frame's edge pixels repeat around it
};

struct CSheetRect {
    LONGLONG x = 0;
    LONGLONG y = 0;
    LONGLONG w = 0;
    LONGLONG h = 0;
    bool operator==(const CSheetRect&) const = default;
};

struct CSheetLayout {
    // The layout of a loaded animation; trimming reads its frames.
    static CSheetLayout Of(const CFlicFile& flic, const CSheetLayoutOptions& options = {});
    // nGroups groups of nGroupLength frames of w x h pixels, in rows of nColumns cells.
    static CSheetLayout Make(LONG nCellWidth, LONG nCellHeight, LONGLONG nGroups, LONGLONG nGroupLength,
                             LONGLONG nColumns, bool bOrdinary);

    // A cell with the extrusion on both sides and the padding after it.
    LONGLONG GetPitchX() const { return LONGLONG{nCellWidth} + 2 * LONGLONG{nExtrude} + nPadding; }
    LONGLONG GetPitchY() const { return LONGLONG{nCellHeight} + 2 * LONGLONG{nExtrude} + nPadding; }
    LONGLONG GetWidth() const { return bPacked ? nPackedWidth : nColumns * GetPitchX() + nPadding; }
    LONGLONG GetHeight() const { return bPacked ? nPackedHeight : nRows * GetPitchY() + nPadding; }
    bool IsEmpty() const { return nFrames <= 0 || nCellWidth <= 0 || nCellHeight <= 0; }
    // The frame in a cell, or -1 for an empty one.
    LONGLONG GetFrameAt(LONGLONG nRow, LONGLONG nColumn) const;
    LONGLONG GetCellColumn(LONGLONG nFrame) const { return nFrame % nGroupLength % nColumns; }
    LONGLONG GetCellRow(LONGLONG nFrame) const
    {
        return nFrame / nGroupLength * nRowsPerGroup + nFrame % nGroupLength / nColumns;
    }
    // The top left of the cell's frame (inside the padding and the extrusion).
    LONGLONG GetCellX(LONGLONG nFrame) const { return nPadding + nExtrude + GetCellColumn(nFrame) * GetPitchX(); }
    LONGLONG GetCellY(LONGLONG nFrame) const { return nPadding + nExtrude + GetCellRow(nFrame) * GetPitchY(); }
    // The part of frame k that the sheet shows, in the frame: its opaque box when trimmed, else
    // all of it.
    CSheetRect GetSourceRect(LONGLONG k) const
    {
        return boxes.empty() ? CSheetRect{0, 0, nFrameWidth, nFrameHeight} : boxes[static_cast<std::size_t>(k)];
    }
    // Where that part stands on the sheet, without the extrusion around it.
    CSheetRect GetFrameRect(LONGLONG k) const;
    // Whether some pixels of the sheet show no frame: padding, empty cells, trimmed or packed frames.
    bool HasGaps() const { return bPacked || bTrimmed || nPadding > 0 || nRows * nColumns > nFrames; }
    // Calls f(k, nLine) for every frame whose extruded rectangle covers row y of the sheet, nLine
    // being the row's line of the frame's source rectangle: -nExtrude to its height + nExtrude - 1.
    template <class F>
    void ForEachFrameInRow(LONGLONG y, F f) const;
    // Why the sheet does not fit in nMaxSize x nMaxSize pixels ("" when it does), for a message
    // that begins with the input's name.
    std::string CheckFits(LONGLONG nMaxSize) const;

    LONG nCellWidth = 0;
    LONG nCellHeight = 0;
    LONG nFrameWidth = 0;   // the animation's frames: the cells' size unless trimmed
    LONG nFrameHeight = 0;
    LONGLONG nRows = 0;     // rows of cells in the sheet
    LONGLONG nColumns = 0;  // cells in a row of the sheet
    LONGLONG nFrames = 0;
    LONGLONG nGroups = 0;       // a grid file's rows, or 1
    LONGLONG nGroupLength = 0;  // a grid file's columns, or an ordinary file's frames
    LONGLONG nRowsPerGroup = 0;
    bool bOrdinary = false;
    LONG nPadding = 0;
    LONG nExtrude = 0;
    bool bTrimmed = false;
    bool bPacked = false;
    std::vector<CSheetRect> boxes;  // trimmed: each frame's opaque box in the frame
    // Packed: the sheet's size, each frame's place (its box's top left), the frames in order of
    // their top and the tallest box, by which a row finds its frames.
    LONGLONG nPackedWidth = 0;
    LONGLONG nPackedHeight = 0;
    std::vector<CSheetRect> places;
    std::vector<LONGLONG> byTop;
    LONGLONG nTallest = 0;
};

inline CSheetRect CSheetLayout::GetFrameRect(LONGLONG k) const
{
    const CSheetRect source = GetSourceRect(k);
    if (bPacked) {
        const CSheetRect& place = places[static_cast<std::size_t>(k)];
        return {place.x, place.y, source.w, source.h};
    }
    return {GetCellX(k), GetCellY(k), source.w, source.h};
}

template <class F>
void CSheetLayout::ForEachFrameInRow(LONGLONG y, F f) const
{
    const LONGLONG e = nExtrude;
    if (bPacked) {
        // A box is at most nTallest high, so only those whose top is that close above can reach y.
        const auto first = std::partition_point(byTop.begin(), byTop.end(), [&](LONGLONG k) {
            return places[static_cast<std::size_t>(k)].y - e <= y - nTallest - 2 * e;
        });
        for (auto it = first; it != byTop.end() && places[static_cast<std::size_t>(*it)].y - e <= y; ++it) {
            const LONGLONG nLine = y - places[static_cast<std::size_t>(*it)].y;
            if (nLine < GetSourceRect(*it).h + e)
                f(*it, nLine);
        }
        return;
    }
    if (y < nPadding)
        return;
    const LONGLONG nRow = (y - nPadding) / GetPitchY();
    const LONGLONG nLine = (y - nPadding) % GetPitchY() - e;
    if (nRow >= nRows || nLine >= nCellHeight + e)
        return;  // the padding below a row
    for (LONGLONG j = 0; j < nColumns; ++j) {
        const LONGLONG k = GetFrameAt(nRow, j);
        if (k < 0)
            break;  // the empty cells that end a group
        if (!bTrimmed || nLine < boxes[static_cast<std::size_t>(k)].h + e)
            f(k, nLine);
    }
}
