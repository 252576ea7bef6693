/*
 * Wraps one device context handle and forwards drawing to the free functions that take it. The
 * creating methods store their new handle through Attach, and DeleteDC empties the member through
 * Detach. Without a handle the calls pass null, which the free functions refuse.
 */
#include "platform/gdi/dc.h"

#include <utility>

CDC::~CDC()
{
    DeleteDC();
}

BOOL CDC::Attach(HDC hDC)
{
    if (hDC == nullptr || m_hDC != nullptr)
        return FALSE;
    m_hDC = hDC;
    return TRUE;
}

HDC CDC::Detach()
{
    return std::exchange(m_hDC, nullptr);
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    return Attach(::CreateCompatibleDC(pDC != nullptr ? pDC->m_hDC : nullptr));
}

BOOL CDC::AttachSurface(CSurface* pSurface, DCChangedHook onChanged, std::vector<CSurfaceBand> bands)
{
    // Checked before anything is created, since Attach would refuse the new context and nothing
    // would then delete it.
    if (m_hDC != nullptr)
        return FALSE;
    return Attach(AfxCreateSurfaceDC(pSurface, std::move(onChanged), std::move(bands)));
}

BOOL CDC::DeleteDC()
{
    if (m_hDC == nullptr)
        return FALSE;
    // Detach clears the member first, so a change hook run by the deletion already finds this
    // wrapper empty.
    return ::DeleteDC(Detach());
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    // The result is also null when the replaced bitmap was deleted while selected, as it no longer
    // has a handle.
    const HGDIOBJ hOld = ::SelectObject(m_hDC, pBitmap != nullptr ? pBitmap->m_hObject : nullptr);
    return CBitmap::FromHandle(AfxAsBitmap(hOld));
}

HGDIOBJ CDC::SelectObject(HGDIOBJ hObject)
{
    return ::SelectObject(m_hDC, hObject);
}

CBitmap* CDC::GetCurrentBitmap() const
{
    return CBitmap::FromHandle(AfxGetCurrentBitmap(m_hDC));
}

CSurface* CDC::GetSurface() const
{
    return AfxGetDCSurface(m_hDC);
}

BOOL CDC::IntersectClipRect(LPCRECT lpRect)
{
    return lpRect != nullptr && ::IntersectClipRect(m_hDC, lpRect->left, lpRect->top, lpRect->right, lpRect->bottom);
}

BOOL CDC::IntersectClipRect(int x1, int y1, int x2, int y2)
{
    return ::IntersectClipRect(m_hDC, x1, y1, x2, y2);
}

CRect CDC::GetClipBox() const
{
    return AfxGetDCClipBox(m_hDC);
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr)
{
    AfxFillSolidRect(m_hDC, lpRect, clr);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr)
{
    // Right and bottom are exclusive: x = 10 with cx = 5 gives right = 15 and fills columns 10 to
    // 14.
    const CRect rc(x, y, x + cx, y + cy);
    AfxFillSolidRect(m_hDC, rc, clr);
}

BOOL CDC::TransparentBlt(int xDest, int yDest, int nDestWidth, int nDestHeight, CDC* pSrcDC, int xSrc, int ySrc,
                         int nSrcWidth, int nSrcHeight, UINT clrTransparent)
{
    return ::TransparentBlt(m_hDC, xDest, yDest, nDestWidth, nDestHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr,
                            xSrc, ySrc, nSrcWidth, nSrcHeight, clrTransparent);
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop)
{
    // A null source context makes this fail, and so does any dwRop but SRCCOPY.
    return ::BitBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD dwRop)
{
    return ::StretchBlt(m_hDC, x, y, nWidth, nHeight, pSrcDC != nullptr ? pSrcDC->m_hDC : nullptr, xSrc, ySrc,
                        nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

COLORREF CDC::GetPixel(int x, int y) const
{
    // CLR_INVALID when the point lies outside the clip box.
    return ::GetPixel(m_hDC, x, y);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF clr)
{
    // Returns the colour just written with its high byte cleared, not the one it replaced, or
    // CLR_INVALID outside the clip box.
    return ::SetPixel(m_hDC, x, y, clr);
}
