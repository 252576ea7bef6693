// Command targets, message maps and windows. Every message a window receives goes through
// AfxDispatchMessage, which runs the class's message map (and its bases') and reports any
// exception a handler lets out.
#pragma once

#include <type_traits>

#include "platform/core/string.h"
#include "platform/gdi/dc.h"
#include "platform/ui/constants.h"

class CCmdTarget;
class CDataExchange;
class CMenu;
class CWnd;

// A message map entry calls its handler through a thunk, so each entry checks the handler's
// exact signature where the map is written.
using AFX_PMSGTHUNK = LRESULT (*)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam);

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;    // notification code of WM_COMMAND, else 0
    UINT nID;      // first control or command id of WM_COMMAND, else 0
    UINT nLastID;  // last id of the range
    AFX_PMSGTHUNK pfnThunk;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                      \
protected:                                         \
    static const AFX_MSGMAP* GetThisMessageMap();  \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                    \
    {                                                                                  \
        using ThisClass = theClass;                                                    \
        using TheBaseClass = baseClass;                                                \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                           \
    {0, 0, 0, 0, nullptr}                                                                           \
    }                                                                                               \
    ;                                                                                               \
    static_assert(std::is_base_of_v<TheBaseClass, ThisClass>, "the base map must be of a base");   \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                             \
    }

#define AFX_THUNK_TARGET static_cast<ThisClass*>(pTarget)

#define ON_WM_PAINT()                                                                    \
    {WM_PAINT, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {            \
         void (ThisClass::*pfn)() = &ThisClass::OnPaint;                                 \
         (AFX_THUNK_TARGET->*pfn)();                                                     \
         return 0;                                                                       \
     }},

#define ON_WM_SYSCOMMAND()                                                                       \
    {WM_SYSCOMMAND, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         void (ThisClass::*pfn)(UINT, LPARAM) = &ThisClass::OnSysCommand;                        \
         (AFX_THUNK_TARGET->*pfn)(static_cast<UINT>(wParam), lParam);                            \
         return 0;                                                                               \
     }},

#define ON_WM_QUERYDRAGICON()                                                             \
    {WM_QUERYDRAGICON, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {     \
         HCURSOR (ThisClass::*pfn)() = &ThisClass::OnQueryDragIcon;                       \
         return reinterpret_cast<LRESULT>((AFX_THUNK_TARGET->*pfn)());                    \
     }},

#define ON_WM_TIMER()                                                                   \
    {WM_TIMER, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM) -> LRESULT {    \
         void (ThisClass::*pfn)(UINT_PTR) = &ThisClass::OnTimer;                        \
         (AFX_THUNK_TARGET->*pfn)(static_cast<UINT_PTR>(wParam));                       \
         return 0;                                                                      \
     }},

#define ON_WM_CLOSE()                                                                 \
    {WM_CLOSE, 0, 0, 0, [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {         \
         void (ThisClass::*pfn)() = &ThisClass::OnClose;                              \
         (AFX_THUNK_TARGET->*pfn)();                                                  \
         return 0;                                                                    \
     }},

#define ON_COMMAND(id, memberFxn)                                                                       \
    {WM_COMMAND, CN_COMMAND, static_cast<UINT>(id), static_cast<UINT>(id),                              \
     [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                                               \
         void (ThisClass::*pfn)() = memberFxn;                                                          \
         (AFX_THUNK_TARGET->*pfn)();                                                                    \
         return 0;                                                                                      \
     }},

#define ON_BN_CLICKED(id, memberFxn)                                                                    \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), static_cast<UINT>(id),                              \
     [](CCmdTarget* pTarget, WPARAM, LPARAM) -> LRESULT {                                               \
         void (ThisClass::*pfn)() = memberFxn;                                                          \
         (AFX_THUNK_TARGET->*pfn)();                                                                    \
         return 0;                                                                                      \
     }},

// One handler for a notification from a range of controls; it is given the control's id.
#define ON_CONTROL_RANGE(wNotifyCode, id, idLast, memberFxn)                                             \
    {WM_COMMAND, static_cast<UINT>(wNotifyCode), static_cast<UINT>(id), static_cast<UINT>(idLast),       \
     [](CCmdTarget* pTarget, WPARAM wParam, LPARAM) -> LRESULT {                                          \
         void (ThisClass::*pfn)(UINT) = memberFxn;                                                        \
         (AFX_THUNK_TARGET->*pfn)(LOWORD(wParam));                                                        \
         return 0;                                                                                        \
     }},

#define ON_MESSAGE(message, memberFxn)                                                                 \
    {static_cast<UINT>(message), 0, 0, 0, [](CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam) -> LRESULT { \
         LRESULT (ThisClass::*pfn)(WPARAM, LPARAM) = memberFxn;                                        \
         return (AFX_THUNK_TARGET->*pfn)(wParam, lParam);                                              \
     }},

class CCmdTarget : public CObject {
public:
    // Runs the WM_COMMAND entry for the id and code; FALSE when no map has one.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);

protected:
    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

    // The first entry of this class's maps, derived first, that takes the message.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const;
};

// A menu: the program sees only its items, in order.
class CMenu : public CObject {
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();
    HMENU GetSafeHmenu() const { return m_hMenu; }

    // MF_SEPARATOR, or MF_STRING with a command id and a text; the item goes at the end.
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    int GetMenuItemCount() const;
    // The item's command id; 0 for a separator, -1 (as UINT) past the end.
    UINT GetMenuItemID(int nPos) const;
    // The text of the item at a position; 0 (and an empty text) for a separator or past the end.
    int GetMenuString(UINT nPos, CString& rString, UINT nFlags) const;
    UINT GetMenuState(UINT nPos, UINT nFlags) const;

    HMENU m_hMenu = nullptr;
};

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;

// ShowWindow.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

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
    static CWnd* FromHandlePermanent(HWND hWnd);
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
    void ValidateRect(LPCRECT lpRect);
    // Sends the pending WM_PAINT now.
    void UpdateWindow();
    void GetClientRect(LPRECT lpRect) const;
    void GetWindowRect(LPRECT lpRect) const;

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
    CWnd* GetParent() const;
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
    void OnClose();

    static const AFX_MSGMAP* GetThisMessageMap();
    const AFX_MSGMAP* GetMessageMap() const override;
};

// The one entry of messages into windows: runs the window's WindowProc, or the default
// processing for a window without wrapper, and reports every exception a handler lets out.
LRESULT AfxDispatchMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// The window layer's default processing of a message.
LRESULT AfxDefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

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
inline constexpr int COLOR_WINDOW = 5;
COLORREF GetSysColor(int nIndex);

// The system's calls on handles; each does nothing (FALSE, 0) for a null or dead window.
BOOL IsWindow(HWND hWnd);
BOOL IsWindowEnabled(HWND hWnd);
BOOL EnableWindow(HWND hWnd, BOOL bEnable);
UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void (*lpTimerFunc)(HWND, UINT, UINT_PTR, DWORD));
BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent);
LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
int GetSystemMetrics(int nIndex);
BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
