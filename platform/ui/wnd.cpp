#include "platform/ui/wnd.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/exception.h"
#include "platform/gdi/gdi.h"
#include "platform/ui/backend.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window_state.h"

namespace {

std::set<HWND>& LiveWindows()
{
    static std::set<HWND> windows;
    return windows;
}

struct CCurrentMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// The messages being handled, innermost last: Default() works on the last.
std::vector<CCurrentMessage>& MessageStack()
{
    static std::vector<CCurrentMessage> stack;
    return stack;
}

constexpr COLORREF kDialogFace = RGB(240, 240, 240);

bool IsTopLevel(HWND hWnd) { return hWnd->kind == CWindowKind::TopLevel; }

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
        if (AfxGetBackend()->IsMinimized(hWnd)) {
            return;
        }
        AfxDispatchMessage(hWnd, WM_PAINT, 0, 0);
        // A handler that did not paint must not bring the same message back for ever.
        hWnd->rcInvalid.SetRectEmpty();
    });
}

// The context of a top-level window's client area; releasing it shows what changed.
BOOL AttachWindowSurface(CDC& dc, HWND hWnd)
{
    return dc.AttachSurface(&hWnd->surface, [hWnd](const CRect& rcChanged) {
        if (IsWindow(hWnd) && AfxGetBackend() != nullptr)
            AfxGetBackend()->PresentSurface(hWnd, rcChanged);
    });
}

}  // namespace

// --- Window records -------------------------------------------------------------------------

namespace afx_internal {

HWND CreateWindowRecord(CWindowKind kind)
{
    auto* hWnd = new HWND__;
    hWnd->kind = kind;
    LiveWindows().insert(hWnd);
    return hWnd;
}

void DestroyWindowRecord(HWND hWnd)
{
    if (!IsWindow(hWnd) || hWnd->bDestroying)
        return;
    hWnd->bDestroying = true;
    AfxDispatchMessage(hWnd, WM_DESTROY, 0, 0);
    for (HWND hChild : std::vector<HWND>(hWnd->children))
        DestroyWindowRecord(hChild);
    hWnd->children.clear();
    CWindowBackend* pBackend = AfxGetBackend();
    for (const auto& [id, period] : hWnd->timers) {
        (void)period;
        if (pBackend != nullptr)
            pBackend->StopTimer(hWnd, id);
    }
    hWnd->timers.clear();
    if (pBackend != nullptr && hWnd->pNative != nullptr)
        pBackend->DestroyWindow(hWnd);
    if (hWnd->hParent != nullptr && !IsTopLevel(hWnd) && IsWindow(hWnd->hParent)) {
        auto& siblings = hWnd->hParent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
    }
    if (hWnd->pSystemMenuWrapper)
        hWnd->pSystemMenuWrapper->Detach();
    if (hWnd->pWnd != nullptr)
        hWnd->pWnd->m_hWnd = nullptr;
    if (hWnd->pTempWnd)
        hWnd->pTempWnd->m_hWnd = nullptr;
    LiveWindows().erase(hWnd);
    delete hWnd;
}

void ResetSystemMenu(HWND hWnd)
{
    if ((hWnd->dwStyle & WS_SYSMENU) == 0)
        return;
    if (!hWnd->pSystemMenu)
        hWnd->pSystemMenu = std::make_unique<HMENU__>();
    hWnd->pSystemMenu->items = {
        {MF_STRING, SC_MINIMIZE, "Mi&nimize"},
        {MF_STRING, SC_CLOSE, "&Close"},
    };
    if (!hWnd->pSystemMenuWrapper) {
        hWnd->pSystemMenuWrapper = std::make_unique<CMenu>();
        hWnd->pSystemMenuWrapper->Attach(hWnd->pSystemMenu.get());
    }
}

}  // namespace afx_internal

// --- Message maps ---------------------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnThunk != nullptr; ++pEntry) {
            if (pEntry->nMessage == nMessage && pEntry->nCode == nCode && nID >= pEntry->nID && nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (pEntry == nullptr)
        return FALSE;
    pEntry->pfnThunk(this, MAKEWPARAM(nID, static_cast<unsigned>(nCode)), 0);
    return TRUE;
}

const AFX_MSGMAP* CWnd::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const
{
    return GetThisMessageMap();
}

// --- Dispatch -------------------------------------------------------------------------------

LRESULT AfxDispatchMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    auto& stack = MessageStack();
    const std::size_t depth = stack.size();
    stack.push_back({hWnd, message, wParam, lParam});
    LRESULT result = 0;
    try {
        if (hWnd->pWnd != nullptr)
            result = hWnd->pWnd->WindowProc(message, wParam, lParam);
        else if (hWnd->pTempWnd)
            result = hWnd->pTempWnd->WindowProc(message, wParam, lParam);
        else
            result = AfxDefWindowProc(hWnd, message, wParam, lParam);
    } catch (...) {
        stack.resize(depth + 1);
        AfxReportCurrentException();
        result = 0;
    }
    stack.resize(depth);
    return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        if (OnCommand(wParam, lParam)) {
            *pResult = 0;
            return TRUE;
        }
        return FALSE;
    }
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(message, 0, 0);
    if (pEntry == nullptr)
        return FALSE;
    *pResult = pEntry->pfnThunk(this, wParam, lParam);
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return AfxDefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const auto& stack = MessageStack();
    if (stack.empty() || stack.back().hWnd != m_hWnd)
        return 0;
    const CCurrentMessage current = stack.back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

LRESULT AfxDefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    switch (message) {
    case WM_PAINT:
        if (IsTopLevel(hWnd)) {
            CPaintDC dc(CWnd::FromHandle(hWnd));
        }
        return 0;
    case WM_ICONERASEBKGND: {
        // The context is the caller's: borrowed, not deleted.
        CDC dc;
        if (dc.Attach(reinterpret_cast<HDC>(wParam))) {
            dc.FillSolidRect(dc.GetClipBox(), kDialogFace);
            dc.Detach();
        }
        return 1;
    }
    case WM_SYSCOMMAND:
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_MINIMIZE:
            if (AfxGetBackend() != nullptr)
                AfxGetBackend()->Minimize(hWnd);
            break;
        case SC_RESTORE:
            if (AfxGetBackend() != nullptr)
                AfxGetBackend()->Restore(hWnd);
            break;
        case SC_CLOSE:
            AfxDispatchMessage(hWnd, WM_CLOSE, 0, 0);
            break;
        default:
            break;
        }
        return 0;
    case WM_CLOSE:
        afx_internal::DestroyWindowRecord(hWnd);
        return 0;
    case WM_SETICON: {
        HICON hIcon = reinterpret_cast<HICON>(lParam);
        HICON& slot = wParam == ICON_BIG ? hWnd->hIconBig : hWnd->hIconSmall;
        HICON hOld = slot;
        slot = hIcon;
        if (AfxGetBackend() != nullptr && hWnd->pNative != nullptr)
            AfxGetBackend()->SetIcon(hWnd);
        return reinterpret_cast<LRESULT>(hOld);
    }
    default:
        return 0;
    }
}

// --- Wrappers -------------------------------------------------------------------------------

CWnd::~CWnd()
{
    if (m_hWnd != nullptr && IsWindow(m_hWnd) && m_hWnd->pWnd == this)
        afx_internal::DestroyWindowRecord(m_hWnd);
}

CWnd* CWnd::FromHandlePermanent(HWND hWnd)
{
    return IsWindow(hWnd) ? hWnd->pWnd : nullptr;
}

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
    if (m_hWnd != nullptr || !IsWindow(hWndNew) || hWndNew->pWnd != nullptr)
        return FALSE;
    if (hWndNew->pTempWnd) {
        hWndNew->pTempWnd->m_hWnd = nullptr;
        hWndNew->pTempWnd.reset();
    }
    hWndNew->pWnd = this;
    m_hWnd = hWndNew;
    return TRUE;
}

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
        if (hChild->nID == static_cast<int>(nID))
            return Attach(hChild);
    }
    return FALSE;
}

BOOL CWnd::DestroyWindow()
{
    if (!IsWindow(m_hWnd))
        return FALSE;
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

// --- Painting -------------------------------------------------------------------------------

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

void CWnd::ValidateRect(LPCRECT lpRect)
{
    if (!IsWindow(m_hWnd))
        return;
    // The invalid area is kept as one rectangle: validating part of it keeps it all.
    const CRect rcInvalid = m_hWnd->rcInvalid;
    if (lpRect == nullptr) {
        m_hWnd->rcInvalid.SetRectEmpty();
    } else {
        CRect rcCommon;
        if (rcCommon.IntersectRect(&rcInvalid, lpRect) && rcCommon == rcInvalid)
            m_hWnd->rcInvalid.SetRectEmpty();
    }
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

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    if (lpRect == nullptr)
        return;
    if (!IsWindow(m_hWnd)) {
        *lpRect = CRect();
        return;
    }
    if (IsTopLevel(m_hWnd) && AfxGetBackend() != nullptr && m_hWnd->pNative != nullptr)
        *lpRect = AfxGetBackend()->GetWindowRect(m_hWnd);
    else
        *lpRect = m_hWnd->rcWindow;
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

COLORREF GetSysColor(int nIndex)
{
    return nIndex == COLOR_WINDOW ? RGB(255, 255, 255) : kDialogFace;
}

// --- State ----------------------------------------------------------------------------------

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
    CWindowBackend* pBackend = AfxGetBackend();
    switch (nCmdShow) {
    case SW_HIDE:
        m_hWnd->bVisible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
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
        pBackend->SetVisible(m_hWnd);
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
    m_hWnd->strText = lpszString;
    if (AfxGetBackend() != nullptr)
        AfxGetBackend()->SetWindowText(m_hWnd);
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

CWnd* CWnd::GetParent() const
{
    return IsWindow(m_hWnd) ? FromHandle(m_hWnd->hParent) : nullptr;
}

CWnd* CWnd::SetFocus()
{
    if (IsWindow(m_hWnd) && AfxGetBackend() != nullptr)
        AfxGetBackend()->SetFocus(m_hWnd);
    return nullptr;
}

void CWnd::CenterWindow(CWnd* pAlternateOwner)
{
    CWindowBackend* pBackend = AfxGetBackend();
    if (!IsWindow(m_hWnd) || !IsTopLevel(m_hWnd) || pBackend == nullptr)
        return;
    HWND hOwner = pAlternateOwner != nullptr ? pAlternateOwner->m_hWnd : m_hWnd->hParent;
    const CRect rcArea = pBackend->GetWorkArea(m_hWnd);
    const CRect rcCentre = IsWindow(hOwner) && hOwner->pNative != nullptr && !pBackend->IsMinimized(hOwner)
                               ? pBackend->GetWindowRect(hOwner)
                               : rcArea;
    const CRect rcSelf = pBackend->GetWindowRect(m_hWnd);
    const CPoint ptCentre = rcCentre.CenterPoint();
    int x = ptCentre.x - rcSelf.Width() / 2;
    int y = ptCentre.y - rcSelf.Height() / 2;
    // Keep the window on the work area, its top left corner first.
    x = std::max(std::min(x, static_cast<int>(rcArea.right) - rcSelf.Width()), static_cast<int>(rcArea.left));
    y = std::max(std::min(y, static_cast<int>(rcArea.bottom) - rcSelf.Height()), static_cast<int>(rcArea.top));
    pBackend->MoveWindow(m_hWnd, CPoint(x, y));
}

// --- Timers, menus, icons, data exchange ---------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void (*lpfnTimer)(HWND, UINT, UINT_PTR, DWORD))
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    if (!IsWindow(m_hWnd) || !m_hWnd->pSystemMenu)
        return nullptr;
    if (bRevert) {
        afx_internal::ResetSystemMenu(m_hWnd);
        return nullptr;
    }
    return m_hWnd->pSystemMenuWrapper.get();
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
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
    CDataExchange dx(this, bSaveAndValidate);
    DoDataExchange(&dx);
    return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::OnPaint() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnClose() { Default(); }

// --- Menus ----------------------------------------------------------------------------------

CMenu::~CMenu()
{
    DestroyMenu();
}

BOOL CMenu::CreatePopupMenu()
{
    if (m_hMenu != nullptr)
        return FALSE;
    m_hMenu = new HMENU__;
    return TRUE;
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    delete m_hMenu;
    m_hMenu = nullptr;
    return TRUE;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    if (m_hMenu != nullptr || hMenu == nullptr)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

int CMenu::GetMenuItemCount() const
{
    return m_hMenu != nullptr ? static_cast<int>(m_hMenu->items.size()) : -1;
}

namespace {

const CMenuItem* FindMenuItem(HMENU hMenu, UINT nPos, UINT nFlags)
{
    if (hMenu == nullptr)
        return nullptr;
    if ((nFlags & MF_BYPOSITION) != 0)
        return nPos < hMenu->items.size() ? &hMenu->items[nPos] : nullptr;
    for (const CMenuItem& item : hMenu->items) {
        if ((item.nFlags & MF_SEPARATOR) == 0 && item.nID == nPos)
            return &item;
    }
    return nullptr;
}

}  // namespace

UINT CMenu::GetMenuItemID(int nPos) const
{
    const CMenuItem* pItem = nPos >= 0 ? FindMenuItem(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION) : nullptr;
    if (pItem == nullptr)
        return static_cast<UINT>(-1);
    return (pItem->nFlags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(pItem->nID);
}

int CMenu::GetMenuString(UINT nPos, CString& rString, UINT nFlags) const
{
    const CMenuItem* pItem = FindMenuItem(m_hMenu, nPos, nFlags);
    rString = pItem != nullptr ? pItem->strText : CString();
    return rString.GetLength();
}

UINT CMenu::GetMenuState(UINT nPos, UINT nFlags) const
{
    const CMenuItem* pItem = FindMenuItem(m_hMenu, nPos, nFlags);
    return pItem != nullptr ? pItem->nFlags : static_cast<UINT>(-1);
}

// --- The system's calls ---------------------------------------------------------------------

BOOL IsWindow(HWND hWnd)
{
    return hWnd != nullptr && LiveWindows().count(hWnd) != 0;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    return IsWindow(hWnd) && hWnd->bEnabled;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    if (!IsWindow(hWnd))
        return FALSE;
    const BOOL bWasDisabled = !hWnd->bEnabled;
    if (hWnd->bEnabled != (bEnable != FALSE)) {
        hWnd->bEnabled = bEnable != FALSE;
        if (AfxGetBackend() != nullptr && hWnd->pNative != nullptr)
            AfxGetBackend()->SetEnabled(hWnd);
        AfxDispatchMessage(hWnd, WM_ENABLE, static_cast<WPARAM>(bEnable != FALSE), 0);
    }
    return bWasDisabled;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void (*)(HWND, UINT, UINT_PTR, DWORD))
{
    // Timers with callbacks or without a window are not needed by the program.
    if (!IsWindow(hWnd) || nIDEvent == 0 || AfxGetBackend() == nullptr)
        return 0;
    const UINT nPeriod = std::max(uElapse, 10U);
    if (!AfxGetBackend()->StartTimer(hWnd, nIDEvent, nPeriod))
        return 0;
    hWnd->timers[nIDEvent] = nPeriod;
    return nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent)
{
    if (!IsWindow(hWnd) || hWnd->timers.erase(uIDEvent) == 0)
        return FALSE;
    if (AfxGetBackend() != nullptr)
        AfxGetBackend()->StopTimer(hWnd, uIDEvent);
    return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return AfxDispatchMessage(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd) || AfxGetBackend() == nullptr)
        return FALSE;
    AfxGetBackend()->Post([=] { AfxDispatchMessage(hWnd, Msg, wParam, lParam); });
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        if (AfxGetBackend() == nullptr)
            return 0;
        const CRect rc = AfxGetBackend()->GetWorkArea(nullptr);
        return nIndex == SM_CXSCREEN ? rc.Width() : rc.Height();
    }
    default:
        return 0;
    }
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    if (hMenu == nullptr)
        return FALSE;
    if ((uFlags & MF_SEPARATOR) != 0)
        hMenu->items.push_back({uFlags, 0, CString()});
    else
        hMenu->items.push_back({uFlags, uIDNewItem, CString(lpNewItem)});
    return TRUE;
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    CMenu* pMenu = pWnd != nullptr ? pWnd->GetSystemMenu(bRevert) : nullptr;
    return pMenu != nullptr ? pMenu->GetSafeHmenu() : nullptr;
}
