// The window layer's own record of a window, behind every HWND. Only the layer and its backend
// see it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/core/string.h"
#include "platform/gdi/surface.h"
#include "platform/ui/constants.h"

class CMenu;
class CWnd;

struct CMenuItem {
    UINT nFlags = 0;
    UINT_PTR nID = 0;
    CString strText;
};

struct HMENU__ {
    std::vector<CMenuItem> items;
};

enum class CWindowKind { TopLevel, Button, Static };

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
    UINT nIconResource = 0;              // a static icon control's picture
    WORD wFontPointSize = 0;             // a dialog's template font size; 0 for the toolkit's
    CRect rcWindow;                      // a control: in its dialog's client area; a window: on the screen
    bool bEnabled = true;
    bool bVisible = false;
    bool bDestroying = false;

    // A top-level window's client area, kept whole between paintings.
    CSurface surface;
    CRect rcInvalid;
    bool bEraseBackground = false;
    bool bPaintQueued = false;

    std::unique_ptr<HMENU__> pSystemMenu;
    std::unique_ptr<CMenu> pSystemMenuWrapper;
    HICON hIconBig = nullptr;
    HICON hIconSmall = nullptr;
    std::map<UINT_PTR, UINT> timers;     // id -> period in ms

    void* pNative = nullptr;             // the backend's object
};

namespace afx_internal {

// Creates a window record and enters it among the live windows.
HWND CreateWindowRecord(CWindowKind kind);
// Sends WM_DESTROY, destroys the controls, stops the timers, lets the backend drop its object,
// detaches the wrappers and frees the record.
void DestroyWindowRecord(HWND hWnd);
// Builds a top-level window's system menu: Minimize, Close.
void ResetSystemMenu(HWND hWnd);

}  // namespace afx_internal
