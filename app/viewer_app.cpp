#include "app/viewer_app.h"

#include "app/viewer_dlg.h"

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

    CViewerDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    // The dialog leaves with this scope; nothing may point at it afterwards.
    m_pMainWnd = nullptr;
    return FALSE;
}
