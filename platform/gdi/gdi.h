// The graphics services on handles: bitmaps, icons and device contexts. Every call checks its
// handles; a handle that is null, already deleted or of the wrong kind makes the call fail
// (FALSE, null or 0) without touching anything.
#pragma once

#include <functional>
#include <vector>

#include "platform/gdi/surface.h"

// --- Bitmaps -------------------------------------------------------------------------------

// A bitmap holding its own copy of the words (32-bit pixels, rows from the top, nWidth words a
// row), or black when lpBits is null. Only 1 plane of 32 bits per pixel is made; any other
// format, a size of 0 or less, or memory that cannot be had gives null.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitsPerPixel, const void* lpBits);

// A bitmap that takes over pixels (at least cx x cy words) instead of copying them. The buffer
// is the bitmap's from the call on; on failure (sizes of 0 or less, no memory) it is freed and
// the result is null.
HBITMAP AfxCreateBitmapFromPixels(int cx, int cy, CPixelBuffer pixels);

// Frees a graphics object. A bitmap still selected into a device context stays readable there
// until it is deselected or the context is deleted; its handle is invalid at once.
BOOL DeleteObject(HGDIOBJ hObject);

// OBJ_BITMAP for a live bitmap, 0 for anything else.
int GetObjectType(HGDIOBJ hObject);

// The handle as a bitmap handle when it names a live bitmap, else null.
HBITMAP AfxAsBitmap(HGDIOBJ hObject);
// The pixels of a live bitmap, or null.
CSurface* AfxGetBitmapSurface(HBITMAP hBitmap);

// --- Icons ---------------------------------------------------------------------------------

// A software icon: a colour picture and a mask, made from cx x cy ARGB words (alpha in bits
// 24-31, then red, green, blue). A pixel belongs to the icon's shape when its alpha is 128 or
// more. Null for sizes of 0 or less, null pixels or no memory.
HICON AfxCreateIconFromARGB(int cx, int cy, const DWORD* pArgb);
BOOL DestroyIcon(HICON hIcon);
// The icon's size, or 0 x 0 for an invalid handle.
CSize AfxGetIconSize(HICON hIcon);
// The icon as ARGB words: its colours, alpha 255 inside the mask and 0 outside. Empty for an
// invalid handle.
std::vector<DWORD> AfxGetIconARGB(HICON hIcon);

// --- Device contexts -----------------------------------------------------------------------

// Called when a device context that drew on a surface is deleted, with the bounds of all it
// changed there; not called when it changed nothing.
using DCChangedHook = std::function<void(const CRect& rcChanged)>;

// A memory device context, with no bitmap selected: it draws nothing and copies nothing until a
// bitmap is selected into it. hdc may be null or any live device context.
HDC CreateCompatibleDC(HDC hdc);
// A part of a larger picture that a surface holds: the picture's rectangle rcClient is kept at
// ptSurface on the surface (a window's client area, of which the surface holds what shows).
struct CSurfaceBand {
    CRect rcClient;
    CPoint ptSurface;
};

// A device context drawing on a surface kept by the caller, which must outlive it; bitmaps
// cannot be selected into it. The hook, when given, runs at DeleteDC. Given bands, the context
// draws in the picture's coordinates, only inside the bands, each band's part at its place on
// the surface: clip rectangles, the clip box and pixels are in the picture's coordinates, the
// hook's bounds in the surface's. Such a context cannot be the source of a copy.
HDC AfxCreateSurfaceDC(CSurface* pSurface, DCChangedHook onChanged = {}, std::vector<CSurfaceBand> bands = {});
// Deletes a device context of either kind; a bitmap selected into it is deselected.
BOOL DeleteDC(HDC hdc);

// Selects a bitmap into a memory device context and returns the bitmap it replaces (null when
// there was none). Selecting null deselects the current bitmap. An invalid device context or
// object, or a surface device context, gives null and changes nothing.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject);
HBITMAP AfxGetCurrentBitmap(HDC hdc);

// The surface a device context draws on (a memory context: its selected bitmap's), or null.
CSurface* AfxGetDCSurface(HDC hdc);

// Limits drawing to the part of the current clip rectangle inside the rectangle (surface
// coordinates); a new context is unlimited. FALSE for an invalid device context.
BOOL IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// The target's bounds within the clip rectangle; empty with no target.
CRect AfxGetDCClipBox(HDC hdc);
// The bounds changed so far, and with bReset the bounds start again empty.
CRect AfxGetDCChangedRect(HDC hdc, BOOL bReset = FALSE);

// Fills the rectangle (clipped to the target) with one colour. FALSE for an invalid context.
BOOL AfxFillSolidRect(HDC hdc, LPCRECT lpRect, COLORREF cr);

// Copies the source rectangle to the target rectangle; each source pixel whose red, green and
// blue equal the key's leaves the target pixel unchanged. The copy is clipped to the source's
// and the target's surfaces on every edge. Sizes must be greater than 0; a source with no bitmap
// copies nothing. Rectangles of different sizes scale nearest neighbour (no smoothing, so sprite
// pixels stay sharp), between two different surfaces only.
BOOL TransparentBlt(HDC hdcDest, int xDest, int yDest, int nDestWidth, int nDestHeight, HDC hdcSrc, int xSrc,
                    int ySrc, int nSrcWidth, int nSrcHeight, UINT crTransparent);
// A plain copy (SRCCOPY only), clipped as TransparentBlt.
BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// A plain copy onto a rectangle of another size (SRCCOPY only), scaled as TransparentBlt.
BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD rop);

// Draws the icon at its own size, through its mask.
BOOL DrawIcon(HDC hdc, int x, int y, HICON hIcon);

// One pixel of the target, as a COLORREF; CLR_INVALID outside it or for an invalid context.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF GetPixel(HDC hdc, int x, int y);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF cr);
