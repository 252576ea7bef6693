/*
 * Finds the handler for a message by walking the tables of a class and then its bases, and calls
 * it for commands. This class supplies the last table, whose null base function ends the walk.
 */
#include "platform/ui/msgmap.h"

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // The null thunk marks the end of a table.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    // The most derived table comes first and the first match wins, so a derived class's entry
    // hides its base's.
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap != nullptr;
         pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfnThunk != nullptr; ++pEntry) {
            if (pEntry->nMessage == nMessage && pEntry->nCode == nCode && nID >= pEntry->nID && nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (pEntry == nullptr)
        return FALSE;
    // A range entry's handler is told which control it is.
    pEntry->pfnThunk(this, MAKEWPARAM(nID, static_cast<unsigned>(nCode)), 0);
    return TRUE;
}
