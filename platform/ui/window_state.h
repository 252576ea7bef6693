// The window layer's own record of a window, behind every HWND. Only the layer sees it; the
// backend is told what it needs through its calls.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/core/string.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/menu.h"

class CWnd;

struct HWND__ {
    CWindowKind kind = CWindowKind::TopLevel;
    CWnd* pWnd = nullptr;                // the controlling wrapper, or null
    std::unique_ptr<CWnd> pTempWnd;      // a wrapper handed out for a window that had none
    HWND hParent = nullptr;              // a control's dialog; a top-level window's owner
    std::vector<HWND> children;          // controls, in template (and tab) order
    int nID = 0;
    DWORD dwStyle = 0;
    DWORD dwExStyle = 0;
    CString strText;
    CRect rcWindow;                      // a control: in its dialog's client area; a window: on the screen
    bool bEnabled = true;
    bool bVisible = false;
    bool bChecked = false;               // a button's check state
    bool bDestroying = false;
    bool bCreated = false;               // the backend has made its object

    // A top-level window's client area: its size, the columns that scroll in a region of their
    // own, and what of it is in view, which the surface keeps between paintings. A large picture
    // is thus held once, by its bitmap, and only the part of it that shows is painted.
    CSize sizeClient;
    int cxScrolled = 0;
    CClientView view;
    CSurface surface;
    CRect rcInvalid;
    bool bEraseBackground = false;
    bool bPaintQueued = false;

    std::unique_ptr<HMENU__> pSystemMenu;
    std::unique_ptr<CMenu> pSystemMenuWrapper;
    HICON hIconBig = nullptr;
    HICON hIconSmall = nullptr;
    std::map<UINT_PTR, UINT> timers;     // id -> period in ms
};

namespace afx_internal {

// Creates a window record and enters it among the live windows.
HWND CreateWindowRecord(CWindowKind kind);
// Sends WM_DESTROY, destroys the controls, stops the timers, lets the backend drop its object,
// detaches the wrappers and frees the record.
void DestroyWindowRecord(HWND hWnd);
// Builds a top-level window's system menu: Minimize, Close.
void ResetSystemMenu(HWND hWnd);
// Has the backend make the window's object from the record (a dialog: in its template's font).
void CreateNativeWindow(HWND hWnd, WORD wFontPointSize = 0);
bool IsTopLevel(HWND hWnd);
// A top-level window's client area becomes size, all of it in view, on a surface of the dialog
// background; for a window the backend has not made yet.
void InitClientArea(HWND hWnd, CSize size);
// Where the surface holds each part of the client area in view.
std::vector<CSurfaceBand> SurfaceBands(const HWND__& wnd);
// The surface's pixel for a client point; false when the point is not in view.
bool ClientToSurface(const HWND__& wnd, CPoint ptClient, CPoint& ptSurface);
// The dialog background.
inline constexpr COLORREF kDialogFace = RGB(240, 240, 240);

}  // namespace afx_internal
