/*
 * Builds dialogs from templates and runs them modally, and asks the backend for files to open.
 * DoModal creates the window records and their toolkit objects, sends WM_INITDIALOG, then stays in
 * a nested loop. Keys and the close box are turned into WM_COMMAND messages, which lead to OnOK or
 * OnCancel and so to EndDialog. EndDialog only records the result and stops the loop; DoModal then
 * destroys the window and returns that result.
 */
#include "platform/ui/dialog.h"

#include "platform/ui/backend.h"
#include "platform/ui/resources.h"
#include "platform/ui/window_state.h"
#include "platform/ui/winapp.h"

CButton::~CButton() = default;

// The wrapper keeps no check state: it is sent to the window, and GetCheck asks for it back.
void CButton::SetCheck(int nCheck)
{
    SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
}

int CButton::GetCheck() const
{
    return static_cast<int>(::SendMessageA(m_hWnd, BM_GETCHECK, 0, 0));
}

// --- CDialog --------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_COMMAND(IDOK, &CDialog::OnOK)
    ON_COMMAND(IDCANCEL, &CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDHelp(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

BOOL CDialog::CreateFromTemplate(HWND hOwner)
{
    const CDialogTemplate* pTemplate = AfxFindDialogTemplate(m_nIDHelp);
    CWindowBackend* pBackend = AfxGetBackend();
    // Tested before any record is made, so a failure leaves nothing to undo.
    if (pTemplate == nullptr || pBackend == nullptr)
        return FALSE;

    HWND hWnd = afx_internal::CreateWindowRecord(CWindowKind::TopLevel);
    hWnd->hParent = hOwner;
    hWnd->dwStyle = pTemplate->dwStyle;
    hWnd->dwExStyle = pTemplate->dwExStyle;
    hWnd->strText = pTemplate->pszCaption;
    const int cx = AfxDialogUnitsToPixelsX(pTemplate->cx);
    const int cy = AfxDialogUnitsToPixelsY(pTemplate->cy);
    // Right and bottom first hold the size and are then shifted by the origin: x = 10 and cx = 200
    // end as left 10, right 210.
    hWnd->rcWindow = CRect(AfxDialogUnitsToPixelsX(pTemplate->x), AfxDialogUnitsToPixelsY(pTemplate->y), cx, cy);
    hWnd->rcWindow.right += hWnd->rcWindow.left;
    hWnd->rcWindow.bottom += hWnd->rcWindow.top;
    afx_internal::InitClientArea(hWnd, CSize(cx, cy));
    afx_internal::ResetSystemMenu(hWnd);
    Attach(hWnd);

    for (const CDialogItemTemplate& item : pTemplate->items) {
        HWND hChild = afx_internal::CreateWindowRecord(item.controlClass == CControlClass::Button ? CWindowKind::Button
                                                                                                  : CWindowKind::Static);
        hChild->hParent = hWnd;
        hChild->nID = item.nID;
        hChild->dwStyle = item.dwStyle;
        hChild->dwExStyle = item.dwExStyle;
        hChild->strText = item.pszText;
        // The style's type is a number in its low five bits, not a flag, so it is masked and
        // compared whole.
        if (item.controlClass == CControlClass::Static && (item.dwStyle & SS_TYPEMASK) == SS_ICON)
            hChild->hIconBig = AfxLoadIcon(item.nIconResource, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        hChild->bEnabled = (item.dwStyle & WS_DISABLED) == 0;
        hChild->bVisible = (item.dwStyle & WS_VISIBLE) != 0;
        const int x = AfxDialogUnitsToPixelsX(item.x);
        const int y = AfxDialogUnitsToPixelsY(item.y);
        // The far edge is converted, not the width, so controls that meet in dialog units also
        // meet in pixels, however the conversion rounds.
        hChild->rcWindow = CRect(x, y, AfxDialogUnitsToPixelsX(item.x + item.cx), AfxDialogUnitsToPixelsY(item.y + item.cy));
        hWnd->children.push_back(hChild);
    }
    // The dialog's toolkit object comes before those of its controls, which name it as their
    // parent. Without DS_SETFONT the size passed is 0, the toolkit's own font.
    afx_internal::CreateNativeWindow(hWnd, (pTemplate->dwStyle & DS_SETFONT) != 0 ? pTemplate->wPointSize : 0);
    for (HWND hChild : hWnd->children)
        afx_internal::CreateNativeWindow(hChild);
    // The whole client area is painted when the window first shows.
    Invalidate(TRUE);
    return TRUE;
}

void CDialog::PlaceWindow()
{
    CenterWindow();
}

INT_PTR CDialog::DoModal()
{
    CWindowBackend* pBackend = AfxGetBackend();
    // A dialog that already has a window cannot be run a second time.
    if (pBackend == nullptr || m_hWnd != nullptr)
        return -1;
    // The owner is the parent's top-level window, else the main window (unless that is us).
    CWnd* pOwner = m_pParentWnd;
    if (pOwner == nullptr) {
        CWnd* pMain = AfxGetMainWnd();
        if (pMain != this && pMain != nullptr && IsWindow(pMain->m_hWnd))
            pOwner = pMain;
    }
    HWND hOwner = pOwner != nullptr ? pOwner->m_hWnd : nullptr;
    // A control cannot own a dialog, so the walk climbs from it to the top-level window that holds
    // it.
    while (IsWindow(hOwner) && hOwner->kind != CWindowKind::TopLevel)
        hOwner = hOwner->hParent;
    if (!IsWindow(hOwner))
        hOwner = nullptr;

    // Reset on each run, and before WM_INITDIALOG, whose handler may already call EndDialog.
    m_nModalResult = -1;
    m_bEnded = false;
    if (!CreateFromTemplate(hOwner))
        return -1;
    // Only an owner that was enabled is disabled and later enabled again; one that something else
    // had disabled stays so.
    const bool bDisableOwner = hOwner != nullptr && ::IsWindowEnabled(hOwner);
    if (bDisableOwner)
        ::EnableWindow(hOwner, FALSE);

    // A local copy, so the checks below are about the window made here, whatever m_hWnd holds by
    // then.
    HWND hWnd = m_hWnd;
    // TRUE asks for the default focus; a handler that has set the focus itself returns FALSE.
    const BOOL bDefaultFocus = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
    // If the handler ended the dialog or destroyed its window, it is never shown and no loop
    // starts.
    if (IsWindow(hWnd) && !m_bEnded) {
        PlaceWindow();
        if (bDefaultFocus) {
            // Children are in template order, so the first usable tab stop of the template gets
            // the focus.
            for (HWND hChild : hWnd->children) {
                if ((hChild->dwStyle & WS_TABSTOP) != 0 && hChild->bEnabled && hChild->bVisible) {
                    CWnd::FromHandle(hChild)->SetFocus();
                    break;
                }
            }
        }
        ShowWindow(SW_SHOW);
        pBackend->RunModalLoop(hWnd);
    }
    if (bDisableOwner)
        ::EnableWindow(hOwner, TRUE);
    if (IsWindow(hWnd))
        afx_internal::DestroyWindowRecord(hWnd);
    return m_nModalResult;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

// Safe to reach from a handler, as the window outlives this call. The result is stored first,
// because DoModal reads it once the loop returns.
void CDialog::EndDialog(int nResult)
{
    m_nModalResult = nResult;
    m_bEnded = true;
    if (IsWindow(m_hWnd) && AfxGetBackend() != nullptr) {
        ShowWindow(SW_HIDE);
        AfxGetBackend()->EndModalLoop(m_hWnd);
    }
}

void CDialog::OnOK()
{
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (CWnd::OnCmdMsg(nID, nCode))
        return TRUE;
    // Commands the dialog does not take go on to the application.
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode);
}

BOOL CDialog::PreTranslateMessage(MSG* pMsg)
{
    // While the dialog is disabled, as when it owns another modal one, its keys are not
    // translated.
    if (pMsg->message != WM_KEYDOWN || !IsWindow(m_hWnd) || !IsWindowEnabled())
        return FALSE;
    switch (pMsg->wParam) {
    case VK_ESCAPE:
        // The same command as the close box sends, so a class that handles IDCANCEL covers both.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    case VK_RETURN: {
        // The focused push button, else the default one.
        HWND hFocus = ::GetFocus();
        int nID = IDOK;
        if (hFocus != nullptr && hFocus->hParent == m_hWnd && hFocus->kind == CWindowKind::Button) {
            // Enter on a disabled button is swallowed, not passed to the default button.
            if (!hFocus->bEnabled)
                return TRUE;
            nID = hFocus->nID;
        } else {
            // Without a default button in the template, nID stays IDOK.
            for (HWND hChild : m_hWnd->children) {
                if (hChild->kind == CWindowKind::Button && (hChild->dwStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
                    nID = hChild->nID;
                    break;
                }
            }
        }
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(nID) & 0xFFFF, BN_CLICKED), 0);
        return TRUE;
    }
    case VK_F10:
        // GetKeyState is negative while the key is down, so this leaves F10 without Shift alone.
        if (GetKeyState(VK_SHIFT) >= 0)
            return FALSE;
        // A position of -1 marks a menu asked for from the keyboard, with no mouse point.
        SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_hWnd), -1);
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog();
    case WM_CLOSE:
        // The close box, the system menu's Close and Alt+F4 cancel a dialog.
        SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    default:
        return CWnd::DefWindowProc(message, wParam, lParam);
    }
}

// --- CFileDialog ----------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd* pParentWnd)
    : CDialog(0, pParentWnd),
      m_bOpenFileDialog(bOpenFileDialog),
      m_strDefExt(lpszDefExt),
      m_strFileName(lpszFileName),
      m_dwFlags(dwFlags),
      m_strFilter(lpszFilter)
{
}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal()
{
    CWindowBackend* pBackend = AfxGetBackend();
    if (pBackend == nullptr || !m_bOpenFileDialog)
        return IDCANCEL;
    CFileDialogRequest request;
    std::string ext = m_strDefExt.str();
    // The request wants no dot: ".txt" becomes "txt". Only one leading dot is removed.
    if (!ext.empty() && ext.front() == '.')
        ext.erase(0, 1);
    request.strDefExt = ext;
    request.strFileName = m_strFileName;
    request.dwFlags = m_dwFlags;
    request.strFilter = m_strFilter;
    HWND hOwner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
    // Without a parent window, the main window becomes the owner.
    if (hOwner == nullptr && AfxGetMainWnd() != nullptr)
        hOwner = AfxGetMainWnd()->m_hWnd;
    request.hOwner = IsWindow(hOwner) ? hOwner : nullptr;

    const bool bDisableOwner = request.hOwner != nullptr && ::IsWindowEnabled(request.hOwner);
    if (bDisableOwner)
        ::EnableWindow(request.hOwner, FALSE);
    std::optional<CString> path = pBackend->RunFileDialog(request);
    // The owner may have gone while the file dialog ran, so its handle is tested again.
    if (bDisableOwner && IsWindow(request.hOwner))
        ::EnableWindow(request.hOwner, TRUE);
    // No path means cancelled or not shown; m_strPathName then keeps its earlier value.
    if (!path)
        return IDCANCEL;
    m_strPathName = *path;
    return IDOK;
}

CString CFileDialog::GetPathName() const
{
    return m_strPathName;
}
