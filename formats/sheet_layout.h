// Where each frame of an animation stands in its exported sheet. The frames come in groups: a
// grid file's rows (its directions), or an ordinary animation's one sequence. Each group starts
// a new row of cells and fills rows of K cells, left to right, so a grid file whose rows fit keeps
// its grid, and a longer group wraps onto the rows below it; the cells of a group's last row past
// its last frame stay empty. Frame k's rectangle is at (GetCellX(k), GetCellY(k)), width x height.
#pragma once

#include <string>

#include "flic/flic_file.h"

struct CSheetLayoutOptions {
    // Cells to a row; 0: as many as fit in nMaxSize, and a grid file's own columns when they do.
    LONGLONG nColumns = 0;
    // The longest side a sheet may have: WebGL's usual texture limit by default.
    LONGLONG nMaxSize = 8192;
};

struct CSheetLayout {
    // The layout of a loaded animation.
    static CSheetLayout Of(const CFlicFile& flic, const CSheetLayoutOptions& options = {});
    // nGroups groups of nGroupLength frames of w x h pixels, in rows of nColumns cells.
    static CSheetLayout Make(LONG nCellWidth, LONG nCellHeight, LONGLONG nGroups, LONGLONG nGroupLength,
                             LONGLONG nColumns, bool bOrdinary);

    LONGLONG GetWidth() const { return LONGLONG{nCellWidth} * nColumns; }
    LONGLONG GetHeight() const { return LONGLONG{nCellHeight} * nRows; }
    bool IsEmpty() const { return GetWidth() <= 0 || GetHeight() <= 0; }
    // The frame in a cell, or -1 for an empty one.
    LONGLONG GetFrameAt(LONGLONG nRow, LONGLONG nColumn) const;
    LONGLONG GetCellColumn(LONGLONG nFrame) const { return nFrame % nGroupLength % nColumns; }
    LONGLONG GetCellRow(LONGLONG nFrame) const
    {
        return nFrame / nGroupLength * nRowsPerGroup + nFrame % nGroupLength / nColumns;
    }
    LONGLONG GetCellX(LONGLONG nFrame) const { return GetCellColumn(nFrame) * nCellWidth; }
    LONGLONG GetCellY(LONGLONG nFrame) const { return GetCellRow(nFrame) * nCellHeight; }
    // Why the sheet does not fit in nMaxSize x nMaxSize pixels ("" when it does), for a message
    // that begins with the input's name.
    std::string CheckFits(LONGLONG nMaxSize) const;

    LONG nCellWidth = 0;
    LONG nCellHeight = 0;
    LONGLONG nRows = 0;     // rows of cells in the sheet
    LONGLONG nColumns = 0;  // cells in a row of the sheet
    LONGLONG nFrames = 0;
    LONGLONG nGroups = 0;       // a grid file's rows, or 1
    LONGLONG nGroupLength = 0;  // a grid file's columns, or an ordinary file's frames
    LONGLONG nRowsPerGroup = 0;
    bool bOrdinary = false;
};
