// CViewerApp: the application object; InitInstance runs the main dialog and ends the program.
#pragma once

#include "platform/ui/winapp.h"

class CViewerApp : public CWinApp {
public:
    CViewerApp();
    ~CViewerApp() override;

    BOOL InitInstance() override;

    // A file named on the command line, opened as soon as the main dialog has started.
    CString m_strFileToOpen;

    DECLARE_MESSAGE_MAP()
};

extern CViewerApp theApp;
