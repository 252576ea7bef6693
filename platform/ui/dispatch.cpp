// Dispatch: messages into windows through their maps, the default processing, and keys offered
// to PreTranslateMessage before the focused control sees them.
#include <vector>

#include "platform/core/exception.h"
#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

using afx_internal::IsTopLevel;

namespace {

// One dispatch in progress, stored by value so that Default() can repeat the message with its
// original parameters without the handler passing them on.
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

// Prefers pWnd and falls back on pTempWnd; null when the window has neither, for none is made
// here. It reads hWnd unchecked, so callers test IsWindow first.
CWnd* Wrapper(HWND hWnd)
{
    return hWnd->pWnd != nullptr ? hWnd->pWnd : hWnd->pTempWnd.get();
}

// The system menu at a point of the screen; the choice comes back as WM_SYSCOMMAND. A menu
// opened from the keyboard (lParam -1) opens at the client area's top left corner.
void TrackSystemMenu(HWND hWnd, LPARAM lParam)
{
    CWindowBackend* pBackend = AfxGetBackend();
    if (pBackend == nullptr || !hWnd->pSystemMenu || !hWnd->bEnabled)
        return;
    // The point is packed with x in the low word and y in the high one. The SHORT casts keep the
    // sign for screens left of or above the main one: 0x0064FFF6 gives x = -10, y = 100.
    const bool bByMouse = lParam != -1;
    const CPoint pt = bByMouse ? CPoint(static_cast<SHORT>(lParam & 0xFFFF), static_cast<SHORT>((lParam >> 16) & 0xFFFF))
                               : pBackend->ClientToScreen(hWnd, CPoint(0, 0));
    // A copy, so the list stays whole even if the menu is changed while the popup is open.
    const std::vector<CMenuItem> items = hWnd->pSystemMenu->items;
    const UINT_PTR nID = pBackend->TrackPopupMenu(hWnd, items, pt);
    // Zero means nothing was chosen. The window is tested again because it may have been destroyed
    // while the popup was up.
    if (nID != 0 && IsWindow(hWnd))
        AfxDispatchMessage(hWnd, WM_SYSCOMMAND, static_cast<WPARAM>(nID), bByMouse ? lParam : 0);
}

}  // namespace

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

LRESULT AfxDispatchMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    auto& stack = MessageStack();
    // The depth is kept so that the stack returns to exactly this size however the handler ends;
    // dispatches nest when a handler sends messages.
    const std::size_t depth = stack.size();
    stack.push_back({hWnd, message, wParam, lParam});
    LRESULT result = 0;
    try {
        if (CWnd* pWnd = Wrapper(hWnd))
            result = pWnd->WindowProc(message, wParam, lParam);
        else
            result = AfxDefWindowProc(hWnd, message, wParam, lParam);
    } catch (...) {
        // Cuts the stack back to this message's own entry, which stays during the report. The
        // exception goes no further, and the sender gets 0.
        stack.resize(depth + 1);
        AfxReportCurrentException();
        result = 0;
    }
    stack.resize(depth);
    return result;
}

BOOL AfxPreTranslateMessage(MSG* pMsg)
{
    try {
        // The target window is asked first, then its parents, up to and including the first
        // top-level window; the first TRUE ends the walk.
        for (HWND hWnd = pMsg->hwnd; IsWindow(hWnd); hWnd = IsTopLevel(hWnd) ? nullptr : hWnd->hParent) {
            CWnd* pWnd = Wrapper(hWnd);
            if (pWnd != nullptr && pWnd->PreTranslateMessage(pMsg))
                return TRUE;
        }
    } catch (...) {
        AfxReportCurrentException();
        // A message whose filter threw counts as consumed.
        return TRUE;
    }
    return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*)
{
    return FALSE;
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
        // Commands are matched by id and code through OnCmdMsg, not by message alone. When no
        // target takes one, FALSE lets WindowProc run the default processing.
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
    // The low word is the id, the high word the notification code: 0x00010064 is code 1 from id
    // 100.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return AfxDefWindowProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default()
{
    const auto& stack = MessageStack();
    // Works only inside a dispatch, and only for the window whose message is innermost; otherwise
    // it does nothing and returns 0.
    if (stack.empty() || stack.back().hWnd != m_hWnd)
        return 0;
    // Copied because the default processing may dispatch further messages, and a growing vector
    // would leave a reference dangling.
    const CCurrentMessage current = stack.back();
    return DefWindowProc(current.message, current.wParam, current.lParam);
}

// These ignore their arguments: Default() uses the message as it was dispatched, so an override
// that passes changed values to the base does not alter the outcome.
void CWnd::OnPaint() { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }

LRESULT AfxDefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hWnd))
        return 0;
    CWindowBackend* pBackend = AfxGetBackend();
    switch (message) {
    case WM_PAINT:
        if (IsTopLevel(hWnd)) {
            // Constructing the context is the whole job: it clears the invalid rectangle and, if
            // an erase is pending, fills it with the background.
            CPaintDC dc(CWnd::FromHandle(hWnd));
        }
        return 0;
    case WM_ICONERASEBKGND: {
        // The context is the caller's: borrowed, not deleted.
        CDC dc;
        if (dc.Attach(reinterpret_cast<HDC>(wParam))) {
            dc.FillSolidRect(dc.GetClipBox(), afx_internal::kDialogFace);
            dc.Detach();
        }
        return 1;
    }
    case WM_CONTEXTMENU:
        if (IsTopLevel(hWnd))
            TrackSystemMenu(hWnd, lParam);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before comparing, so 0xF063 is treated as 0xF060.
        switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_MINIMIZE:
            if (pBackend != nullptr)
                pBackend->Minimize(hWnd);
            break;
        case SC_RESTORE:
            if (pBackend != nullptr)
                pBackend->Restore(hWnd);
            break;
        case SC_CLOSE:
            // Sent as a full dispatch, not handled here, so that the window's own WM_CLOSE
            // handling can step in.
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
        // A reference, so the assignment below updates the window's record itself. The former icon
        // goes back to the sender and is not destroyed here.
        HICON& slot = wParam == ICON_BIG ? hWnd->hIconBig : hWnd->hIconSmall;
        HICON hOld = slot;
        slot = hIcon;
        if (pBackend != nullptr && hWnd->bCreated)
            pBackend->SetIcons(hWnd, hWnd->hIconBig, hWnd->hIconSmall);
        return reinterpret_cast<LRESULT>(hOld);
    }
    case BM_SETCHECK:
        if (hWnd->kind == CWindowKind::Button) {
            // Any value other than BST_CHECKED clears the mark.
            hWnd->bChecked = wParam == static_cast<WPARAM>(BST_CHECKED);
            if (pBackend != nullptr && hWnd->bCreated)
                pBackend->SetChecked(hWnd, hWnd->bChecked);
        }
        return 0;
    case BM_GETCHECK:
        return hWnd->bChecked ? BST_CHECKED : BST_UNCHECKED;
    default:
        return 0;
    }
}
