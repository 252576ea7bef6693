// Window records and the system's calls on window handles.
#include <algorithm>
#include <set>
#include <vector>

#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

namespace {

std::set<HWND>& LiveWindows()
{
    static std::set<HWND> windows;
    return windows;
}

}  // namespace

namespace afx_internal {

// Reads the record without a check, so the handle must be live.
bool IsTopLevel(HWND hWnd)
{
    return hWnd->kind == CWindowKind::TopLevel;
}

// The caller fills in the parent, the ID and the rest; the record stays allocated until
// DestroyWindowRecord frees it.
HWND CreateWindowRecord(CWindowKind kind)
{
    auto* hWnd = new HWND__;
    hWnd->kind = kind;
    LiveWindows().insert(hWnd);
    return hWnd;
}

void CreateNativeWindow(HWND hWnd, WORD wFontPointSize)
{
    CWindowBackend* pBackend = AfxGetBackend();
    // With no backend bCreated stays false, which makes the other calls work on the record alone.
    if (pBackend == nullptr)
        return;
    CWindowDesc desc;
    desc.kind = hWnd->kind;
    desc.hParent = hWnd->hParent;
    desc.nID = hWnd->nID;
    desc.dwStyle = hWnd->dwStyle;
    desc.strText = hWnd->strText;
    desc.bEnabled = hWnd->bEnabled;
    desc.bVisible = hWnd->bVisible;
    desc.wFontPointSize = wFontPointSize;
    if (IsTopLevel(hWnd)) {
        desc.rcWindow = CRect(CPoint(), hWnd->sizeClient);
    } else {
        desc.rcWindow = hWnd->rcWindow;
        // An SS_ICON static keeps its picture in hIconBig, the field that holds a top-level
        // window's large icon.
        if (hWnd->kind == CWindowKind::Static && (hWnd->dwStyle & SS_TYPEMASK) == SS_ICON)
            desc.hPicture = hWnd->hIconBig;
    }
    // An owner that is already gone is dropped, and the window is created without one.
    if (IsTopLevel(hWnd) && IsWindow(hWnd->hParent) == FALSE)
        desc.hParent = nullptr;
    const CRect rc = pBackend->CreateWindow(hWnd, desc);
    hWnd->bCreated = true;
    // A control keeps the rectangle the backend really gave it, which may differ from the one
    // asked for.
    if (!IsTopLevel(hWnd))
        hWnd->rcWindow = rc;
    if (IsTopLevel(hWnd) && (hWnd->hIconBig != nullptr || hWnd->hIconSmall != nullptr))
        pBackend->SetIcons(hWnd, hWnd->hIconBig, hWnd->hIconSmall);
}

void DestroyWindowRecord(HWND hWnd)
{
    // bDestroying stops recursion: a WM_DESTROY handler that destroys the same window again
    // returns here.
    if (!IsWindow(hWnd) || hWnd->bDestroying)
        return;
    hWnd->bDestroying = true;
    // Sent first, while the controls, timers and wrappers are still in place for the handler.
    AfxDispatchMessage(hWnd, WM_DESTROY, 0, 0);
    // Loops over a copy, because each child removes itself from hWnd->children as it goes.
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
    if (pBackend != nullptr && hWnd->bCreated)
        pBackend->DestroyWindow(hWnd);
    // Only controls are listed in their parent's children; a top-level window's hParent is just
    // its owner.
    if (hWnd->hParent != nullptr && !IsTopLevel(hWnd) && IsWindow(hWnd->hParent)) {
        auto& siblings = hWnd->hParent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), hWnd), siblings.end());
    }
    // The menu belongs to pSystemMenu, so the wrapper lets go of it before both are freed with the
    // record.
    if (hWnd->pSystemMenuWrapper)
        hWnd->pSystemMenuWrapper->Detach();
    // A CWnd may outlive its window; with a null handle its destructor leaves the freed record
    // alone.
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
    // Refills the same HMENU__, so the attached wrapper stays valid while items added earlier are
    // lost.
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

BOOL IsWindow(HWND hWnd)
{
    // Looks the handle up without dereferencing it, so a handle whose record has been freed can be
    // tested too.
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
    // The result is the former state, not success: enabling a disabled window gives TRUE,
    // disabling an enabled one FALSE. WM_ENABLE goes out only when the state changes.
    const BOOL bWasDisabled = !hWnd->bEnabled;
    if (hWnd->bEnabled != (bEnable != FALSE)) {
        hWnd->bEnabled = bEnable != FALSE;
        if (AfxGetBackend() != nullptr && hWnd->bCreated)
            AfxGetBackend()->SetEnabled(hWnd, bEnable != FALSE);
        AfxDispatchMessage(hWnd, WM_ENABLE, static_cast<WPARAM>(bEnable != FALSE), 0);
    }
    return bWasDisabled;
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void (*)(HWND, UINT, UINT_PTR, DWORD))
{
    // Timers with callbacks or without a window are not needed by the program.
    if (!IsWindow(hWnd) || nIDEvent == 0 || AfxGetBackend() == nullptr)
        return 0;
    // Periods under 10 ms are raised: 1 becomes 10, 50 stays 50.
    const UINT nPeriod = std::max(uElapse, 10U);
    if (!AfxGetBackend()->StartTimer(hWnd, nIDEvent, nPeriod))
        return 0;
    // Recorded only once the backend has started it; KillTimer and DestroyWindowRecord stop just
    // the timers found here.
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
    // The four values are copied, but not what lParam may point to; that must last until the
    // message is dispatched.
    AfxGetBackend()->Post([=] { AfxDispatchMessage(hWnd, Msg, wParam, lParam); });
    return TRUE;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    default:
        return 0;
    }
}

SHORT GetKeyState(int nVirtKey)
{
    CWindowBackend* pBackend = AfxGetBackend();
    // Only the high bit is reported, which makes the SHORT negative while the key is down; the
    // toggle bit is not set.
    return pBackend != nullptr && pBackend->IsKeyDown(nVirtKey) ? static_cast<SHORT>(0x8000) : SHORT{0};
}

HWND GetFocus()
{
    CWindowBackend* pBackend = AfxGetBackend();
    HWND hWnd = pBackend != nullptr ? pBackend->GetFocus() : nullptr;
    return IsWindow(hWnd) ? hWnd : nullptr;
}
