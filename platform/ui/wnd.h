// Windows. Every message a window receives goes through AfxDispatchMessage, which runs the
// class's message map (and its bases') and reports any exception a handler lets out.
#pragma once

#include <vector>

#include "platform/core/string.h"
#include "platform/gdi/dc.h"
#include "platform/ui/constants.h"
#include "platform/ui/menu.h"
#include "platform/ui/msgmap.h"

class CDataExchange;

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

// A message as the event loop hands it to PreTranslateMessage.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    // Destroys the window it still controls.
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return GetSafeHwnd(); }

    // The wrapper that controls a window; for a window that has none, a temporary one that lasts
    // as long as the window. Null for a null or dead handle.
    static CWnd* FromHandle(HWND hWnd);
    BOOL Attach(HWND hWndNew);
    HWND Detach();
    // Makes this object the controlling wrapper of a dialog's control.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    virtual BOOL DestroyWindow();

    // Messages: the map of the class, then its bases', then the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A key the user pressed, before the control with the focus sees it: TRUE when this window
    // took it. The message goes to the focused control's window and then to each parent.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    // The default processing of the message being handled.
    LRESULT Default();
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message; it is dispatched from the event loop if the window still exists.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Painting on the retained client surface. ReleaseDC shows what the context changed.
    CDC* GetDC();
    int ReleaseDC(CDC* pDC);
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void Invalidate(BOOL bErase = TRUE);
    // Sends the pending WM_PAINT now.
    void UpdateWindow();
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;
    // Makes a top-level window's client area cx x cy pixels, keeping what it shows. Its columns
    // left of cxScrolled form a region of their own that scrolls, with scroll bars and the wheel,
    // when the screen has no room for all of it; the columns from cxScrolled on, and the controls
    // (which must lie there), stay in view at its right. The window takes the whole size where
    // the screen has room for it. Positions in the client area do not change.
    void SetClientSize(int cx, int cy, int cxScrolled = 0);
    // Scrolls that region as its scroll bar would: nBar SB_HORZ or SB_VERT, nCode SB_PAGEUP,
    // SB_PAGEDOWN, SB_TOP or SB_BOTTOM.
    void ScrollClient(int nBar, UINT nCode);
    // Moves a control to a rectangle of its dialog's client area; a top-level window to the top
    // left corner of the rectangle on the screen, its size kept.
    BOOL MoveWindow(const CRect& rc);
    // With bAccept, files dropped on the top-level window arrive as WM_DROPFILES.
    void DragAcceptFiles(BOOL bAccept = TRUE);

    BOOL IsIconic() const;
    BOOL IsWindowVisible() const;
    BOOL ShowWindow(int nCmdShow);
    // Returns TRUE when the window was disabled before.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void SetWindowText(LPCSTR lpszString);
    void GetWindowText(CString& rString) const;
    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int nID) const;
    CWnd* SetFocus();
    void CenterWindow(CWnd* pAlternateOwner = nullptr);

    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void (*lpfnTimer)(HWND, UINT, UINT_PTR, DWORD) = nullptr);
    BOOL KillTimer(UINT_PTR nIDEvent);

    // The window's own system menu, or null when its style has none. With bRevert the menu is
    // put back to its original items and null is returned.
    CMenu* GetSystemMenu(BOOL bRevert) const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    HWND m_hWnd = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // Default handlers of the standard messages: the default processing.
    void OnPaint();
    void OnSysCommand(UINT nID, LPARAM lParam);
    HCURSOR OnQueryDragIcon();
    void OnTimer(UINT_PTR nIDEvent);

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
};

// The one entry of messages into windows: runs the window's WindowProc, or the default
// processing for a window without wrapper, and reports every exception a handler lets out.
LRESULT AfxDispatchMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The window layer's default processing of a message.
LRESULT AfxDefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// Offers a key message to PreTranslateMessage of its window and then of each parent; TRUE when
// one of them took it. Exceptions are reported as by AfxDispatchMessage.
BOOL AfxPreTranslateMessage(MSG* pMsg);

// A paint context: BeginPaint takes the invalid area and erases it with the dialog background;
// drawing is limited to it; the destructor ends the painting and shows the result.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    HWND m_hWnd = nullptr;
    CRect m_rcPaint;  // the area being painted
};

// System colours.
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_3DFACE = COLOR_BTNFACE;
COLORREF GetSysColor(int nIndex);

// The files of a drop, valid while WM_DROPFILES is handled (its wParam).
struct HDROP__ {
    std::vector<CString> files;
};
using HDROP = HDROP__*;
// The number of files when iFile is 0xFFFFFFFF; else the path of file iFile into rFile, and its
// length (0 past the end).
UINT DragQueryFile(HDROP hDrop, UINT iFile, CString& rFile);

// The most client area a top-level window has room for on its screen: the area less the panels
// and the window manager's frame. Empty without a window system.
CSize AfxGetClientRoom(HWND hWnd);

// The system's calls on handles; each does nothing (FALSE, 0) for a null or dead window.
BOOL IsWindow(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void (*lpTimerFunc)(HWND, UINT, UINT_PTR, DWORD));
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int nIndex);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// The state of a key as of the key message being handled: the high bit is set while it is down.
SHORT GetKeyState(int nVirtKey);
// The window with the keyboard focus, or null.
HWND GetFocus();
