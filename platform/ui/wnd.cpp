// CWnd: the wrappers of window handles, the window's state, timers, icons and data exchange.
#include "platform/ui/wnd.h"

#include <algorithm>

#include "platform/ui/data_exchange.h"
#include "platform/ui/window_state.h"

using afx_internal::IsTopLevel;

// Destroys the window only if this object controls it; a temporary wrapper never does. The derived
// parts are already gone here, so a class that needs its own WM_DESTROY handling must call
// DestroyWindow earlier.
CWnd::~CWnd()
{
    if (m_hWnd != nullptr && IsWindow(m_hWnd) && m_hWnd->pWnd == this)
        afx_internal::DestroyWindowRecord(m_hWnd);
}

// A window without a controlling wrapper gets a temporary one, made once and then reused. The
// record owns it, so callers must not delete it or keep it beyond the window's life.
CWnd* CWnd::FromHandle(HWND hWnd)
{
    if (!IsWindow(hWnd))
        return nullptr;
    if (hWnd->pWnd != nullptr)
        return hWnd->pWnd;
    if (!hWnd->pTempWnd) {
        hWnd->pTempWnd = std::make_unique<CWnd>();
        hWnd->pTempWnd->m_hWnd = hWnd;
    }
    return hWnd->pTempWnd.get();
}

BOOL CWnd::Attach(HWND hWndNew)
{
    // One wrapper per window and one window per wrapper: if either side is already taken, nothing
    // changes.
    if (m_hWnd != nullptr || !IsWindow(hWndNew) || hWndNew->pWnd != nullptr)
        return FALSE;
    if (hWndNew->pTempWnd) {
        // The controlling wrapper replaces the temporary one, so pointers FromHandle gave out
        // earlier for this window end here.
        hWndNew->pTempWnd->m_hWnd = nullptr;
        hWndNew->pTempWnd.reset();
    }
    hWndNew->pWnd = this;
    m_hWnd = hWndNew;
    return TRUE;
}

// The window lives on without a controlling wrapper, and this object's destructor will no longer
// destroy it.
HWND CWnd::Detach()
{
    HWND hWnd = m_hWnd;
    if (IsWindow(hWnd) && hWnd->pWnd == this)
        hWnd->pWnd = nullptr;
    m_hWnd = nullptr;
    return hWnd;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    if (pParent == nullptr || !IsWindow(pParent->m_hWnd))
        return FALSE;
    for (HWND hChild : pParent->m_hWnd->children) {
        // The first control with the ID decides; if it already has a controlling wrapper, Attach
        // fails and so does this call.
        if (hChild->nID == static_cast<int>(nID))
            return Attach(hChild);
    }
    return FALSE;
}

BOOL CWnd::DestroyWindow()
{
    if (!IsWindow(m_hWnd))
        return FALSE;
    // Clears m_hWnd as well, since the record resets its wrappers before it is freed.
    afx_internal::DestroyWindowRecord(m_hWnd);
    return TRUE;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return AfxDispatchMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessageA(m_hWnd, message, wParam, lParam);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (lpRect == nullptr)
        return;
    if (!IsWindow(m_hWnd)) {
        *lpRect = CRect();
        return;
    }
    // The user can move a top-level window, so the backend is asked for its present place on the
    // screen. A control's rectangle comes from the record, in its dialog's client coordinates.
    if (IsTopLevel(m_hWnd) && AfxGetBackend() != nullptr && m_hWnd->bCreated)
        *lpRect = AfxGetBackend()->GetWindowRect(m_hWnd);
    else
        *lpRect = m_hWnd->rcWindow;
}

BOOL CWnd::IsIconic() const
{
    return IsWindow(m_hWnd) && IsTopLevel(m_hWnd) && AfxGetBackend() != nullptr && AfxGetBackend()->IsMinimized(m_hWnd);
}

BOOL CWnd::IsWindowVisible() const
{
    return IsWindow(m_hWnd) && m_hWnd->bVisible;
}

BOOL CWnd::ShowWindow(int nCmdShow)
{
    if (!IsWindow(m_hWnd))
        return FALSE;
    const BOOL bWasVisible = m_hWnd->bVisible;
    // Before the backend has made the window only bVisible changes; CreateNativeWindow passes it
    // on later.
    CWindowBackend* pBackend = m_hWnd->bCreated ? AfxGetBackend() : nullptr;
    switch (nCmdShow) {
    case SW_HIDE:
        m_hWnd->bVisible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        // A minimized window still counts as visible, so IsWindowVisible gives TRUE and IsIconic
        // tells the difference.
        m_hWnd->bVisible = true;
        if (pBackend != nullptr)
            pBackend->Minimize(m_hWnd);
        break;
    case SW_RESTORE:
        m_hWnd->bVisible = true;
        if (pBackend != nullptr)
            pBackend->Restore(m_hWnd);
        break;
    default:
        m_hWnd->bVisible = true;
        break;
    }
    if (pBackend != nullptr)
        pBackend->SetVisible(m_hWnd, m_hWnd->bVisible);
    // As with EnableWindow, the result is the former state: TRUE if the window was visible before
    // the call.
    return bWasVisible;
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    if (!IsWindow(m_hWnd))
        return;
    // Kept in the record even before creation, when CreateNativeWindow hands it to the backend.
    m_hWnd->strText = lpszString;
    if (AfxGetBackend() != nullptr && m_hWnd->bCreated)
        AfxGetBackend()->SetWindowText(m_hWnd, m_hWnd->strText);
}

void CWnd::GetWindowText(CString& rString) const
{
    rString = IsWindow(m_hWnd) ? m_hWnd->strText : CString();
}

int CWnd::GetDlgCtrlID() const
{
    return IsWindow(m_hWnd) ? m_hWnd->nID : 0;
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    if (!IsWindow(m_hWnd))
        return nullptr;
    for (HWND hChild : m_hWnd->children) {
        if (hChild->nID == nID)
            return FromHandle(hChild);
    }
    return nullptr;
}

CWnd* CWnd::SetFocus()
{
    if (IsWindow(m_hWnd) && m_hWnd->bCreated && AfxGetBackend() != nullptr)
        AfxGetBackend()->SetFocus(m_hWnd);
    // The result is null in every case; a caller that needs the former focus must ask GetFocus
    // first.
    return nullptr;
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CWindowBackend* pBackend = AfxGetBackend();
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd) || pBackend == nullptr || !m_hWnd->bCreated)
        return;
    HWND hOwner = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : m_hWnd->hParent;
    const CRect rcArea = pBackend->GetWorkArea(m_hWnd);
    // A missing, uncreated or minimized owner gives no useful centre, so the work area's is used.
    const CRect rcCentre = IsWindow(hOwner) && hOwner->bCreated && !pBackend->IsMinimized(hOwner)
                               ? pBackend->GetWindowRect(hOwner)
                               : rcArea;
    const CRect rcSelf = pBackend->GetWindowRect(m_hWnd);
    const CPoint ptCentre = rcCentre.CenterPoint();
    // With an owner from 100 to 500 the centre is 300, and a window 200 wide starts at 200.
    int x = ptCentre.x - rcSelf.Width() / 2;
    int y = ptCentre.y - rcSelf.Height() / 2;
    // Keep the window on the work area, its top left corner first.
    x = std::max(std::min(x, static_cast<int>(rcArea.right) - rcSelf.Width()), static_cast<int>(rcArea.left));
    // On a work area from 0 to 1000, a window 1200 high gets -200 from min and 0 from max: the top
    // stays in view and the bottom hangs over.
    y = std::max(std::min(y, static_cast<int>(rcArea.bottom) - rcSelf.Height()), static_cast<int>(rcArea.top));
    m_hWnd->rcWindow = pBackend->MoveWindow(m_hWnd, CPoint(x, y));
}

BOOL CWnd::MoveWindow(const CRect& rc)
{
    CWindowBackend* pBackend = AfxGetBackend();
    if (!IsWindow(m_hWnd))
        return FALSE;
    if (IsTopLevel(m_hWnd)) {
        // Only the position is used for a top-level window; the size in rc is ignored. A control
        // takes the whole rectangle.
        if (pBackend != nullptr && m_hWnd->bCreated)
            m_hWnd->rcWindow = pBackend->MoveWindow(m_hWnd, CPoint(rc.left, rc.top));
        return TRUE;
    }
    m_hWnd->rcWindow = rc;
    if (m_hWnd->bCreated && AfxGetBackend() != nullptr)
        AfxGetBackend()->MoveControl(m_hWnd, rc);
    return TRUE;
}

void CWnd::DragAcceptFiles(BOOL bAccept)
{
    if (IsWindow(m_hWnd) && IsTopLevel(m_hWnd) && m_hWnd->bCreated && AfxGetBackend() != nullptr)
        AfxGetBackend()->SetAcceptsDrops(m_hWnd, bAccept);
}

UINT DragQueryFile(HDROP hDrop, UINT iFile, CString& rFile)
{
    rFile.Empty();
    if (hDrop == nullptr)
        return 0;
    // This index asks for the number of files and leaves rFile empty; a valid index returns the
    // length of the name, and one past the end returns 0.
    if (iFile == 0xFFFFFFFF)
        return static_cast<UINT>(hDrop->files.size());
    if (iFile >= hDrop->files.size())
        return 0;
    rFile = hDrop->files[iFile];
    return static_cast<UINT>(rFile.GetLength());
}

CSize AfxGetClientRoom(HWND hWnd)
{
    CWindowBackend* pBackend = AfxGetBackend();
    // A dead handle is turned into null, so the backend is not given a pointer to a freed record.
    return pBackend != nullptr ? pBackend->GetClientRoom(IsWindow(hWnd) ? hWnd : nullptr) : CSize();
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void (*lpfnTimer)(HWND, UINT, UINT_PTR, DWORD))
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    // Goes through WM_SETICON rather than writing the record, so the message's handling stores the
    // icon and supplies the result.
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    if (!IsWindow(m_hWnd))
        return nullptr;
    return bBigIcon ? m_hWnd->hIconBig : m_hWnd->hIconSmall;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    // bSaveAndValidate is handed on in dx for the exchange routines to read. The result is TRUE
    // whatever they do.
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    // Binds the control on the first exchange only; later UpdateData calls find m_hWnd set and
    // leave it alone.
    if (rControl.m_hWnd == nullptr && pDX != nullptr)
        rControl.SubclassDlgItem(static_cast<UINT>(nIDC), pDX->m_pDlgWnd);
}
