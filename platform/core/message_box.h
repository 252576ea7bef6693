// The message-box service. The core has only a console default (caption: text on standard
// error); the window backend installs the real dialogs at start-up and tests install recorders.
#pragma once

#include <functional>

#include "platform/core/types.h"

using MessageBoxService = std::function<int(HWND hOwner, LPCSTR text, LPCSTR caption, UINT type)>;

// Installs a service and returns the one it replaces; an empty function restores the console.
MessageBoxService AfxSetMessageBoxService(MessageBoxService service);

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// The application's name: the caption of the library's own message boxes.
void AfxSetAppName(LPCSTR pszName);
LPCSTR AfxGetAppName();

// A message box with no owner, captioned with the application's name.
int AfxMessageBox(LPCSTR lpszText, UINT nType = MB_OK);
