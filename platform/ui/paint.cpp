// Painting: the retained client surface, invalidation and WM_PAINT, window and paint contexts,
// and the size of the client area.
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

using afx_internal::IsTopLevel;
using afx_internal::kDialogFace;

namespace {

void RequestPaint(HWND hWnd)
{
    if (hWnd->bPaintQueued || AfxGetBackend() == nullptr)
        return;
    hWnd->bPaintQueued = true;
    AfxGetBackend()->Post([hWnd] {
        if (!IsWindow(hWnd))
            return;
        hWnd->bPaintQueued = false;
        if (hWnd->rcInvalid.IsRectEmpty() || hWnd->bDestroying)
            return;
        // A minimised window has nothing to show; it is painted again when restored.
        if (AfxGetBackend()->IsMinimized(hWnd))
            return;
        AfxDispatchMessage(hWnd, WM_PAINT, 0, 0);
        // A handler that did not paint must not bring the same message back for ever.
        hWnd->rcInvalid.SetRectEmpty();
    });
}

// The context of a top-level window's client area, in client coordinates; releasing it shows
// what changed.
BOOL AttachWindowSurface(CDC& dc, HWND hWnd)
{
    return dc.AttachSurface(
        &hWnd->surface,
        [hWnd](const CRect& rcChanged) {
            if (IsWindow(hWnd) && hWnd->bCreated && AfxGetBackend() != nullptr)
                AfxGetBackend()->PresentSurface(hWnd, hWnd->surface, hWnd->view, rcChanged);
        },
        afx_internal::SurfaceBands(*hWnd));
}

CClientView WholeClientView(CSize size, int cxScrolled)
{
    return CClientView{CRect(0, 0, cxScrolled, size.cy), size.cy};
}

// The view within the client area.
CClientView ClampedView(const HWND__& wnd, CClientView view)
{
    view.rcScrolled.IntersectRect(view.rcScrolled, CRect(0, 0, wnd.cxScrolled, wnd.sizeClient.cy));
    view.cyFixed = std::clamp(view.cyFixed, 0, int{wnd.sizeClient.cy});
    return view;
}

// The smallest rectangle holding what of rc lies outside rcKept.
CRect BoundsOfRest(const CRect& rc, const CRect& rcKept)
{
    CRect rcShared;
    if (!rcShared.IntersectRect(rc, rcKept))
        return rc;
    CRect rest = rc;
    if (rcShared.left == rc.left && rcShared.right == rc.right) {
        if (rcShared.top == rc.top)
            rest.top = rcShared.bottom;
        else if (rcShared.bottom == rc.bottom)
            rest.bottom = rcShared.top;
    } else if (rcShared.top == rc.top && rcShared.bottom == rc.bottom) {
        if (rcShared.left == rc.left)
            rest.left = rcShared.right;
        else if (rcShared.right == rc.right)
            rest.right = rcShared.left;
    }
    return rest.IsRectEmpty() ? CRect() : rest;
}

// The surface takes the view: what the surface held in oldBands and the view shows too is kept,
// the rest has the dialog background. The client rectangles that are new in view are returned,
// one per band.
std::vector<CRect> TakeView(HWND hWnd, const std::vector<CSurfaceBand>& oldBands, const CClientView& view)
{
    hWnd->view = ClampedView(*hWnd, view);
    const std::vector<CSurfaceBand> bands = afx_internal::SurfaceBands(*hWnd);
    CSurface surface(hWnd->view.rcScrolled.Width() + hWnd->sizeClient.cx - hWnd->cxScrolled,
                     std::max(hWnd->view.rcScrolled.Height(), hWnd->view.cyFixed));
    surface.Fill(PixelFromColorref(kDialogFace));
    std::vector<CRect> exposed;
    for (const CSurfaceBand& band : bands) {
        CRect rcNew = band.rcClient;
        for (const CSurfaceBand& old : oldBands) {
            CRect rc;
            if (!rc.IntersectRect(band.rcClient, old.rcClient))
                continue;
            const int xFrom = rc.left - old.rcClient.left + old.ptSurface.x;
            const int xTo = rc.left - band.rcClient.left + band.ptSurface.x;
            for (int y = rc.top; y < rc.bottom; ++y)
                std::copy_n(hWnd->surface.GetRow(y - old.rcClient.top + old.ptSurface.y) + xFrom, rc.Width(),
                            surface.GetRow(y - band.rcClient.top + band.ptSurface.y) + xTo);
            rcNew = BoundsOfRest(rcNew, rc);
        }
        exposed.push_back(rcNew);
    }
    // The backend shows the old surface until it is given the new one.
    const CSurface shown = std::exchange(hWnd->surface, std::move(surface));
    if (hWnd->bCreated && AfxGetBackend() != nullptr)
        AfxGetBackend()->PresentSurface(hWnd, hWnd->surface, hWnd->view, hWnd->surface.GetRect());
    return exposed;
}

}  // namespace

namespace afx_internal {

void InitClientArea(HWND hWnd, CSize size)
{
    hWnd->sizeClient = size;
    hWnd->cxScrolled = 0;
    hWnd->view = WholeClientView(size, 0);
    hWnd->surface = CSurface(size.cx, size.cy);
    hWnd->surface.Fill(PixelFromColorref(kDialogFace));
}

std::vector<CSurfaceBand> SurfaceBands(const HWND__& wnd)
{
    const CRect& rcScrolled = wnd.view.rcScrolled;
    return {
        CSurfaceBand{rcScrolled, CPoint(0, 0)},
        CSurfaceBand{CRect(wnd.cxScrolled, 0, wnd.sizeClient.cx, wnd.view.cyFixed), CPoint(rcScrolled.Width(), 0)},
    };
}

bool ClientToSurface(const HWND__& wnd, CPoint ptClient, CPoint& ptSurface)
{
    for (const CSurfaceBand& band : SurfaceBands(wnd)) {
        if (band.rcClient.PtInRect(ptClient)) {
            ptSurface = CPoint(ptClient.x - band.rcClient.left + band.ptSurface.x, ptClient.y - band.rcClient.top + band.ptSurface.y);
            return true;
        }
    }
    return false;
}

}  // namespace afx_internal

void AfxSetClientView(HWND hWnd, const CClientView& view)
{
    if (!IsWindow(hWnd) || !IsTopLevel(hWnd) || hWnd->bDestroying || hWnd->view == ClampedView(*hWnd, view))
        return;
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    for (const CRect& rc : TakeView(hWnd, afx_internal::SurfaceBands(*hWnd), view))
        pWnd->InvalidateRect(rc, TRUE);
    // Painted now, so that the toolkit never shows the new part before it holds the picture.
    pWnd->UpdateWindow();
}

CDC* CWnd::GetDC()
{
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd))
        return nullptr;
    auto pDC = std::make_unique<CDC>();
    if (!AttachWindowSurface(*pDC, m_hWnd))
        return nullptr;
    return pDC.release();
}

int CWnd::ReleaseDC(CDC* pDC)
{
    if (pDC == nullptr)
        return 0;
    delete pDC;
    return 1;
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd))
        return;
    CRect rc(CPoint(), m_hWnd->sizeClient);
    if (lpRect != nullptr)
        rc.IntersectRect(&rc, lpRect);
    if (rc.IsRectEmpty())
        return;
    m_hWnd->rcInvalid.UnionRect(&m_hWnd->rcInvalid, &rc);
    if (bErase)
        m_hWnd->bEraseBackground = true;
    RequestPaint(m_hWnd);
}

void CWnd::Invalidate(BOOL bErase)
{
    InvalidateRect(nullptr, bErase);
}

void CWnd::UpdateWindow()
{
    if (IsWindow(m_hWnd) && !m_hWnd->rcInvalid.IsRectEmpty()) {
        SendMessage(WM_PAINT);
        if (IsWindow(m_hWnd))
            m_hWnd->rcInvalid.SetRectEmpty();
    }
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (lpRect == nullptr)
        return;
    if (!IsWindow(m_hWnd)) {
        *lpRect = CRect();
        return;
    }
    if (IsTopLevel(m_hWnd))
        *lpRect = CRect(CPoint(), m_hWnd->sizeClient);
    else
        *lpRect = CRect(0, 0, m_hWnd->rcWindow.Width(), m_hWnd->rcWindow.Height());
}

void CWnd::SetClientSize(int cx, int cy, int cxScrolled)
{
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd) || cx < 0 || cy < 0)
        return;
    cxScrolled = std::clamp(cxScrolled, 0, cx);
    const CSize size(cx, cy);
    if (m_hWnd->sizeClient == size && m_hWnd->cxScrolled == cxScrolled)
        return;
    const std::vector<CSurfaceBand> oldBands = afx_internal::SurfaceBands(*m_hWnd);
    m_hWnd->sizeClient = size;
    m_hWnd->cxScrolled = cxScrolled;
    m_hWnd->rcInvalid.IntersectRect(&m_hWnd->rcInvalid, CRect(CPoint(), size));
    // What the client area showed stays; the new part has the dialog background until painted.
    CClientView view = WholeClientView(size, cxScrolled);
    if (m_hWnd->bCreated && AfxGetBackend() != nullptr)
        view = AfxGetBackend()->SetClientSize(m_hWnd, size, cxScrolled);
    TakeView(m_hWnd, oldBands, view);
}

void CWnd::ScrollClient(int nBar, UINT nCode)
{
    if (IsWindow(m_hWnd) && IsTopLevel(m_hWnd) && m_hWnd->bCreated && AfxGetBackend() != nullptr)
        AfxGetBackend()->ScrollClient(m_hWnd, nBar, nCode);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd != nullptr ? pWnd->m_hWnd : nullptr)
{
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd))
        return;
    m_rcPaint = m_hWnd->rcInvalid;
    const bool bErase = m_hWnd->bEraseBackground;
    m_hWnd->rcInvalid.SetRectEmpty();
    m_hWnd->bEraseBackground = false;
    if (!AttachWindowSurface(*this, m_hWnd))
        return;
    IntersectClipRect(m_rcPaint);
    if (bErase)
        FillSolidRect(m_rcPaint, kDialogFace);
}

CPaintDC::~CPaintDC() = default;

COLORREF GetSysColor(int)
{
    return kDialogFace;
}
