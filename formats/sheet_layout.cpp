#include "formats/sheet_layout.h"

#include <algorithm>

CSheetLayout CSheetLayout::Make(LONG nCellWidth, LONG nCellHeight, LONGLONG nGroups, LONGLONG nGroupLength,
                                LONGLONG nColumns, bool bOrdinary)
{
    CSheetLayout layout;
    layout.nCellWidth = nCellWidth;
    layout.nCellHeight = nCellHeight;
    layout.bOrdinary = bOrdinary;
    if (nGroups <= 0 || nGroupLength <= 0 || nColumns <= 0)
        return layout;
    layout.nGroups = nGroups;
    layout.nGroupLength = nGroupLength;
    layout.nFrames = nGroups * nGroupLength;
    layout.nColumns = nColumns;
    layout.nRowsPerGroup = (nGroupLength + nColumns - 1) / nColumns;
    layout.nRows = nGroups * layout.nRowsPerGroup;
    return layout;
}

CSheetLayout CSheetLayout::Of(const CFlicFile& flic, const CSheetLayoutOptions& options)
{
    const LONG w = flic.GetWidth();
    const LONG h = flic.GetHeight();
    const LONGLONG nFrames = flic.GetFrameCount();
    const bool bOrdinary = flic.IsOrdinary();
    const LONGLONG nGroups = bOrdinary ? (nFrames > 0 ? 1 : 0) : flic.GetRows();
    const LONGLONG nGroupLength = bOrdinary ? nFrames : flic.GetColumns();
    LONGLONG nColumns = options.nColumns;
    if (nColumns <= 0)
        nColumns = w > 0 ? std::clamp(options.nMaxSize / w, LONGLONG{1}, std::max(nGroupLength, LONGLONG{1})) : 1;
    return Make(w, h, nGroups, nGroupLength, nColumns, bOrdinary);
}

LONGLONG CSheetLayout::GetFrameAt(LONGLONG nRow, LONGLONG nColumn) const
{
    const LONGLONG nStep = nRow % nRowsPerGroup * nColumns + nColumn;
    return nStep < nGroupLength ? nRow / nRowsPerGroup * nGroupLength + nStep : -1;
}

std::string CSheetLayout::CheckFits(LONGLONG nMaxSize) const
{
    if (GetWidth() <= nMaxSize && GetHeight() <= nMaxSize)
        return {};
    return "makes a sheet of " + std::to_string(GetWidth()) + " x " + std::to_string(GetHeight()) + " pixels (" +
           std::to_string(nRows) + " rows of " + std::to_string(nColumns) + " cells of " + std::to_string(nCellWidth) +
           " x " + std::to_string(nCellHeight) + "), more than --max-size " + std::to_string(nMaxSize) +
           " allows either way";
}
