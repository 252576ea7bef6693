// Where each frame of an animation stands in its exported sheet. A grid file keeps its grid: row r
// holds frames r x C to r x C + C - 1. An ordinary animation's frames run left to right in rows
// of K columns (all frames in one row unless asked otherwise), the last row's cells past the last
// frame left empty. Either way frame k is the cell at column k mod C, row k / C, so tools can crop
// frame k at x = (k mod C) x width, y = (k / C) x height.
#pragma once

#include "flic/flic_file.h"

struct CSheetLayout {
    // The layout of a loaded animation; nColumns (above 0) wraps an ordinary animation's frames
    // into rows of that many cells and is ignored for grid files, which keep their own.
    static CSheetLayout Of(const CFlicFile& flic, int nColumns = 0);

    LONGLONG GetWidth() const { return LONGLONG{nCellWidth} * nColumns; }
    LONGLONG GetHeight() const { return LONGLONG{nCellHeight} * nRows; }
    bool IsEmpty() const { return GetWidth() <= 0 || GetHeight() <= 0; }
    // The frame in a cell, or -1 for an empty one.
    LONGLONG GetFrameAt(LONGLONG nRow, LONGLONG nColumn) const
    {
        const LONGLONG k = nRow * nColumns + nColumn;
        return k < nFrames ? k : -1;
    }

    LONG nCellWidth = 0;
    LONG nCellHeight = 0;
    LONGLONG nRows = 0;
    LONGLONG nColumns = 0;
    LONGLONG nFrames = 0;
    bool bOrdinary = false;
};
