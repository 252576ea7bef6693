/*
 * Keeps menus as plain ordered lists of items and edits them in place, without telling the
 * backend; the system menu's popup takes a copy of the list when it opens. Lookups by position or
 * command id go through one helper, and the state calls report a missing item as -1. A CMenu owns
 * the list it holds until Detach hands it over or DestroyMenu deletes it. System menus belong to
 * their window and are only lent out.
 */
#include "platform/ui/menu.h"

#include <utility>

#include "platform/ui/window_state.h"
#include "platform/ui/wnd.h"

namespace {

// The pointer refers into the vector, so it is good only until items are added or the menu is
// deleted. Without MF_BYPOSITION, nPos is a command id.
CMenuItem* FindMenuItem(HMENU hMenu, UINT nPos, UINT nFlags)
{
    if (hMenu == nullptr)
        return nullptr;
    if ((nFlags & MF_BYPOSITION) != 0)
        return nPos < hMenu->items.size() ? &hMenu->items[nPos] : nullptr;
    for (CMenuItem& item : hMenu->items) {
        // Separators are stored with id 0, so they are skipped lest a search for id 0 find one. Of
        // duplicate ids the first wins.
        if ((item.nFlags & MF_SEPARATOR) == 0 && item.nID == nPos)
            return &item;
    }
    return nullptr;
}

}  // namespace

CMenu::~CMenu()
{
    // A menu still attached is deleted with the wrapper; call Detach first to keep it.
    DestroyMenu();
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == nullptr)
        return FALSE;
    delete m_hMenu;
    m_hMenu = nullptr;
    return TRUE;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    // Refuses to replace a menu already held, which would otherwise be lost without being deleted.
    if (m_hMenu != nullptr || hMenu == nullptr)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    return std::exchange(m_hMenu, nullptr);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

int CMenu::GetMenuItemCount() const
{
    // An empty menu gives 0, so -1 tells a missing menu apart.
    return m_hMenu != nullptr ? static_cast<int>(m_hMenu->items.size()) : -1;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    const CMenuItem* pItem = nPos >= 0 ? FindMenuItem(m_hMenu, static_cast<UINT>(nPos), MF_BYPOSITION) : nullptr;
    if (pItem == nullptr)
        return static_cast<UINT>(-1);
    return (pItem->nFlags & MF_SEPARATOR) != 0 ? 0 : static_cast<UINT>(pItem->nID);
}

int CMenu::GetMenuString(UINT nPos, CString& rString, UINT nFlags) const
{
    const CMenuItem* pItem = FindMenuItem(m_hMenu, nPos, nFlags);
    rString = pItem != nullptr ? pItem->strText : CString();
    return rString.GetLength();
}

UINT CMenu::GetMenuState(UINT nPos, UINT nFlags) const
{
    const CMenuItem* pItem = FindMenuItem(m_hMenu, nPos, nFlags);
    // The failure value has every bit set, so compare with it before testing single flags.
    return pItem != nullptr ? pItem->nFlags : static_cast<UINT>(-1);
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    CMenuItem* pItem = FindMenuItem(m_hMenu, nIDEnableItem, MF_BYCOMMAND);
    if (pItem == nullptr)
        return static_cast<UINT>(-1);
    const UINT nOld = pItem->nFlags & (MF_GRAYED | MF_DISABLED);
    // Replaces just these two bits: graying a checked item leaves its check mark alone.
    pItem->nFlags = (pItem->nFlags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return nOld;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    CMenuItem* pItem = FindMenuItem(m_hMenu, nIDCheckItem, MF_BYCOMMAND);
    if (pItem == nullptr)
        return static_cast<UINT>(-1);
    const UINT nOld = pItem->nFlags & MF_CHECKED;
    pItem->nFlags = (pItem->nFlags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return nOld;
}

BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    if (hMenu == nullptr)
        return FALSE;
    if ((uFlags & MF_SEPARATOR) != 0)
        hMenu->items.push_back({uFlags, 0, CString()});
    else
        hMenu->items.push_back({uFlags, uIDNewItem, CString(lpNewItem)});
    return TRUE;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    if (!IsWindow(m_hWnd) || !m_hWnd->pSystemMenu)
        return nullptr;
    // Reverting returns null even on success; ask again with FALSE to get the menu.
    if (bRevert) {
        afx_internal::ResetSystemMenu(m_hWnd);
        return nullptr;
    }
    // Borrowed: the window's record keeps ownership, so the caller must not delete it.
    return m_hWnd->pSystemMenuWrapper.get();
}

HMENU GetSystemMenu(HWND hWnd, BOOL bRevert)
{
    CWnd* pWnd = CWnd::FromHandle(hWnd);
    CMenu* pMenu = pWnd != nullptr ? pWnd->GetSystemMenu(bRevert) : nullptr;
    return pMenu != nullptr ? pMenu->GetSafeHmenu() : nullptr;
}
