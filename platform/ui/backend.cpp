/*
 * Keeps the current backend in one static pointer, which CWindowSystem sets and clears, and routes
 * message boxes to it. The pointer does not own the backend; m_pBackend does.
 */
#include "platform/ui/backend.h"

#include <cstdlib>

#include "platform/core/message_box.h"

namespace {

CWindowBackend*& CurrentBackend()
{
    static CWindowBackend* pBackend = nullptr;
    return pBackend;
}

}  // namespace

CWindowBackend* AfxGetBackend()
{
    return CurrentBackend();
}

CWindowSystem::CWindowSystem(std::unique_ptr<CWindowBackend> pBackend) : m_pBackend(std::move(pBackend))
{
    CurrentBackend() = m_pBackend.get();
    AfxSetMessageBoxService([](HWND hOwner, LPCSTR text, LPCSTR caption, UINT type) {
        CWindowBackend* pCurrent = AfxGetBackend();
        return pCurrent != nullptr ? pCurrent->MessageBox(hOwner, text, caption, type) : IDCANCEL;
    });
}

CWindowSystem::~CWindowSystem()
{
    // Both routes to the backend are cut here, before m_pBackend is destroyed after this body.
    AfxSetMessageBoxService({});
    CurrentBackend() = nullptr;
}

BOOL AfxHasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        // A variable set to nothing counts as unset.
        if (value != nullptr && *value != '\0')
            return TRUE;
    }
    return FALSE;
}
