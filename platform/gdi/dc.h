// CDC: a device context wrapper. It owns its handle: the destructor deletes it, unless it was
// detached first. A memory context draws on the bitmap selected into it; a context made by
// AttachSurface (the window layer's window and paint contexts) draws on a surface kept elsewhere.
#pragma once

#include "platform/gdi/gdi_object.h"

class CDC : public CObject {
public:
    CDC() = default;
    ~CDC() override;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    // Takes over a handle; refused for null and while a handle is held.
    BOOL Attach(HDC hDC);
    HDC Detach();

    // A memory context compatible with pDC (which may be null).
    BOOL CreateCompatibleDC(CDC* pDC);
    // A context drawing on pSurface, which must outlive it; onChanged runs when it is deleted
    // and it changed something; with bands, in the coordinates of the picture they place on the
    // surface (see AfxCreateSurfaceDC).
    BOOL AttachSurface(CSurface* pSurface, DCChangedHook onChanged = {}, std::vector<CSurfaceBand> bands = {});
    BOOL DeleteDC();

    // Selects a bitmap (null or an empty CBitmap deselects) and returns the wrapper of the
    // bitmap it replaces, or null when there was none or the selection failed.
    CBitmap* SelectObject(CBitmap* pBitmap);
    HGDIOBJ SelectObject(HGDIOBJ hObject);
    CBitmap* GetCurrentBitmap() const;
    // The surface drawn on, or null.
    CSurface* GetSurface() const;

    // Limits drawing to the part of the current clip rectangle inside the rectangle.
    BOOL IntersectClipRect(LPCRECT lpRect);
    BOOL IntersectClipRect(int x1, int y1, int x2, int y2);
    // The rectangle drawing is limited to: the target's bounds within the clip rectangle.
    CRect GetClipBox() const;

    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    BOOL TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                        int nSrcWidth, int nSrcHeight, UINT clrTransparent);
    BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
    BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                    int nSrcHeight, DWORD dwRop);
    BOOL DrawIcon(int x, int y, HICON hIcon);
    BOOL DrawIcon(POINT point, HICON hIcon) { return DrawIcon(point.x, point.y, hIcon); }
    COLORREF GetPixel(int x, int y) const;
    COLORREF SetPixel(int x, int y, COLORREF clr);

    HDC m_hDC = nullptr;
};
