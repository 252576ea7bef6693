// What the Qt backend offers beyond the backend interface, for its own test driver.
#pragma once

#include "platform/core/types.h"

class QWidget;

// The toolkit's widget of a window, or null.
QWidget* AfxQtWidgetFromHandle(HWND hWnd);
// The toolkit timers behind SetTimer that are running.
int AfxQtLiveTimerCount();
