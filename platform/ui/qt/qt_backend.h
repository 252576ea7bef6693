// The Qt 6 backend of the window layer, and what it offers its own test driver.
//   [x] top-level windows presenting the client surface, scrolled when larger than the screen
//   [x] push buttons (checkable), static text and icon controls
//   [x] keys offered to PreTranslateMessage, the system menu as a popup menu
//   [x] nested modal loops, timers, Qt's file dialog and message boxes
//   [ ] menus bars, other control classes, timers with callbacks: not needed by the program
#pragma once

#include <memory>

#include "platform/ui/backend.h"

class QWidget;

// Makes the backend: the Qt application (unless one exists) with the program's arguments.
std::unique_ptr<CWindowBackend> AfxCreateQtBackend(int& argc, char** argv);

// The toolkit's widget of a window, or null.
QWidget* AfxQtWidgetFromHandle(HWND hWnd);
// The toolkit timers behind SetTimer that are running.
int AfxQtLiveTimerCount();
