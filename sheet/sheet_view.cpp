/*
 * Works out where the sheet and the current cell lie in the client area and paints them there.
 * Sizes are computed afresh from the sheet or the animation at each call, so a newly loaded file
 * or zoom needs no update here. PaintSheet and PaintCell take their targets from the same
 * rectangles that callers can ask for, and an empty rectangle means that nothing is painted. The
 * bitmaps kept between ticks are scratch space, not a cache of earlier pictures.
 */
#include "sheet/sheet_view.h"

#include <algorithm>

void CSheetView::SetZoom(int nZoom)
{
    m_nZoom = std::clamp(nZoom, kMinZoom, kMaxZoom);
}

int CSheetView::GetStepCount() const
{
    // The 64-bit frame count is capped before it is narrowed, as a larger one could turn negative.
    if (IsOrdinary())
        return static_cast<int>(std::min<LONGLONG>(m_flic.GetFrameCount(), 0x7FFFFFFF));
    return std::max(m_sheet.m_nCols, LONG{0});
}

CRect CSheetView::GetSheetRect() const
{
    if (IsOrdinary() || m_sheet.m_nCols <= 0 || m_sheet.m_nRows <= 0 || m_sheet.m_nWidth <= 0 || m_sheet.m_nHeight <= 0)
        return CRect();
    return CRect(0, 0, m_sheet.m_nCols * m_sheet.m_nWidth * m_nZoom, m_sheet.m_nRows * m_sheet.m_nHeight * m_nZoom);
}

CRect CSheetView::GetCellRect() const
{
    if (IsOrdinary()) {
        const int cx = m_flic.GetWidth();
        const int cy = m_flic.GetHeight();
        return cx > 0 && cy > 0 ? CRect(0, 0, cx * m_nZoom, cy * m_nZoom) : CRect();
    }
    if (m_sheet.m_nWidth <= 0 || m_sheet.m_nHeight <= 0)
        return CRect();
    // The gap is not zoomed: 8 columns of 32 pixels at zoom 2 end at 512, so the cell runs from
    // 532 to 596.
    const int x = m_sheet.m_nCols * m_sheet.m_nWidth * m_nZoom + kCellGap;
    return CRect(x, 0, x + m_sheet.m_nWidth * m_nZoom, m_sheet.m_nHeight * m_nZoom);
}

CSize CSheetView::GetExtent() const
{
    const CRect rcSheet = GetSheetRect();
    const CRect rcCell = GetCellRect();
    // Both rectangles start at the top, but either may be the taller. With 4 rows of 32 pixels in
    // that example, the sheet gives the height, 256, and the cell the width, 596.
    return CSize(std::max(rcSheet.right, rcCell.right), std::max(rcSheet.bottom, rcCell.bottom));
}

void CSheetView::PaintSheet(CDC& dc) const
{
    const CRect rc = GetSheetRect();
    if (rc.IsRectEmpty())
        return;
    CDC dcMem;
    dcMem.CreateCompatibleDC(&dc);
    // The cast only satisfies SelectObject's parameter; the sheet is just read as the source of
    // the copy.
    CBitmap* pOldBitmap = dcMem.SelectObject(const_cast<CSpriteSheet*>(&m_sheet));
    dc.TransparentBlt(0, 0, rc.Width(), rc.Height(), &dcMem, 0, 0, m_sheet.m_nCols * m_sheet.m_nWidth,
                      m_sheet.m_nRows * m_sheet.m_nHeight, m_sheet.m_crTransparent);
    dcMem.SelectObject(pOldBitmap);
}

void CSheetView::PaintCell(CDC& dc, unsigned nStep, int nRow)
{
    const CRect rc = GetCellRect();
    const int nSteps = GetStepCount();
    // Also keeps the remainder below from dividing by zero.
    if (rc.IsRectEmpty() || nSteps <= 0)
        return;
    // An unsigned remainder stays in range however far the counter has run.
    const int nColumn = static_cast<int>(nStep % static_cast<unsigned>(nSteps));
    if (IsOrdinary()) {
        const int cx = m_flic.GetWidth();
        const int cy = m_flic.GetHeight();
        if (!PrepareBitmap(m_frame, cx, cy))
            return;
        // Each frame of an ordinary file is seen through its own palette, opaque.
        DWORD lut[kPaletteSize];
        // Converting the palette once per tick leaves a single table lookup for each pixel.
        for (int p = 0; p < kPaletteSize; ++p)
            lut[p] = PixelFromColorref(m_flic.GetFramePalette(nColumn)[p]);
        CSurface* pSurface = m_frame.GetSurface();
        const BYTE* pIn = m_flic.GetFramePixels(nColumn);
        DWORD* pOut = pSurface->GetBits();
        const auto nPixels = static_cast<std::size_t>(pSurface->GetPixelCount());
        // Frame and surface are walked as one run in the same order, which relies on PrepareBitmap
        // having made the surface exactly cx by cy.
        for (std::size_t i = 0; i < nPixels; ++i)
            pOut[i] = lut[pIn[i]];
        CDC dcMem;
        dcMem.CreateCompatibleDC(&dc);
        CBitmap* pOldBitmap = dcMem.SelectObject(&m_frame);
        dc.StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &dcMem, 0, 0, cx, cy, SRCCOPY);
        dcMem.SelectObject(pOldBitmap);
        return;
    }
    const int W = m_sheet.m_nWidth;
    const int H = m_sheet.m_nHeight;
    CDC dcMem;
    dcMem.CreateCompatibleDC(&dc);
    CBitmap* pOldBitmap = dcMem.SelectObject(const_cast<CSpriteSheet*>(&m_sheet));
    // At zoom 1 the target has the cell's own size, so no intermediate bitmap is needed.
    if (m_nZoom == 1) {
        dc.FillSolidRect(rc, RGB(255, 255, 255));
        // The cell's transparent pixels show the white beneath; a row past the sheet's last
        // copies nothing, since the copy is clipped to the sheet.
        dc.TransparentBlt(rc.left, rc.top, W, H, &dcMem, nColumn * W, nRow * H, W, H, m_sheet.m_crTransparent);
    } else if (PrepareBitmap(m_cell, W, H)) {
        // Zoomed, the same white and masked cell is made at its own size and then copied up:
        // the window's pixels are written once instead of filled and then blended.
        CDC dcCell;
        dcCell.CreateCompatibleDC(&dc);
        CBitmap* pOldCell = dcCell.SelectObject(&m_cell);
        dcCell.FillSolidRect(0, 0, W, H, RGB(255, 255, 255));
        dcCell.TransparentBlt(0, 0, W, H, &dcMem, nColumn * W, nRow * H, W, H, m_sheet.m_crTransparent);
        dc.StretchBlt(rc.left, rc.top, rc.Width(), rc.Height(), &dcCell, 0, 0, W, H, SRCCOPY);
        // The bitmap must leave the context before a later PrepareBitmap can delete it; GDI does
        // not delete a bitmap that is still selected.
        dcCell.SelectObject(pOldCell);
    }
    dcMem.SelectObject(pOldBitmap);
}

bool CSheetView::PrepareBitmap(CBitmap& bitmap, int cx, int cy)
{
    // A reused bitmap still holds the last tick's picture, so callers must overwrite every pixel:
    // the frame loop writes them all, and the zoomed cell is first filled with white.
    if (bitmap.GetBitmapSize() == CSize(cx, cy))
        return true;
    // The old bitmap goes first, so that the object is free to own the new one.
    bitmap.DeleteObject();
    return bitmap.CreateBitmap(cx, cy, 1, 32, nullptr) != FALSE;
}
