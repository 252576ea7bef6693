/*
 * Holds the program's dialogs, strings, version data and icon and hands them out as one module.
 * The tables are compile-time constants, while the icon images are drawn on the first call of
 * KovalinResources; later calls return the same object. Entries are keyed by the identifiers of
 * resource.h.
 */
#include "platform/core/version.h"
#include "res/kovalin_resources.h"

#include "res/resource.h"

namespace {

constexpr WORD kEnglishUS = 0x0409;
constexpr LPCSTR kFont = "MS Shell Dlg";
// Dialog coordinates are in units derived from the font, so another face or size rescales both
// dialogs and their controls.
constexpr WORD kFontPoints = 8;
constexpr BYTE kCharSet = 1;

constexpr DWORD kPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD kDefPush = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON;
// Pins the combined bits, so that a changed style constant stops the build instead of altering the
// buttons: child 0x40000000, visible 0x10000000, tab stop 0x00010000, and 1 for the default
// button.
static_assert(kPush == 0x50010000 && kDefPush == 0x50010001);

constexpr DWORD kViewerStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
static_assert(kViewerStyle == 0x90C800C8);

// The last four numbers are x, y, width and height within the viewer's 926 x 395 units. OK and
// Cancel end at 869 + 50 = 919, which leaves a margin of 7 at the right.
constexpr CDialogItemTemplate kViewerItems[] = {
    {IDOK, CControlClass::Button, "OK", 0, kDefPush, 0, 0, 869, 7, 50, 16},
    {IDCANCEL, CControlClass::Button, "Cancel", 0, kPush, 0, 0, 869, 25, 50, 16},
    {IDC_OPEN, CControlClass::Button, "&Open", 0, kPush, 0, 0, 7, 7, 50, 14},
    {IDC_N, CControlClass::Button, "N", 0, kPush, 0, 0, 881, 54, 14, 14},
    {IDC_NE, CControlClass::Button, "NE", 0, kPush, 0, 0, 897, 55, 14, 14},
    {IDC_E, CControlClass::Button, "E", 0, kPush, 0, 0, 897, 70, 14, 14},
    {IDC_SE, CControlClass::Button, "SE", 0, kPush, 0, 0, 897, 82, 14, 14},
    {IDC_S, CControlClass::Button, "S", 0, kPush, 0, 0, 881, 82, 14, 14},
    {IDC_SW, CControlClass::Button, "SW", 0, kPush, 0, 0, 867, 82, 14, 14},
    {IDC_W, CControlClass::Button, "W", 0, kPush, 0, 0, 867, 67, 14, 14},
    {IDC_NW, CControlClass::Button, "NW", 0, kPush, 0, 0, 869, 54, 14, 14},
};

// Lacks the WS_VISIBLE of the viewer's style, hence 0x80C800C8 against 0x90C800C8.
constexpr DWORD kAboutStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;
static_assert(kAboutStyle == 0x80C800C8);
constexpr DWORD kAboutIcon = WS_CHILD | WS_VISIBLE | SS_ICON;
// SS_NOPREFIX shows an ampersand as it is; in kAboutLine, which lacks it, one would underline the
// next letter.
constexpr DWORD kAboutTitle = WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX | WS_GROUP;
constexpr DWORD kAboutLine = WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP;
constexpr DWORD kAboutOK = WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP;
static_assert(kAboutIcon == 0x50000003 && kAboutTitle == 0x50020080 && kAboutLine == 0x50020000 &&
              kAboutOK == 0x50030001);

// The icon item names its picture by identifier and has no text. The three statics share
// IDC_STATIC, so that identifier cannot tell them apart.
constexpr CDialogItemTemplate kAboutItems[] = {
    {IDC_STATIC, CControlClass::Static, nullptr, IDR_MAINFRAME, kAboutIcon, 0, 0, 11, 17, 20, 20},
    {IDC_STATIC, CControlClass::Static, "Kovalin Version 1.0", 0, kAboutTitle, 0, 0, 40, 10, 119, 8},
    // Wide enough for its text: the line runs under the OK button, which ends above it.
    {IDC_STATIC, CControlClass::Static, "Plays every FLIC file; export, anim and pack.", 0, kAboutLine, 0, 0, 40, 25, 188, 8},
    {IDOK, CControlClass::Button, "OK", 0, kAboutOK, 0, 0, 178, 7, 50, 16},
};

constexpr CDialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, true, kEnglishUS, kAboutStyle, 0, 0, 0, 235, 55, nullptr, nullptr, "About Kovalin", kFont,
     kFontPoints, 0, 0, kCharSet, kAboutItems},
    {IDD_VIEWER_DIALOG, true, kEnglishUS, kViewerStyle, WS_EX_APPWINDOW, 0, 0, 926, 395, nullptr, nullptr, "Kovalin",
     kFont, kFontPoints, 0, 0, kCharSet, kViewerItems},
};

// An ampersand marks the letter that picks the menu item. In "Ctrl++" and "Ctrl+-" the last
// character is the key itself.
constexpr CStringResource kStrings[] = {
    {IDS_ABOUTBOX, kEnglishUS, "&About Kovalin..."},
    {IDS_OPENANOTHER, kEnglishUS, "Open Another File...\tCtrl+O"},
    {IDS_RELOAD, kEnglishUS, "&Reload\tF5"},
    {IDS_PAUSE, kEnglishUS, "&Pause / Resume\tP"},
    {IDS_STEPFORWARD, kEnglishUS, "Step &Forward\t."},
    {IDS_STEPBACK, kEnglishUS, "Step &Back\t,"},
    {IDS_FASTER, kEnglishUS, "F&aster\t]"},
    {IDS_SLOWER, kEnglishUS, "&Slower\t["},
    {IDS_ZOOMIN, kEnglishUS, "Zoom &In\tCtrl++"},
    {IDS_ZOOMOUT, kEnglishUS, "Zoom &Out\tCtrl+-"},
    {IDS_ZOOMRESET, kEnglishUS, "Actual Si&ze\tCtrl+0"},
};

// The numbers and the version text both come from version.h, so they change together there.
constexpr CVersionResource kVersion = {
    {kKovalinVersionParts[0], kKovalinVersionParts[1], kKovalinVersionParts[2], kKovalinVersionParts[3]},
    {kKovalinVersionParts[0], kKovalinVersionParts[1], kKovalinVersionParts[2], kKovalinVersionParts[3]},
    "Kovalin",
    "Sprite animation viewer for grid FLC files",
    kKovalinVersion,
    "kovalin",
    "",
    "kovalin",
    "Kovalin",
    kKovalinVersion,
};

}  // namespace

const CResourceModule& KovalinResources()
{
    // The icons come first because the module is initialised from them. As function statics both
    // are built once, even if threads make the first call together.
    static const std::vector<CIconResource> icons = {{IDR_MAINFRAME, MakeMainIconImages()}};
    static const CResourceModule module = {kDialogs, kStrings, icons, &kVersion};
    return module;
}
