// CSheetView: where the viewer's window shows a loaded animation, and the two paintings of it.
// The whole sheet goes at the top left of the client area; the animation cell 20 pixels right of
// it, at the top. A tick paints that cell: white, then one sheet cell through the key. An
// ordinary animation has no sheet: its current frame, opaque, takes the top left instead.
// Everything is scaled by the zoom (1 to 4), pixel for pixel. The viewer, the benchmark and the
// tests paint through these routines only.
#pragma once

#include "flic/flic_file.h"
#include "platform/gdi/dc.h"
#include "sheet/sprite_sheet.h"

class CSheetView {
public:
    static constexpr int kCellGap = 20;
    static constexpr int kMinZoom = 1;
    static constexpr int kMaxZoom = 4;

    // Draws from sheet (a grid file) or from the frames of flic (an ordinary file); both must
    // outlive the view.
    CSheetView(const CSpriteSheet& sheet, const CFlicFile& flic) : m_sheet(sheet), m_flic(flic) {}

    // The zoom is clamped to 1..4.
    void SetZoom(int nZoom);
    int GetZoom() const { return m_nZoom; }

    bool IsOrdinary() const { return m_flic.IsOrdinary(); }
    // The steps one direction cycles through: the sheet's columns, or an ordinary file's frames.
    int GetStepCount() const;

    // The painted rectangles in client pixels, zoomed; empty when there is nothing to show.
    CRect GetSheetRect() const;
    CRect GetCellRect() const;
    // The right and bottom edges of everything the view paints.
    CSize GetExtent() const;

    // Paints the whole sheet (an ordinary file: nothing) on the window's context.
    void PaintSheet(CDC& dc) const;
    // Paints one tick's cell: the sheet cell at (nStep mod the step count, nRow) through the key
    // on white, or an ordinary file's frame nStep mod its frame count, opaque. A row outside the
    // sheet leaves the cell white.
    void PaintCell(CDC& dc, unsigned nStep, int nRow);

private:
    const CSpriteSheet& m_sheet;
    const CFlicFile& m_flic;
    int m_nZoom = 1;
    // Made once at the size asked for, or again when it changes; false when it cannot be had.
    static bool PrepareBitmap(CBitmap& bitmap, int cx, int cy);

    // An ordinary file's frame in its own palette, redrawn at every tick.
    CBitmap m_frame;
    // A zoomed tick's cell at its own size, white beneath.
    CBitmap m_cell;
};
