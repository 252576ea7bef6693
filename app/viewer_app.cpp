#include "app/viewer_app.h"

#include "app/viewer_dlg.h"

#include <optional>

BEGIN_MESSAGE_MAP(CViewerApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CViewerApp::CViewerApp() = default;
CViewerApp::~CViewerApp() = default;

CViewerApp theApp;

BOOL CViewerApp::InitInstance()
{
    InitCommonControls();
    CWinApp::InitInstance();
    AfxEnableControlContainer();
    SetRegistryKey("Local AppWizard-Generated Applications");

    // Each file has a dialog of its own: another file asked for in one opens in the next, where
    // the last one stood.
    std::optional<CPoint> ptPlace;
    for (;;) {
        CViewerDlg dlg;
        dlg.m_ptPlace = ptPlace;
        m_pMainWnd = &dlg;
        dlg.DoModal();
        // The dialog leaves with this scope; nothing may point at it afterwards.
        m_pMainWnd = nullptr;
        if (dlg.m_strNextFile.IsEmpty())
            break;
        m_strFileToOpen = dlg.m_strNextFile;
        ptPlace = dlg.m_ptNextPlace;
    }
    return FALSE;
}
