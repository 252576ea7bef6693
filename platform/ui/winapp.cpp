/*
 * Keeps track of the current application object and takes the program from start-up to its exit
 * code. The CWinApp constructor registers the object, so one must exist before AfxWinMain runs.
 * AfxWinMain names it, sets up the window system, and calls its start-up, loop and exit steps; the
 * loop itself belongs to the backend.
 */
#include "platform/ui/winapp.h"

#include <string>

#include "platform/core/message_box.h"
#include "platform/ui/backend.h"

namespace {

CWinApp*& CurrentApp()
{
    static CWinApp* pApp = nullptr;
    return pApp;
}

}  // namespace

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCSTR lpszAppName) : m_strAppName(lpszAppName)
{
    CurrentApp() = this;
}

CWinApp::~CWinApp()
{
    // An application constructed later has taken the place over, and destroying this one must not
    // unregister it.
    if (CurrentApp() == this)
        CurrentApp() = nullptr;
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::Run()
{
    CWindowBackend* pBackend = AfxGetBackend();
    return pBackend != nullptr ? pBackend->Run() : 0;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey;
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return AfxLoadIcon(nIDResource, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
}

void CWinApp::OnHelp() {}

CWinApp* AfxGetApp()
{
    return CurrentApp();
}

CWnd* AfxGetMainWnd()
{
    CWinApp* pApp = AfxGetApp();
    return pApp != nullptr ? pApp->m_pMainWnd : nullptr;
}

int AfxWinMain(int argc, char** argv, AFX_BACKEND_FACTORY pfnCreateBackend)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return 1;
    std::string exe = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    const std::size_t slash = exe.find_last_of('/');
    if (slash != std::string::npos)
        exe.erase(0, slash + 1);
    // "/bin/view.1.exe" gives "view.1"; a leading dot, as in ".view", is no extension and stays.
    const std::size_t dot = exe.find_last_of('.');
    std::string name = dot != std::string::npos && dot > 0 ? exe.substr(0, dot) : exe;
    pApp->m_strExeName = name;
    if (pApp->m_strAppName.IsEmpty())
        pApp->m_strAppName = name;
    AfxSetAppName(pApp->m_strAppName);

    // This local lives until the return, so ExitInstance still runs with the window system in
    // place.
    CWindowSystem windowSystem(pfnCreateBackend(argc, argv));
    int nExitCode = 0;
    if (pApp->InitInstance())
        nExitCode = pApp->Run();
    const int nExitInstance = pApp->ExitInstance();
    // The loop's code wins unless it is 0: 2 and 3 give 2, 0 and 3 give 3.
    return nExitCode != 0 ? nExitCode : nExitInstance;
}

void InitCommonControls() {}

BOOL AfxEnableControlContainer()
{
    return TRUE;
}
