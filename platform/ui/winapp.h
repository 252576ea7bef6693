// The application object: one per program, started by AfxWinMain.
#pragma once

#include "platform/ui/backend.h"
#include "platform/ui/resources.h"
#include "platform/ui/wnd.h"

class CWinApp : public CCmdTarget {
public:
    // With no name the application is named after the executable, without its extension.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    // The program's start-up: FALSE ends the program; TRUE runs the application's loop.
    virtual BOOL InitInstance();
    virtual int Run();
    virtual int ExitInstance();

    // Names the registry key the settings would be kept under; nothing is stored.
    void SetRegistryKey(LPCSTR lpszRegistryKey);
    HICON LoadIcon(UINT nIDResource) const;

    // ID_HELP: there is no help file, so it does nothing.
    void OnHelp();

    CWnd* m_pMainWnd = nullptr;
    CString m_strAppName;
    CString m_strRegistryKey;
    CString m_strExeName;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();

// Starts the window system on the backend the factory makes, names the application, runs
// InitInstance (and Run when it returns TRUE), then ExitInstance; returns the program's exit
// code.
int AfxWinMain(int argc, char** argv, AFX_BACKEND_FACTORY pfnCreateBackend);

// The common controls and control containment need nothing here; kept so start-up reads as
// written.
void InitCommonControls();
BOOL AfxEnableControlContainer();
