#include "formats/sheet_layout.h"

CSheetLayout CSheetLayout::Of(const CFlicFile& flic, int nColumns)
{
    CSheetLayout layout;
    layout.nCellWidth = flic.m_header.width;
    layout.nCellHeight = flic.m_header.height;
    layout.nFrames = flic.m_pFrames != nullptr ? flic.GetFrameCount() : 0;
    layout.bOrdinary = flic.IsOrdinary();
    if (!layout.bOrdinary) {
        layout.nRows = flic.m_header.rows;
        layout.nColumns = LONGLONG{flic.m_header.lastColumn} + 1;
    } else if (layout.nFrames > 0) {
        layout.nColumns = nColumns > 0 ? nColumns : layout.nFrames;
        layout.nRows = (layout.nFrames + layout.nColumns - 1) / layout.nColumns;
    }
    return layout;
}
