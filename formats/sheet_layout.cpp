#include "formats/sheet_layout.h"

CSheetLayout CSheetLayout::Of(const CFlicFile& flic, int nColumns)
{
    CSheetLayout layout;
    layout.nCellWidth = flic.GetWidth();
    layout.nCellHeight = flic.GetHeight();
    layout.nFrames = flic.GetFrameCount();
    layout.bOrdinary = flic.IsOrdinary();
    if (!layout.bOrdinary) {
        layout.nRows = flic.GetRows();
        layout.nColumns = flic.GetColumns();
    } else if (layout.nFrames > 0) {
        layout.nColumns = nColumns > 0 ? nColumns : layout.nFrames;
        layout.nRows = (layout.nFrames + layout.nColumns - 1) / layout.nColumns;
    }
    return layout;
}
