// The toolkit under the window layer. The layer keeps every window's state itself and tells the
// backend what to show through the calls below, each taking and returning values; the backend
// feeds the user's input back as messages (AfxDispatchMessage, AfxPreTranslateMessage) and runs
// the loops, timers and the system's own dialogs. The one backend is Qt (platform/ui/qt).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/string.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/surface.h"
#include "platform/ui/constants.h"
#include "platform/ui/menu.h"

enum class CWindowKind { TopLevel, Button, Static };

// What the backend needs to make a window.
struct CWindowDesc {
    CWindowKind kind = CWindowKind::TopLevel;
    HWND hParent = nullptr;    // a control's dialog; a top-level window's owner, or null
    int nID = 0;
    DWORD dwStyle = 0;
    CString strText;
    HICON hPicture = nullptr;  // a static icon control's picture
    WORD wFontPointSize = 0;   // a dialog's template font size; 0 for the toolkit's
    CRect rcWindow;            // a control: in its dialog's client area; a window: its client size
    bool bEnabled = true;
    bool bVisible = false;
};

// What a top-level window shows of its client area: the part of its scrolled columns in view,
// in client coordinates, and the rows of its fixed columns in view. The client surface holds just
// that: the scrolled part at its top left, the fixed part right of it, both from their first row.
struct CClientView {
    CRect rcScrolled;
    int cyFixed = 0;
    bool operator==(const CClientView& other) const = default;
};

struct CFileDialogRequest {
    CString strDefExt;       // without the dot
    CString strFileName;     // the initial name
    DWORD dwFlags = 0;
    CString strFilter;       // "Name|pattern|...|" pairs; empty for no file-type list
    HWND hOwner = nullptr;
};

class CWindowBackend {
public:
    virtual ~CWindowBackend() = default;

    // Makes the toolkit's object for a new window; a top-level window is not shown yet. Returns
    // the rectangle the window takes (an icon control takes its picture's size).
    virtual CRect CreateWindow(HWND hWnd, const CWindowDesc& desc) = 0;
    virtual void DestroyWindow(HWND hWnd) = 0;
    virtual void SetWindowText(HWND hWnd, const CString& strText) = 0;
    virtual void SetEnabled(HWND hWnd, BOOL bEnabled) = 0;
    virtual void SetVisible(HWND hWnd, BOOL bVisible) = 0;
    // A button that shows as pressed while checked.
    virtual void SetChecked(HWND hWnd, BOOL bChecked) = 0;
    virtual void SetIcons(HWND hWnd, HICON hIconBig, HICON hIconSmall) = 0;
    virtual void SetFocus(HWND hWnd) = 0;
    // The window whose toolkit object has the keyboard focus, or null.
    virtual HWND GetFocus() const = 0;
    virtual BOOL IsMinimized(HWND hWnd) const = 0;
    virtual void Minimize(HWND hWnd) = 0;
    virtual void Restore(HWND hWnd) = 0;
    // Places a top-level window: its size stays, its position comes from the toolkit. Returns
    // the window's frame on the screen.
    virtual CRect MoveWindow(HWND hWnd, CPoint ptTopLeft) = 0;
    virtual CRect GetWindowRect(HWND hWnd) const = 0;
    // The screen's area less its panels, for the window's screen (null: the main screen).
    virtual CRect GetWorkArea(HWND hWnd) const = 0;
    // The most client area a top-level window has room for on its work area, less the window
    // manager's frame (guessed until the window has been framed).
    virtual CSize GetClientRoom(HWND hWnd) const = 0;
    virtual CPoint ClientToScreen(HWND hWnd, CPoint pt) const = 0;
    // A top-level window's client area becomes cx x cy; its columns left of cxScrolled scroll in
    // a region of their own, with scroll bars when the work area has no room for them; the rest,
    // which holds the controls, is shown whole beside it. The window, frame included, stays
    // within the work area. Returns the most of the client area the window can show from where it
    // is scrolled to, whatever size the user gives it; when that changes (the user scrolls), the
    // backend tells the layer through AfxSetClientView.
    virtual CClientView SetClientSize(HWND hWnd, CSize size, int cxScrolled) = 0;
    virtual void ScrollClient(HWND hWnd, int nBar, UINT nCode) = 0;
    // Files dropped on the window come as WM_DROPFILES while it accepts them.
    virtual void SetAcceptsDrops(HWND hWnd, BOOL bAccept) = 0;
    // A control takes a new rectangle of its dialog's client area.
    virtual void MoveControl(HWND hWnd, const CRect& rc) = 0;

    // Shows the part of a top-level window's client surface that changed (in the surface's
    // coordinates); the surface holds the view given. The backend shows the surface's pixels in
    // place: the surface must stay alive, at its size, until the window's next PresentSurface with
    // another surface or its DestroyWindow.
    virtual void PresentSurface(HWND hWnd, const CSurface& surface, const CClientView& view, const CRect& rcChanged) = 0;
    // Shows the items as a popup menu at a point of the screen until the user chooses one or
    // leaves; returns the chosen item's id, or 0.
    virtual UINT_PTR TrackPopupMenu(HWND hWnd, const std::vector<CMenuItem>& items, CPoint ptScreen) = 0;
    // Whether a key (VK_SHIFT, VK_CONTROL, VK_MENU) was down with the key being handled.
    virtual BOOL IsKeyDown(int nVirtKey) const = 0;
    // Runs fn from the event loop, after what is already queued.
    virtual void Post(std::function<void()> fn) = 0;

    // Runs a nested loop until EndModalLoop for the window (or at once if it already came).
    virtual void RunModalLoop(HWND hWnd) = 0;
    virtual void EndModalLoop(HWND hWnd) = 0;

    virtual BOOL StartTimer(HWND hWnd, UINT_PTR nIDEvent, UINT nElapse) = 0;
    virtual void StopTimer(HWND hWnd, UINT_PTR nIDEvent) = 0;

    // The user's choice of a file to open, or nothing when cancelled or the dialog could not be
    // shown.
    virtual std::optional<CString> RunFileDialog(const CFileDialogRequest& request) = 0;
    virtual int MessageBox(HWND hOwner, LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) = 0;

    // Runs the application's own loop until Quit.
    virtual int Run() = 0;
    virtual void Quit(int nExitCode) = 0;
};

CWindowBackend* AfxGetBackend();

// Called by the backend when what a top-level window can show of its client area has changed
// (it was scrolled): the surface takes the new view, keeping what both views share, and the
// newly shown parts are painted before the call returns.
void AfxSetClientView(HWND hWnd, const CClientView& view);

// Makes the backend from the program's arguments (AfxCreateQtBackend).
using AFX_BACKEND_FACTORY = std::unique_ptr<CWindowBackend> (*)(int& argc, char** argv);

// Starts the window system for the life of the object: installs the backend and its message
// boxes. Only one may exist at a time.
class CWindowSystem {
public:
    explicit CWindowSystem(std::unique_ptr<CWindowBackend> pBackend);
    ~CWindowSystem();
    CWindowSystem(const CWindowSystem&) = delete;
    CWindowSystem& operator=(const CWindowSystem&) = delete;

private:
    std::unique_ptr<CWindowBackend> m_pBackend;
};

// Whether a display can be had: a platform chosen through QT_QPA_PLATFORM, or an X11 or
// Wayland display named in the environment.
BOOL AfxHasDisplay();
