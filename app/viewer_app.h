// CViewerApp: the application object; InitInstance runs the main dialog and ends the program.
#pragma once

#include <memory>

#include "platform/ui/winapp.h"
#include "sheet/sheet_preload.h"

class CViewerApp : public CWinApp {
public:
    CViewerApp();
    ~CViewerApp() override;

    BOOL InitInstance() override;

    // A file named on the command line, opened as soon as the main dialog has started.
    CString m_strFileToOpen;
    // That file, loading while the window system starts; the main dialog takes it.
    std::unique_ptr<CSheetPreload> m_pPreload;

    DECLARE_MESSAGE_MAP()
};

extern CViewerApp theApp;
