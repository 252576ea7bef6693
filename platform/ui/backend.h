// The toolkit under the window layer. The layer keeps every window's state in its HWND record;
// the backend shows it, feeds the user's input back as messages through AfxDispatchMessage, and
// runs the loops, timers and the system's own dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/string.h"
#include "platform/gdi/geometry.h"
#include "platform/ui/constants.h"

struct CFileDialogRequest {
    BOOL bOpenFileDialog = TRUE;
    CString strDefExt;       // without the dot
    CString strFileName;     // the initial name
    DWORD dwFlags = 0;
    CString strFilter;       // "Name|pattern|...|" pairs; empty for no file-type list
    HWND hOwner = nullptr;
};

class CWindowBackend {
public:
    virtual ~CWindowBackend() = default;

    // Makes the toolkit's object for a new window from its record (kind, text, style, rectangle,
    // parent); a top-level window is not shown yet.
    virtual void CreateWindow(HWND hWnd) = 0;
    virtual void DestroyWindow(HWND hWnd) = 0;
    virtual void SetWindowText(HWND hWnd) = 0;
    virtual void SetEnabled(HWND hWnd) = 0;
    virtual void SetVisible(HWND hWnd) = 0;
    virtual void SetIcon(HWND hWnd) = 0;
    virtual void SetFocus(HWND hWnd) = 0;
    virtual BOOL IsMinimized(HWND hWnd) const = 0;
    virtual void Minimize(HWND hWnd) = 0;
    virtual void Restore(HWND hWnd) = 0;
    // Places a top-level window: rcWindow's size stays, its position comes from the toolkit.
    virtual void MoveWindow(HWND hWnd, CPoint ptTopLeft) = 0;
    virtual CRect GetWindowRect(HWND hWnd) const = 0;
    virtual CRect GetWorkArea(HWND hWnd) const = 0;

    // Shows the part of the client surface that changed.
    virtual void PresentSurface(HWND hWnd, const CRect& rcChanged) = 0;
    // Runs fn from the event loop, after what is already queued.
    virtual void Post(std::function<void()> fn) = 0;

    // Runs a nested loop until EndModalLoop for the window (or at once if it already came).
    virtual void RunModalLoop(HWND hWnd) = 0;
    virtual void EndModalLoop(HWND hWnd) = 0;

    virtual BOOL StartTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse) = 0;
    virtual void StopTimer(HWND hWnd, UINT_PTR nIDEvent) = 0;

    // The user's choice of a file, or nothing when cancelled or the dialog could not be shown.
    virtual std::optional<CString> RunFileDialog(const CFileDialogRequest& request) = 0;
    virtual int MessageBox(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) = 0;

    // Runs the application's own loop until Quit.
    virtual int Run() = 0;
    virtual void Quit(int nExitCode) = 0;
};

CWindowBackend* AfxGetBackend();

// The one backend (Qt); made by AfxStartWindowSystem.
std::unique_ptr<CWindowBackend> AfxCreateWindowBackend(int& argc, char** argv);

// Starts the window system for the life of the object: makes the backend, installs it and its
// message boxes. Only one may exist at a time.
class CWindowSystem {
public:
    CWindowSystem(int& argc, char** argv);
    ~CWindowSystem();
    CWindowSystem(const CWindowSystem&) = delete;
    CWindowSystem& operator=(const CWindowSystem&) = delete;

private:
    std::unique_ptr<CWindowBackend> m_pBackend;
};

// Whether a display can be had: a platform chosen through QT_QPA_PLATFORM, or an X11 or
// Wayland display named in the environment.
BOOL AfxHasDisplay();
