// CSpriteSheet: all frames of an animation as one 32-bit bitmap of rows x columns cells. The
// cell in row i and column j shows frame i x m_nCols + j, every cell in the first frame's colours.
#pragma once

#include "flic/flic_file.h"
#include "platform/gdi/gdi_object.h"

// A sheet's words and geometry before they become its bitmap: made without the graphics
// objects, so on any thread, and handed to the sheet on the thread that paints it.
struct CSpriteSheetPixels {
    LONG nWidth = 0, nHeight = 0, nRows = 0, nCols = 0;
    COLORREF crTransparent = 0;
    CPixelBuffer pWords;  // null when a size is 0 or less
};

class CSpriteSheet : public CBitmap {
public:
    CSpriteSheet() = default;
    ~CSpriteSheet() override;

    // Builds the sheet from a loaded animation. A sheet of more than 2^31 - 1 bytes, or memory
    // that cannot be had, raises CMemoryException before anything changes. Otherwise the
    // geometry and key are recorded and, when every size is above 0, the bitmap replaces any
    // earlier one; a cell whose frame does not exist shows the key colour. A sheet of a million
    // pixels or more is written on up to four threads, all done when Build returns.
    void Build(const CFlicFile* pFlic) { TakePixels(MakePixels(pFlic)); }
    // Build in two steps: the words and geometry of the animation's sheet, raising
    // CMemoryException as Build does; then the sheet records them and takes the words as its
    // bitmap.
    static CSpriteSheetPixels MakePixels(const CFlicFile* pFlic);
    void TakePixels(CSpriteSheetPixels pixels);

    LONG m_nWidth = 0;   // cell width: the header's width
    LONG m_nHeight = 0;  // cell height: the header's height
    LONG m_nRows = 0;    // rows (directions): the header's rows
    LONG m_nCols = 0;    // columns (animation steps): the header's lastColumn + 1
    COLORREF m_crTransparent = 0;  // entry 255 of the first frame's palette
};
