// Resources: dialog templates in dialog units, the string table, icons with several images, the
// version. A program hands its resources to the layer with AfxSetResourceHandle.
#pragma once

#include <span>
#include <vector>

#include "platform/core/string.h"
#include "platform/gdi/types.h"

enum class CControlClass { Button, Static };

struct CDialogItemTemplate {
    int nID;
    CControlClass controlClass;
    LPCSTR pszText;       // the text, or null for a picture
    UINT nIconResource;   // an SS_ICON static's icon, else 0
    DWORD dwStyle;        // the whole style
    DWORD dwExStyle;
    DWORD dwHelpID;
    short x, y, cx, cy;   // dialog units
};

struct CDialogTemplate {
    UINT nID;
    bool bExtended;
    WORD wLanguage;       // e.g. 0x0409, English (United States)
    DWORD dwStyle;
    DWORD dwExStyle;
    short x, y, cx, cy;   // dialog units
    LPCSTR pszMenu;       // null: no menu
    LPCSTR pszClass;      // null: the standard dialog class
    LPCSTR pszCaption;
    LPCSTR pszFontName;
    WORD wPointSize;
    WORD wWeight;
    BYTE bItalic;
    BYTE bCharSet;
    std::span<const CDialogItemTemplate> items;
};

struct CStringResource {
    UINT nID;
    WORD wLanguage;
    LPCSTR pszText;
};

// One image of an icon as the icon file format keeps it: palette indices (4 and 8 bits) or
// colours (24 bits), and a mask whose set bits are the transparent pixels.
struct CIconImage {
    int cx = 0;
    int cy = 0;
    int nBitsPerPixel = 0;          // 4, 8 or 24
    std::vector<DWORD> palette;     // 0x00RRGGBB, 2^bits entries; empty at 24 bits
    std::vector<DWORD> pixels;      // cx x cy: indices, or 0x00RRGGBB at 24 bits, rows from the top
    std::vector<BYTE> mask;         // cx x cy: 1 transparent, 0 opaque

    // The image as ARGB words (alpha 0 where the mask is set).
    std::vector<DWORD> ToARGB() const;
};

struct CIconResource {
    UINT nID;
    std::vector<CIconImage> images;
};

struct CVersionResource {
    WORD fileVersion[4];
    WORD productVersion[4];
    LPCSTR pszCompanyName;
    LPCSTR pszFileDescription;
    LPCSTR pszFileVersion;
    LPCSTR pszInternalName;
    LPCSTR pszLegalCopyright;
    LPCSTR pszOriginalFilename;
    LPCSTR pszProductName;
    LPCSTR pszProductVersion;
};

struct CResourceModule {
    std::span<const CDialogTemplate> dialogs;
    std::span<const CStringResource> strings;
    std::span<const CIconResource> icons;
    const CVersionResource* pVersion;
};

// The module resources are loaded from; null until set.
void AfxSetResourceHandle(const CResourceModule* pModule);
const CResourceModule* AfxGetResourceHandle();

const CDialogTemplate* AfxFindDialogTemplate(UINT nID);
// Loads a string of the table; FALSE (and an empty string) when it has no such string.
BOOL AfxLoadString(UINT nID, CString& rString);
// The icon's image nearest the size, deepest first; the handle is shared and lives for the
// process. Null when the module has no such icon.
HICON AfxLoadIcon(UINT nID, int cx, int cy);
// The image LoadIcon picks: the system's icon size (SM_CXICON), the deepest colours.
const CIconImage* AfxFindIconImage(UINT nID, int cx, int cy);

// Dialog units to pixels, with the template font's fixed base units: 6 x 13 pixels per 4 x 8.
constexpr int AfxDialogUnitsToPixelsX(int x) { return (x * 6 + (x >= 0 ? 2 : -2)) / 4; }
constexpr int AfxDialogUnitsToPixelsY(int y) { return (y * 13 + (y >= 0 ? 4 : -4)) / 8; }
