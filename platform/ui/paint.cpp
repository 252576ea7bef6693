// Painting: the retained client surface, invalidation and WM_PAINT, window and paint contexts,
// and the size of the client area.
#include <algorithm>
#include <utility>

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

// The context of a top-level window's client area; releasing it shows what changed.
BOOL AttachWindowSurface(CDC& dc, HWND hWnd)
{
    return dc.AttachSurface(&hWnd->surface, [hWnd](const CRect& rcChanged) {
        if (IsWindow(hWnd) && hWnd->bCreated && AfxGetBackend() != nullptr)
            AfxGetBackend()->PresentSurface(hWnd, hWnd->surface, rcChanged);
    });
}

}  // namespace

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
    CRect rc = m_hWnd->surface.GetRect();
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
        *lpRect = m_hWnd->surface.GetRect();
    else
        *lpRect = CRect(0, 0, m_hWnd->rcWindow.Width(), m_hWnd->rcWindow.Height());
}

void CWnd::SetClientSize(int cx, int cy, int cxScrolled)
{
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd) || cx < 0 || cy < 0)
        return;
    cxScrolled = std::clamp(cxScrolled, 0, cx);
    CSurface& old = m_hWnd->surface;
    if (old.GetWidth() == cx && old.GetHeight() == cy && m_hWnd->cxScrolled == cxScrolled)
        return;
    m_hWnd->cxScrolled = cxScrolled;
    // What the client area showed stays; the new part has the dialog background until painted.
    CSurface surface(cx, cy);
    surface.Fill(PixelFromColorref(kDialogFace));
    const int nCopyWidth = std::min(cx, old.GetWidth());
    for (int y = 0; y < std::min(cy, old.GetHeight()); ++y)
        std::copy_n(old.GetRow(y), nCopyWidth, surface.GetRow(y));
    // The backend shows the old surface until it is given the new one.
    const CSurface shown = std::exchange(m_hWnd->surface, std::move(surface));
    m_hWnd->rcInvalid.IntersectRect(&m_hWnd->rcInvalid, m_hWnd->surface.GetRect());
    if (m_hWnd->bCreated && AfxGetBackend() != nullptr) {
        AfxGetBackend()->SetClientSize(m_hWnd, CSize(cx, cy), cxScrolled);
        AfxGetBackend()->PresentSurface(m_hWnd, m_hWnd->surface, m_hWnd->surface.GetRect());
    }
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
