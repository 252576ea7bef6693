// Drives the real Qt windows from tests: runs the event loop, answers the file dialog and the
// message boxes, presses buttons and keys, opens the system menu, reads what is on screen.
// Linked only into tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/geometry.h"
#include "platform/ui/constants.h"

namespace uidriver {

// Runs the event loop for about nMilliseconds: timers fire, posted messages and paints run.
void ProcessEvents(int nMilliseconds);
// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int nTimeoutMs = 5000);
// Runs the action from the event loop once the condition holds (checked every few
// milliseconds), or when nTimeoutMs have passed without it, so that a script never leaves a
// modal loop waiting; use it before a call that runs a modal loop.
void When(std::function<bool()> condition, std::function<void()> action, int nTimeoutMs = 10000);

struct FileDialogState {
    bool bShown = false;
    bool bNative = true;
    bool bFileTypeListVisible = true;
    bool bAcceptsMissingFiles = false;
    bool bOpenMode = false;
    std::string strTitle;
    std::string strDirectory;
    std::string strDefaultSuffix;
};
bool IsFileDialogShown();
FileDialogState ActiveFileDialog();
// Types the name into the shown file dialog and presses its Open button.
bool AcceptFileDialog(const std::string& strName);
bool RejectFileDialog();

struct MessageBoxState {
    bool bShown = false;
    std::string strText;
    std::string strCaption;
    UINT nIcon = 0;  // MB_ICONSTOP, MB_ICONEXCLAMATION, ...
    std::vector<std::string> buttons;
};
bool IsMessageBoxShown();
MessageBoxState ActiveMessageBox();
// Presses the box's first button.
bool AnswerMessageBox();

// The shown top-level windows of the layer, in no particular order.
std::vector<HWND> ShownWindows();
HWND FindShownWindow(const std::string& strCaption);

// A real click on a control: nothing happens when it (or its window) is disabled.
bool ClickButton(HWND hButton);
enum class Key { Escape, Enter, ShiftF10, Menu };
void PressKey(HWND hWnd, Key key);
// A key of the keyboard, by its name ("8", "PgUp", "P", ".", "+"), pressed and released where
// the window's focus is.
struct KeyModifiers {
    bool bKeypad = false;
    bool bControl = false;
    bool bShift = false;
};
void PressKey(HWND hWnd, const char* pszKey, KeyModifiers modifiers = {});
// The close box of the window's frame.
void CloseWindow(HWND hWnd);
// Right click at a point of the client area.
void RightClick(HWND hWnd, CPoint ptClient);
// The items of the popup menu that is open (separators as "-"), empty when none is; an item's
// text is as the menu shows it, its key after a tab.
std::vector<std::string> ActivePopupMenuItems();
struct PopupItem {
    std::string strText;  // "-" for a separator
    bool bEnabled = false;
    bool bChecked = false;
};
std::vector<PopupItem> ActivePopupMenu();
bool ChooseActivePopupItem(const std::string& strText);
// The open popup menu as assistive technology finds it, a child of the application in the
// accessibility tree: its items by their accessible names. Empty when the tree shows no menu.
std::vector<PopupItem> AccessiblePopupMenu();
// Presses the menu item of that accessible name through its accessible action, as a screen
// reader does; false when the tree shows no such item.
bool PressAccessiblePopupItem(const std::string& strName);
void CloseActivePopup();

// What the toolkit shows: whether the widget takes input, where the window is, and the colour
// (0x00RRGGBB) the window's rendering has at a client point.
bool IsEffectivelyEnabled(HWND hWnd);
bool IsShownOnScreen(HWND hWnd);
bool HasFocus(HWND hWnd);
CRect FrameRect(HWND hWnd);
CRect WorkArea();
DWORD RenderedPixel(HWND hWnd, int x, int y);
// A client rectangle as rendered, in device pixels (on a scaled screen, more than its size),
// row by row; the rendered size in pSize.
std::vector<DWORD> RenderedDevicePixels(HWND hWnd, const CRect& rc, CSize* pSize);
// Whether a push button shows as pressed (checked).
bool IsChecked(HWND hButton);
// The part of the client area the window shows, and whether it scrolls.
CSize ClientViewSize(HWND hWnd);
bool HasScrollBars(HWND hWnd);
// How far the scrolled part of the client area is scrolled, sideways and down, in pixels.
CPoint ScrollPosition(HWND hWnd);
// The user resizing the window's frame.
void ResizeWindow(HWND hWnd, CSize size);
// The toolkit timers behind SetTimer that are alive.
int LiveTimerCount();

}  // namespace uidriver
