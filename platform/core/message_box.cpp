/*
 * Routes message boxes through one replaceable function shared by the process, which starts as a
 * console printer that answers IDOK.
 */
#include "platform/core/message_box.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

int ConsoleMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    return IDOK;
}

MessageBoxService& CurrentService()
{
    static MessageBoxService service = ConsoleMessageBox;
    return service;
}

std::string& AppName()
{
    static std::string name = "kovalin";
    return name;
}

}  // namespace

MessageBoxService AfxSetMessageBoxService(MessageBoxService service)
{
    // MessageBoxA calls the stored function unchecked, and an empty std::function would throw
    // std::bad_function_call.
    if (!service)
        service = ConsoleMessageBox;
    return std::exchange(CurrentService(), std::move(service));
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    return CurrentService()(hWnd, lpText, lpCaption, uType);
}

void AfxSetAppName(LPCSTR pszName)
{
    AppName() = pszName != nullptr ? pszName : "";
}

LPCSTR AfxGetAppName()
{
    // The pointer is valid only until the next AfxSetAppName, which may reallocate the string.
    return AppName().c_str();
}

int AfxMessageBox(LPCSTR lpszText, UINT nType)
{
    return MessageBoxA(nullptr, lpszText, AfxGetAppName(), nType);
}
