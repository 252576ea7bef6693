// Dialogs built from templates, their controls, and the Open dialog.
#pragma once

#include "platform/ui/data_exchange.h"
#include "platform/ui/wnd.h"

using INT_PTR = std::intptr_t;

class CButton : public CWnd {
public:
    CButton() = default;
    ~CButton() override;

    // BST_CHECKED shows the button pressed in; a push button may be checked too.
    void SetCheck(int nCheck);
    int GetCheck() const;
};

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Builds the window from the template, runs OnInitDialog, centres the dialog on its owner (or
    // the screen), disables the owner and runs a nested loop until EndDialog; then destroys the
    // window. Returns the value given to EndDialog, or -1 when the window could not be made.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int nResult);

    BOOL OnCmdMsg(UINT nID, int nCode) override;
    // The dialog's keys: Esc cancels; Enter presses the focused push button, or else the default
    // one; Shift+F10 opens the system menu.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDHelp;  // the template id
    CWnd* m_pParentWnd;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    // Places the window before it first shows: as its template asks (at 0, 0 with no other
    // placement), centred on its owner or the screen.
    virtual void PlaceWindow();

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(HWND hOwner);

    int m_nModalResult = -1;
    bool m_bEnded = false;
};

class CFileDialog : public CDialog {
public:
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    ~CFileDialog() override;

    // IDOK when a file was chosen, IDCANCEL otherwise. Only the Open dialog is offered: with
    // bOpenFileDialog FALSE it fails with IDCANCEL.
    INT_PTR DoModal() override;
    // The full path of the file chosen.
    CString GetPathName() const;

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    DWORD m_dwFlags;
    CString m_strFilter;

private:
    CString m_strPathName;
};
