#include "platform/ui/backend.h"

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

CWindowSystem::CWindowSystem(int& argc, char** argv) : m_pBackend(AfxCreateWindowBackend(argc, argv))
{
    CurrentBackend() = m_pBackend.get();
    AfxSetMessageBoxService([](HWND hOwner, LPCSTR text, LPCSTR caption, UINT type) {
        CWindowBackend* pBackend = AfxGetBackend();
        return pBackend != nullptr ? pBackend->MessageBox(hOwner, text, caption, type) : IDCANCEL;
    });
}

CWindowSystem::~CWindowSystem()
{
    AfxSetMessageBoxService({});
    CurrentBackend() = nullptr;
}
