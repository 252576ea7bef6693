// Menus: the program sees only their items, in order. A window's system menu is one; the
// toolkit shows it as a popup menu (TrackPopupMenu).
#pragma once

#include <vector>

#include "platform/core/object.h"
#include "platform/core/string.h"
#include "platform/ui/constants.h"

struct CMenuItem {
    UINT nFlags = 0;
    UINT_PTR nID = 0;
    CString strText;
};

struct HMENU__ {
    std::vector<CMenuItem> items;
};

class CMenu : public CObject {
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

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
    // MF_ENABLED or MF_GRAYED, and MF_CHECKED or MF_UNCHECKED, for the item with that command id;
    // each returns the item's former state of that kind, or -1 (as UINT) when there is none.
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);

    HMENU m_hMenu = nullptr;
};

inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;


BOOL AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem);
