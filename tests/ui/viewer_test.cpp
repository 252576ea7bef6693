// The viewer on the real dialog: start-up, system menu and About box, Open through the real file
// dialog, the painted sheet and the animation cell on the client surface, failures, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>

#include "app/viewer_app.h"
#include "app/viewer_dlg.h"
#include "platform/ui/qt/test_driver.h"
#include "platform/ui/window_state.h"
#include "res/kovalin_resources.h"
#include "tests/support/flic_writer.h"
#include "tests/ui/ui_harness.h"

namespace {

using namespace testflic;

// The fixture: 8 rows x 3 columns of 4 x 2 frames. Frame k is palette index k + 1 everywhere
// but its top left pixel, which is index 255, the transparent colour.
constexpr int kW = 4;
// Each frame needs pixels beyond its top left one, which stays transparent. At 4 x 2, seven of the
// eight pixels carry the frame's own colour, so a check can tell frames apart as well as see the
// background through the first pixel.
constexpr int kH = 2;
constexpr int kRows = 8;
constexpr int kCols = 3;
// The animation cell starts 20 pixels right of the sheet: 3 columns x 4 pixels + 20 = 32, so it
// covers x = 32 to 35 at zoom 1.
constexpr int kCellX = kCols * kW + 20;
// Red and blue are equal here, so the value is the same in either channel order. SurfacePixel
// strips the top byte, which is why the expected colours have only 24 bits.
constexpr DWORD kKey = 0xFF00FF;
constexpr DWORD kWhite = 0xFFFFFF;
// This is initialised before any SetUp runs, so GetSysColor has to give the colour without the
// window system that SetUp starts. Like the other expected values it is in pixel order, hence the
// conversion from COLORREF.
const DWORD kFace = PixelFromColorref(GetSysColor(COLOR_3DFACE));

// Gives palette entries 0 to 255 distinct colours: 37 is odd, so the low byte index * 37 mod 256
// never repeats in that range. Index 1 gives 0x0AF625, index 24 gives 0xF02778. The masks also
// keep the middle byte in range when 255 - index * 9 goes negative, from index 29 on.
DWORD ColourOf(int index)
{
    return static_cast<DWORD>(((index * 10) & 0xFF) << 16 | ((255 - index * 9) & 0xFF) << 8 | ((index * 37) & 0xFF));
}

// Builds a whole grid file in memory, its frames in row order: frame k belongs to row k / nCols,
// column k % nCols, and is painted with index k + 1. nRows * nCols must stay at or below 254,
// since index 255 is the transparent entry; the largest grid used here, 8 x 11, ends at index 88.
Bytes GridFile(int nRows, int nCols, const std::vector<Bytes>& extraChunksOfFirstFrame = {}, int nWidth = kW,
               int nHeight = kH)
{
    // Entry 0 stays black and no frame uses it. Entries 1 to 254 come from ColourOf, so a test can
    // work out an expected colour from the row and column alone.
    std::vector<unsigned long> palette(256, 0);
    for (int i = 1; i < 255; ++i)
        palette[static_cast<std::size_t>(i)] = ColourOf(i);
    palette[255] = kKey;
    std::vector<Bytes> frames;
    for (int k = 0; k < nRows * nCols; ++k) {
        Bytes pixels(static_cast<std::size_t>(nWidth * nHeight), static_cast<BYTE>(k + 1));
        pixels[0] = 255;
        std::vector<Bytes> chunks;
        // Only the first frame carries the palette, so every later frame depends on the loader
        // keeping it. The extra chunks go between the palette and the pixels: a loader that
        // stopped at one of them would never reach the first frame's image.
        if (k == 0) {
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, palette)));
            for (const Bytes& extra : extraChunksOfFirstFrame)
                chunks.push_back(extra);
        }
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(nWidth, nHeight, pixels)));
        frames.push_back(Frame(chunks));
    }
    // The header holds the index of the last column, not the number of columns: 3 columns are
    // stored as 2.
    Header header;
    header.width = nWidth;
    header.height = nHeight;
    header.rows = nRows;
    header.lastColumn = nCols - 1;
    return File(header, frames);
}

// Reads the drawing surface behind the window, not the widget on the screen, so pixels that are
// scrolled out of view can still be read. The top byte is masked off to compare with the 24-bit
// colours above.
DWORD SurfacePixel(const CWnd& wnd, int x, int y)
{
    return wnd.m_hWnd->surface.GetPixel(x, y) & 0x00FFFFFF;
}

// Empty when the whole sheet is on the client surface, else the first pixel that is not.
std::string SheetMismatch(const CWnd& wnd)
{
    // Works back from a pixel to its frame: pixel (5, 2) lies in row 2 / 2 = 1, column 5 / 4 = 1,
    // so it must have index 1 * 3 + 1 + 1 = 5. The first pixel of each frame must show the dialog
    // face, because the sheet is drawn with index 255 transparent. This holds only for the kRows x
    // kCols grid at zoom 1.
    for (int y = 0; y < kRows * kH; ++y) {
        for (int x = 0; x < kCols * kW; ++x) {
            const bool bKey = x % kW == 0 && y % kH == 0;
            const DWORD expected = bKey ? kFace : ColourOf((y / kH) * kCols + x / kW + 1);
            if (SurfacePixel(wnd, x, y) != expected)
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return {};
}

bool SheetAreaIsBackground(const CWnd& wnd)
{
    // Looks just at the area the standard 12 x 16 sheet would cover, so the buttons and the
    // animation cell have no part in the result.
    for (int y = 0; y < kRows * kH; ++y)
        for (int x = 0; x < kCols * kW; ++x)
            if (SurfacePixel(wnd, x, y) != kFace)
                return false;
    return true;
}

// The animation cell shows the sheet cell at (row, column), its transparent pixel white; a row
// or column outside the sheet shows white only.
bool CellShows(const CWnd& wnd, int row, int col, int nRows = kRows)
{
    // The caller passes nRows when the file has fewer rows than the standard grid. Row 5 of a
    // two-row file then expects white everywhere, while row 5, column 0 of the full grid expects
    // index 16 with a white first pixel.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool bInSheet = row >= 0 && row < nRows && col >= 0 && col < kCols;
            const DWORD expected = !bInSheet || (x == 0 && y == 0) ? kWhite : ColourOf(row * kCols + col + 1);
            if (SurfacePixel(wnd, kCellX + x, y) != expected)
                return false;
        }
    }
    return true;
}

bool CellIsBackground(const CWnd& wnd)
{
    // Dialog face colour differs from the white an empty cell is painted with, so this tells a
    // cell that has not been drawn since the last erase from one drawn for a missing row.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (SurfacePixel(wnd, kCellX + x, y) != kFace)
                return false;
    return true;
}

// Returns null for an id the dialog does not have, so that a missing control reaches the calling
// check as a null handle and is not dereferenced here.
HWND Control(const CWnd& wnd, int nID)
{
    CWnd* pItem = wnd.GetDlgItem(nID);
    return pItem != nullptr ? pItem->m_hWnd : nullptr;
}

// Common ground of all the viewer tests. A test hands RunViewer a script, which runs inside the
// modal loop of the real dialog, and calls OpenThroughDialog from that script when it needs a file
// loaded.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureWindowSystem();
        AfxSetResourceHandle(&KovalinResources());
        // The direction, the tick count and the busy flag are globals that outlive a dialog.
        // Without the reset a test would start in the row and column where the previous one
        // stopped, and a file name left in theApp would be opened at the next start-up.
        g_nDirection = 0;
        g_nTick = 0;
        g_bInTimer = 0;
        theApp.m_strFileToOpen.Empty();
    }

    // Runs the program's start-up; the script runs inside the main dialog's loop once the
    // dialog shows, and the dialog is cancelled afterwards if the script left it open.
    void RunViewer(const std::function<void(CViewerDlg&)>& script)
    {
        // InitInstance does not return until the dialog has closed, so the script has to be queued
        // before it is called. The flag shows afterwards that the script ran; otherwise a dialog
        // that never appeared would let a test pass with none of its checks made.
        bool bRan = false;
        uidriver::When(
            [] {
                CWnd* pMain = AfxGetMainWnd();
                return pMain != nullptr && uidriver::IsShownOnScreen(pMain->m_hWnd);
            },
            [&] {
                auto* pDlg = dynamic_cast<CViewerDlg*>(AfxGetMainWnd());
                if (pDlg == nullptr)
                    return;
                bRan = true;
                script(*pDlg);
                // A fatal assertion in the script returns from the script only, so control still
                // arrives here and the dialog is closed instead of leaving InitInstance in its
                // loop. The test for the main window and its visibility skips this when the script
                // has already closed the dialog.
                if (AfxGetMainWnd() == pDlg && pDlg->IsWindowVisible())
                    pDlg->EndDialog(IDCANCEL);
            });
        // InitInstance returns FALSE on the normal path, as MFC dialog programs do to end without
        // entering the application's message loop. The checks that follow hold for every test, so
        // each way a script leaves the dialog is also tested for a main window or timer left
        // behind.
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_TRUE(bRan) << "the main dialog never showed";
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_EQ(uidriver::LiveTimerCount(), 0) << "a timer outlived the dialog";
    }

    // Presses Open and answers the real file dialog with the name (or cancels it when empty).
    static void OpenThroughDialog(CViewerDlg& dlg, const std::string& strName, uidriver::FileDialogState* pState = nullptr,
                                  bool* pMainDisabled = nullptr)
    {
        // The handle is taken now because the lambda below captures by value. It therefore holds
        // its own copy of the file name and needs only the objects behind pState and pMainDisabled
        // to be alive when the file dialog shows.
        const HWND hMain = dlg.m_hWnd;
        // The answer is queued before the button is pressed, because the click runs the modal file
        // dialog and comes back only after it has been answered. When this helper returns, the
        // chosen file has been loaded or has failed, and callers check the result at once.
        uidriver::When(uidriver::IsFileDialogShown, [=] {
            // The state must be copied before the dialog is accepted or rejected, since it
            // describes the active dialog and there is none afterwards.
            if (pState != nullptr)
                *pState = uidriver::ActiveFileDialog();
            // The owner has to be disabled at both levels, the window flag the program sees and
            // the effective state of the widget the user would click.
            if (pMainDisabled != nullptr)
                *pMainDisabled = !IsWindowEnabled(hMain) && !uidriver::IsEffectivelyEnabled(hMain);
            if (strName.empty())
                uidriver::RejectFileDialog();
            else
                EXPECT_TRUE(uidriver::AcceptFileDialog(strName));
        });
        // A fatal failure here leaves this helper only; the calling script goes on to its own
        // checks.
        ASSERT_TRUE(uidriver::ClickButton(Control(dlg, IDC_OPEN)));
    }
};

TEST_F(ViewerTest, StartsWaitingForAFile)
{
    RunViewer([](CViewerDlg& dlg) {
        CString strCaption;
        dlg.GetWindowText(strCaption);
        EXPECT_EQ(strCaption, "Kovalin");
        CRect rcClient;
        dlg.GetClientRect(&rcClient);
        EXPECT_EQ(rcClient, CRect(0, 0, 1389, 642));
        EXPECT_EQ(theApp.m_strRegistryKey, "Local AppWizard-Generated Applications");
        const CPoint ptCentre = uidriver::FrameRect(dlg.m_hWnd).CenterPoint();
        const CPoint ptScreen = uidriver::WorkArea().CenterPoint();
        // One pixel of slack allows for halving an odd width or height when the dialog is centred
        // and when the centre is computed here.
        EXPECT_LE(std::abs(ptCentre.x - ptScreen.x), 1);
        EXPECT_LE(std::abs(ptCentre.y - ptScreen.y), 1);

        // Every control of the template, in tab order, at its place in pixels.
        struct Expected {
            int nID;
            const char* text;
            CRect rc;
        };
        // The order of the rows is part of the check: the loop below compares entry i with child
        // i, so moving a control in the template changes the tab order and fails here even if its
        // rectangle is unchanged.
        const Expected controls[] = {
            {IDOK, "OK", {1304, 11, 1379, 37}},      {IDCANCEL, "Cancel", {1304, 41, 1379, 67}},
            {IDC_OPEN, "&Open", {11, 11, 86, 34}},   {IDC_N, "N", {1322, 88, 1343, 111}},
            {IDC_NE, "NE", {1346, 89, 1367, 112}},   {IDC_E, "E", {1346, 114, 1367, 137}},
            {IDC_SE, "SE", {1346, 133, 1367, 156}},  {IDC_S, "S", {1322, 133, 1343, 156}},
            {IDC_SW, "SW", {1301, 133, 1322, 156}},  {IDC_W, "W", {1301, 109, 1322, 132}},
            {IDC_NW, "NW", {1304, 88, 1325, 111}},
        };
        // The count must be right before the loop, which indexes the children by the size of this
        // table. A control added to the template fails here instead of passing unnoticed.
        ASSERT_EQ(dlg.m_hWnd->children.size(), std::size(controls));
        for (std::size_t i = 0; i < std::size(controls); ++i) {
            const HWND hChild = dlg.m_hWnd->children[i];
            SCOPED_TRACE(controls[i].text);
            EXPECT_EQ(hChild->nID, controls[i].nID);
            EXPECT_EQ(hChild->strText, controls[i].text);
            EXPECT_EQ(hChild->rcWindow, controls[i].rc);
            EXPECT_TRUE(uidriver::IsShownOnScreen(hChild));
        }

        // The first control with a tab stop has the focus.
        EXPECT_TRUE(uidriver::HasFocus(Control(dlg, IDOK)));
        EXPECT_EQ(dlg.m_btnOpen.m_hWnd, Control(dlg, IDC_OPEN));
        EXPECT_TRUE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_TRUE(uidriver::IsEffectivelyEnabled(dlg.m_btnOpen.m_hWnd));
        EXPECT_EQ(dlg.m_nTimer, 0U);
        EXPECT_TRUE(SheetAreaIsBackground(dlg));
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 600, 300), kFace);

        ASSERT_NE(dlg.m_hIcon, nullptr);
        EXPECT_EQ(AfxGetIconSize(dlg.m_hIcon), CSize(32, 32));
        EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
        EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
        EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);

        // A direction pressed before any file only stores its row.
        uidriver::ClickButton(Control(dlg, IDC_E));
        // Row 3 is the E row of the sheet. It is remembered although no file is loaded, and
        // nothing may be painted for it yet.
        EXPECT_EQ(g_nDirection, 3);
        EXPECT_TRUE(SheetAreaIsBackground(dlg));
    });
}

TEST_F(ViewerTest, SystemMenuHoldsAboutAndOpensTheAboutBox)
{
    RunViewer([](CViewerDlg& dlg) {
        CMenu* pMenu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(pMenu, nullptr);
        // Four items up to About, then a separator and the eight playback and zoom commands: 4 + 1
        // + 8 = 13. The separator at position 2 reports id 0, so its kind has to be read from its
        // state flags.
        ASSERT_EQ(pMenu->GetMenuItemCount(), 13);
        EXPECT_EQ(pMenu->GetMenuItemID(0), SC_MINIMIZE);
        EXPECT_EQ(pMenu->GetMenuItemID(1), SC_CLOSE);
        EXPECT_EQ(pMenu->GetMenuItemID(2), 0U);
        EXPECT_EQ(pMenu->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
        EXPECT_EQ(pMenu->GetMenuItemID(3), IDM_ABOUTBOX);
        CString strItem;
        pMenu->GetMenuString(3, strItem, MF_BYPOSITION);
        EXPECT_EQ(strItem, "&About Kovalin...");

        // Each way of opening the menu shows the same items.
        const std::vector<std::string> expected = {
            "Mi&nimize",         "&Close",           "-",
            "&About Kovalin...", "-",                "&Pause / Resume\tP",
            "Step &Forward\t.",  "Step &Back\t,",    "F&aster\t]",
            "&Slower\t[",        "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
            "Actual Si&ze\tCtrl+0"};
        for (const auto& open : std::vector<std::function<void()>>{
                 [&] { uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300)); },
                 [&] { uidriver::PressKey(dlg.m_hWnd, uidriver::Key::ShiftF10); },
                 [&] { uidriver::PressKey(dlg.m_hWnd, uidriver::Key::Menu); },
             }) {
            // The popup runs its own loop, so the watcher that reads and closes it is queued
            // before open() is called. It writes to this local by reference and has to fire before
            // open() returns; if no popup appears, the list stays empty and the comparison fails.
            std::vector<std::string> shown;
            uidriver::When([] { return !uidriver::ActivePopupMenuItems().empty(); }, [&] {
                shown = uidriver::ActivePopupMenuItems();
                uidriver::CloseActivePopup();
            });
            open();
            EXPECT_EQ(shown, expected);
        }

        // Choosing About shows the About box centred on the main dialog, which it disables.
        const HWND hMain = dlg.m_hWnd;
        // Two watchers form a chain: the first picks About in the popup, the second waits for the
        // box that this choice opens. Both are queued before the right click, which returns only
        // after the box has been closed, so the flag can be checked straight after it.
        bool bAboutSeen = false;
        uidriver::When([] { return !uidriver::ActivePopupMenuItems().empty(); },
                       [] { EXPECT_TRUE(uidriver::ChooseActivePopupItem("&About Kovalin...")); });
        uidriver::When([] { return uidriver::FindShownWindow("About Kovalin") != nullptr; }, [&] {
            const HWND hAbout = uidriver::FindShownWindow("About Kovalin");
            ASSERT_NE(hAbout, nullptr);
            // Set after the handle check, so the flag also proves that the checks below were
            // reached and not just that the watcher fired.
            bAboutSeen = true;
            EXPECT_FALSE(IsWindowEnabled(hMain));
            const CPoint ptAbout = uidriver::FrameRect(hAbout).CenterPoint();
            const CPoint ptMain = uidriver::FrameRect(hMain).CenterPoint();
            EXPECT_LE(std::abs(ptAbout.x - ptMain.x), 1);
            EXPECT_LE(std::abs(ptAbout.y - ptMain.y), 1);
            std::vector<std::string> texts;
            for (HWND hChild : hAbout->children)
                texts.push_back(hChild->strText.str());
            const std::vector<std::string> expectedTexts = {"", "Kovalin Version 1.0",
                                                            "Sprite animation viewer for grid FLC files.", "OK"};
            EXPECT_EQ(texts, expectedTexts);
            uidriver::ClickButton(CWnd::FromHandle(hAbout)->GetDlgItem(IDOK)->m_hWnd);
        });
        uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300));
        EXPECT_TRUE(bAboutSeen);
        EXPECT_TRUE(IsWindowEnabled(hMain));
        EXPECT_EQ(uidriver::FindShownWindow("About Kovalin"), nullptr);
    });
}

TEST_F(ViewerTest, EverySystemCommandOfTheAboutGroupOpensTheAboutBox)
{
    RunViewer([](CViewerDlg& dlg) {
        // Windows keeps the low four bits of a system command for its own use, so the handler must
        // compare nID & 0xFFF0. 0x0011, 0x0018 and 0x001F all reduce to 0x0010 and open the box;
        // 0x0020 and 0x0000 keep their values and must not.
        for (const UINT nID : {0x0010U, 0x0011U, 0x0018U, 0x001FU, 0x0020U, 0x0000U}) {
            SCOPED_TRACE(nID);
            bool bAboutSeen = false;
            // Esc closes the About box.
            uidriver::When([] { return uidriver::FindShownWindow("About Kovalin") != nullptr; },
                           [&] {
                               const HWND hAbout = uidriver::FindShownWindow("About Kovalin");
                               bAboutSeen = hAbout != nullptr;
                               if (hAbout != nullptr)
                                   uidriver::PressKey(hAbout, uidriver::Key::Escape);
                           },
                           300);
            // For the About ids this call stays inside the box's modal loop until the watcher
            // presses Esc; for the others it returns with the watcher still waiting. That watcher
            // refers to this round's bAboutSeen, so it must have lapsed before the next round
            // starts: 350 ms of events outlast its 300 ms limit.
            dlg.SendMessage(WM_SYSCOMMAND, nID, 0);
            EXPECT_EQ(bAboutSeen, (nID & 0xFFF0) == IDM_ABOUTBOX);
            if (!bAboutSeen)
                uidriver::ProcessEvents(350);  // lets the unused watcher lapse
            EXPECT_TRUE(IsWindow(dlg.m_hWnd));
        }
    });
}

TEST_F(ViewerTest, CancellingOpenChangesNothingAndOpenWorksAgain)
{
    // Taken before the viewer starts. Both rounds must open in this directory, so neither start-up
    // nor a cancelled dialog may change the working directory.
    const std::string strCwd = std::filesystem::current_path().string();
    RunViewer([&](CViewerDlg& dlg) {
        // The second round shows that cancelling gave the Open button back. Opening a file, by
        // contrast, leaves it disabled for good, as the tests below check.
        for (int nTry = 0; nTry < 2; ++nTry) {
            SCOPED_TRACE(nTry);
            uidriver::FileDialogState state;
            bool bMainDisabled = false;
            OpenThroughDialog(dlg, "", &state, &bMainDisabled);
            ASSERT_TRUE(state.bShown);
            EXPECT_FALSE(state.bNative);
            EXPECT_TRUE(state.bOpenMode);
            EXPECT_FALSE(state.bFileTypeListVisible);
            // The dialog lets a missing name through, and the loader is what reports it. The
            // failure tests depend on this when they accept a path that does not exist.
            EXPECT_TRUE(state.bAcceptsMissingFiles);
            EXPECT_EQ(state.strDefaultSuffix, "flc");
            EXPECT_EQ(state.strDirectory, strCwd);
            EXPECT_TRUE(bMainDisabled);

            EXPECT_TRUE(dlg.m_btnOpen.IsWindowEnabled());
            EXPECT_TRUE(IsWindowEnabled(dlg.m_hWnd));
            EXPECT_EQ(dlg.m_nTimer, 0U);
            EXPECT_EQ(dlg.m_sheet.m_hObject, nullptr);
            EXPECT_TRUE(SheetAreaIsBackground(dlg));
        }
    });
}

TEST_F(ViewerTest, OpenPaintsTheSheetAndPlaysTheChosenRow)
{
    const std::string strPath = WriteTempFile("grid.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // Open works once per dialog: after a file has been chosen the button stays disabled, in
        // the window flag as well as in the widget.
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_FALSE(uidriver::IsEffectivelyEnabled(dlg.m_btnOpen.m_hWnd));
        EXPECT_EQ(dlg.m_nTimer, 1U);
        EXPECT_EQ(uidriver::LiveTimerCount(), 1);
        EXPECT_EQ(SheetMismatch(dlg), "");
        // The widget shows what the surface holds.
        uidriver::ProcessEvents(20);
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 1, 0), ColourOf(1));
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 0, 0), kFace);

        // Ticks sent by hand, from a known count: columns 1, 2, 0, 1 of row 0.
        g_nTick = 0;
        // A tick adds one to the count first and then paints column count % 3, so a count of 0
        // leads to 1, 2, 0, 1 and column 0 is not the first one shown. SendMessage returns when
        // the tick has been handled, so the cell can be read at once.
        for (int nColumn : {1, 2, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, nColumn)) << "tick " << g_nTick;
        }

        // A direction only changes the row; the column sequence goes on.
        struct Direction {
            int nID;
            int nRow;
        };
        const Direction directions[] = {{IDC_N, 5}, {IDC_NE, 4}, {IDC_E, 3}, {IDC_SE, 2},
                                        {IDC_S, 1}, {IDC_SW, 0}, {IDC_W, 7}, {IDC_NW, 6}};
        for (const Direction& d : directions) {
            SCOPED_TRACE(d.nID);
            // The count must survive the click unchanged. The next tick then paints the new row at
            // the column that was due anyway, so changing direction does not restart the movement.
            const int nTickBefore = g_nTick;
            ASSERT_TRUE(uidriver::ClickButton(Control(dlg, d.nID)));
            EXPECT_EQ(g_nDirection, d.nRow);
            EXPECT_EQ(g_nTick, nTickBefore);
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, d.nRow, g_nTick % kCols));
        }

        // Another timer id is counted and paints nothing.
        g_nTick = 4;
        dlg.SendMessage(WM_TIMER, 1);
        ASSERT_TRUE(CellShows(dlg, 6, 2));
        dlg.SendMessage(WM_TIMER, 2);
        EXPECT_EQ(g_nTick, 6);
        EXPECT_TRUE(CellShows(dlg, 6, 2));

        // A tick that finds another painting is counted only.
        g_bInTimer = 1;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(g_nTick, 7);
        EXPECT_TRUE(CellShows(dlg, 6, 2));
        // The flag was set by hand, so it has to be cleared by hand; while it is set, ticks count
        // without painting.
        g_bInTimer = 0;

        // The counter wraps and the column stays inside the sheet: 2^31 mod 3 is 2.
        g_nTick = INT_MAX;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(g_nTick, INT_MIN);
        EXPECT_TRUE(CellShows(dlg, 6, 2));
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 6, 0));
        // Each tick must release the busy flag when it is done, or all later ticks would count
        // without painting.
        EXPECT_EQ(g_bInTimer, 0);

        // The real timer runs, also while the About box's loop runs.
        g_nTick = 0;
        // Up to here the ticks were sent by hand; waiting handles events and lets the real timer
        // deliver them.
        EXPECT_TRUE(uidriver::WaitFor([] { return g_nTick >= 3; }, 3000));
        int nTickInAbout = 0;
        uidriver::When([] { return uidriver::FindShownWindow("About Kovalin") != nullptr; }, [&] {
            const int nStart = g_nTick;
            // This wait runs inside the About box's own modal loop, so the count can rise only if
            // timer messages for the main dialog are still delivered there. Esc follows the wait,
            // since closing first would end the loop being tested.
            uidriver::WaitFor([&] { return g_nTick >= nStart + 3; }, 3000);
            nTickInAbout = g_nTick - nStart;
            uidriver::PressKey(uidriver::FindShownWindow("About Kovalin"), uidriver::Key::Escape);
        });
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
        EXPECT_GE(nTickInAbout, 3);
        EXPECT_EQ(SheetMismatch(dlg), "");
    });
}

TEST_F(ViewerTest, ANameTypedWithoutExtensionGetsTheDefaultOne)
{
    const std::string strPath = WriteTempFile("typed.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        // Cuts off the four characters of ".flc". The file can be found only if the dialog adds
        // its default suffix again.
        OpenThroughDialog(dlg, strPath.substr(0, strPath.size() - 4));
        EXPECT_EQ(dlg.m_nTimer, 1U);
        EXPECT_EQ(SheetMismatch(dlg), "");
    });
}

TEST_F(ViewerTest, ColumnsOfAnElevenColumnFileComeInTheirOrder)
{
    // Eleven columns bring in a two-digit column number. Column 10 must come after 9 and before
    // the wrap to 0, and not next to column 1 as it would in an order by text.
    const std::string strPath = WriteTempFile("eleven.flc", GridFile(1, 11));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_sheet.m_nCols, 11);
        // The sheet is 11 x 4 = 44 pixels wide, so the cell starts at 64, not at kCellX. The check
        // reads one pixel further right, because the first pixel of the cell is transparent and
        // white for every column.
        const int xCell = 11 * kW + 20;
        g_nTick = 0;
        for (int nExpected : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_EQ(SurfacePixel(dlg, xCell + 1, 0), ColourOf(nExpected + 1)) << "tick " << g_nTick;
        }
    });
}

TEST_F(ViewerTest, RepaintKeepsTheSheetAndTheCellComesBackAtTheNextTick)
{
    const std::string strPath = WriteTempFile("repaint.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(SheetMismatch(dlg), "");
        // A timer tick between the repaint and the checks would draw the cell again and hide that
        // the repaint had erased it.
        KillTimer(dlg.m_hWnd, 1);  // ticks by hand from here
        dlg.SendMessage(WM_TIMER, 1);
        ASSERT_FALSE(CellIsBackground(dlg));

        dlg.Invalidate();
        // Invalidate only marks the window. The surface must not be read until the invalid
        // rectangle is empty, or the old contents would pass for the repainted ones.
        ASSERT_TRUE(uidriver::WaitFor([&] { return dlg.m_hWnd->rcInvalid.IsRectEmpty(); }));
        uidriver::ProcessEvents(20);
        EXPECT_EQ(SheetMismatch(dlg), "");
        // Painting draws the sheet alone; the cell is drawn by ticks. It therefore stays empty
        // after every repaint until the next tick, and tests that read the cell have to let
        // pending painting finish first.
        EXPECT_TRUE(CellIsBackground(dlg));
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 1, 0), ColourOf(1));
        // With the count at 0 the next tick gives 1, so the cell must come back with column 1 of
        // row 0.
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 0, 1));

        // Minimised, the client area shows the icon centred; restored, the sheet is back.
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(uidriver::WaitFor([&] { return dlg.IsIconic() != FALSE; }));
        dlg.Invalidate();
        dlg.UpdateWindow();
        // Half of what the 32 x 32 icon leaves free, rounded up: (1389 - 32 + 1) / 2 = 679, and
        // (642 - 32 + 1) / 2 = 305 after integer division.
        const int x = (1389 - 32 + 1) / 2;
        const int y = (642 - 32 + 1) / 2;
        const std::vector<DWORD> icon = AfxGetIconARGB(dlg.m_hIcon);
        // The icon's pixels are stored row by row, 32 to a row, so 16 * 32 + 16 is the pixel at
        // (16, 16) from its corner. A minimised window must show the icon in place of the sheet,
        // so the sheet pixel at (1, 0) has to be background as well.
        EXPECT_EQ(SurfacePixel(dlg, x + 16, y + 16), icon[16 * 32 + 16] & 0x00FFFFFF);
        EXPECT_EQ(SurfacePixel(dlg, x, y), kFace);  // outside the icon's mask
        EXPECT_EQ(SurfacePixel(dlg, 1, 0), kFace);

        dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        // Leaving the minimised state and repainting are separate steps, and both must be over
        // before the surface is compared. The last check of this test then makes sure that no
        // trace of the icon is left.
        ASSERT_TRUE(uidriver::WaitFor([&] { return !dlg.IsIconic() && dlg.m_hWnd->rcInvalid.IsRectEmpty(); }));
        uidriver::ProcessEvents(20);
        EXPECT_EQ(SheetMismatch(dlg), "");
        EXPECT_EQ(SurfacePixel(dlg, x + 16, y + 16), kFace);
    });
}

TEST_F(ViewerTest, AFileWithFewerRowsShowsWhiteForMissingRows)
{
    const std::string strPath = WriteTempFile("tworows.flc", GridFile(2, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // The viewer takes a direction the file has no row for. Row 5 is outside a two-row sheet,
        // so the tick paints a white cell and must not read past the sheet; choosing row 1
        // afterwards brings the frames back.
        uidriver::ClickButton(Control(dlg, IDC_N));  // row 5
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 5, 0, 2));  // white only
        uidriver::ClickButton(Control(dlg, IDC_S));  // row 1
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 1, g_nTick % kCols, 2));
    });
}

// One way for a load to go wrong, with the box it must raise. The message is a function of the
// path because the path of the temporary file is known only when the test runs.
struct FailureCase {
    const char* name;
    Bytes bytes;  // empty: the file does not exist
    std::function<std::string(const std::string& path)> message;
    // The box type tells the two outcomes apart: failures that end the load use the stop icon,
    // while a problem the loader can pass over uses a plain box.
    UINT nStyle;
    bool bLoads;  // the load carries on and the file plays
};

class ViewerFailureTest : public ViewerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ViewerFailureTest, IsReportedAndLeavesTheDialogRunningWithOpenDisabled)
{
    const FailureCase& c = GetParam();
    std::string strPath;
    // An existing file is written just to obtain the temporary directory. The missing name is
    // placed beside it, so the folder is valid and only the file is absent.
    if (c.bytes.empty())
        strPath = std::filesystem::path(WriteTempFile("exists.flc", {0})).parent_path() / "no-such-file.flc";
    else
        strPath = WriteTempFile(std::string(c.name) + ".flc", c.bytes);
    // The recorder collects the boxes for the checks below and must exist before the viewer
    // starts, since the box is raised while OpenThroughDialog is still running.
    uitest::MessageBoxRecorder recorder;
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // The size is checked first because the following lines index box 0; it also makes a
        // second report of the same problem a failure.
        ASSERT_EQ(recorder.boxes.size(), 1U);
        EXPECT_EQ(recorder.boxes[0].text, c.message(strPath));
        EXPECT_EQ(recorder.boxes[0].caption, c.bLoads ? "Kovalin" : "kovalin");
        EXPECT_EQ(recorder.boxes[0].type, c.nStyle);

        EXPECT_TRUE(IsWindow(dlg.m_hWnd));
        EXPECT_TRUE(uidriver::IsShownOnScreen(dlg.m_hWnd));
        // Open stays disabled after a failed load too, so this dialog cannot try another file.
        // That is the viewer's present behaviour, and the test holds it in place.
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        if (c.bLoads) {
            EXPECT_EQ(dlg.m_nTimer, 1U);
            EXPECT_EQ(SheetMismatch(dlg), "");
        } else {
            EXPECT_EQ(dlg.m_nTimer, 0U);
            EXPECT_EQ(uidriver::LiveTimerCount(), 0);
            EXPECT_TRUE(SheetAreaIsBackground(dlg));
            // At the default period of 40 ms, 100 ms would bring at least two ticks if a timer
            // were running. The count was set to 0 in SetUp, so it must still be 0.
            uidriver::ProcessEvents(100);
            EXPECT_EQ(g_nTick, 0);
        }
        // The directions and the About box still work.
        uidriver::ClickButton(Control(dlg, IDC_W));
        EXPECT_EQ(g_nDirection, 7);
    });
}

// The first case has no bytes, which makes the test use a path that does not exist. The second is
// a bare file header, so the first read after it meets the end of the file. The third has chunk
// type 99 between the palette and the image of frame 0: the loader reports it and goes on, so the
// whole sheet must still appear.
INSTANTIATE_TEST_SUITE_P(
    Failures, ViewerFailureTest,
    ::testing::Values(
        FailureCase{"missing", {}, [](const std::string& p) { return p + " was not found."; }, MB_OK | MB_ICONSTOP,
                    false},
        FailureCase{"short", FileHeader(Header{kW, kH, 1, 0}),
                    // The end of the file is reported with the file's full path.
                    [](const std::string& p) { return "An attempt was made to access " + p + " past its end."; },
                    MB_OK | MB_ICONSTOP, false},
        FailureCase{"unknownchunk", GridFile(kRows, kCols, {Chunk(99, {1, 2, 3, 4})}),
                    [](const std::string&) { return std::string("Unknown chunk type"); }, MB_OK, true}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// Runs without the recorder, so the text, caption, icon and button are those of the box that
// really appears on the screen.
TEST_F(ViewerTest, FailureShowsTheRealMessageBox)
{
    const std::string strPath = std::filesystem::path(WriteTempFile("exists.flc", {0})).parent_path() / "absent.flc";
    RunViewer([&](CViewerDlg& dlg) {
        uidriver::MessageBoxState state;
        // This watcher is queued before the file is opened because the box comes up inside that
        // call. It answers the box once its state has been copied; without an answer the call
        // would not return.
        uidriver::When(uidriver::IsMessageBoxShown, [&] {
            state = uidriver::ActiveMessageBox();
            uidriver::AnswerMessageBox();
        });
        OpenThroughDialog(dlg, strPath);
        ASSERT_TRUE(state.bShown);
        EXPECT_EQ(state.strText, strPath + " was not found.");
        EXPECT_EQ(state.strCaption, "kovalin");
        EXPECT_EQ(state.nIcon, MB_ICONSTOP);
        EXPECT_EQ(state.buttons, std::vector<std::string>{"OK"});
        EXPECT_TRUE(IsWindow(dlg.m_hWnd));
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
    });
}

TEST_F(ViewerTest, FileNamedOnTheCommandLineOpensAsIfChosen)
{
    const std::string strPath = WriteTempFile("cmdline.flc", GridFile(kRows, kCols));
    // SetUp has emptied the name, so it is set here, before start-up reads it.
    theApp.m_strFileToOpen = strPath.c_str();
    RunViewer([&](CViewerDlg& dlg) {
        // The script can begin before the named file has been opened, so it waits for the timer,
        // which is started after a successful load. No file dialog may show on the way.
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_nTimer == 1; }));
        EXPECT_FALSE(uidriver::IsFileDialogShown());
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_EQ(SheetMismatch(dlg), "");
    });

    // A second start-up in the same test, so SetUp does not run in between and the tick count
    // keeps its value. The checks therefore look at the new dialog's timer and not at the count.
    uitest::MessageBoxRecorder recorder;
    theApp.m_strFileToOpen = (strPath + ".missing").c_str();
    RunViewer([&](CViewerDlg& dlg) {
        EXPECT_TRUE(uidriver::WaitFor([&] { return !recorder.boxes.empty(); }));
        ASSERT_EQ(recorder.boxes.size(), 1U);
        EXPECT_EQ(recorder.boxes[0].text, strPath + ".missing was not found.");
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_EQ(dlg.m_nTimer, 0U);
    });
}

// Every way of closing ends the program at once while the animation plays.
class ViewerCloseTest : public ViewerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewerCloseTest, WhileAnimatingLeavesNoTimer)
{
    const std::string strPath = WriteTempFile("close.flc", GridFile(kRows, kCols));
    const std::string how = GetParam();
    // Kept outside the script so that the handle can be tested after RunViewer has returned and
    // the dialog object is gone.
    HWND hMain = nullptr;
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // Two ticks prove that the real timer is running, so the window is closed in the middle of
        // an animation. RunViewer checks afterwards that no timer is left.
        ASSERT_TRUE(uidriver::WaitFor([] { return g_nTick >= 2; }));
        hMain = dlg.m_hWnd;
        // An unknown name would match no branch and leave the dialog open, which the visibility
        // check below reports before RunViewer closes it.
        if (how == "Esc")
            uidriver::PressKey(dlg.m_hWnd, uidriver::Key::Escape);
        else if (how == "Cancel")
            uidriver::ClickButton(Control(dlg, IDCANCEL));
        else if (how == "OK")
            uidriver::ClickButton(Control(dlg, IDOK));
        else if (how == "Enter")
            uidriver::PressKey(dlg.m_hWnd, uidriver::Key::Enter);
        else if (how == "CloseBox")
            uidriver::CloseWindow(dlg.m_hWnd);
        else if (how == "SystemMenuClose")
            dlg.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        // Ended: the window goes once the loop has returned.
        EXPECT_FALSE(dlg.IsWindowVisible()) << "still open after " << how;
    });
    // Inside the script the window still exists, only hidden, because the script runs within the
    // dialog's loop. It is destroyed when that loop returns, so this can be checked only here.
    EXPECT_FALSE(IsWindow(hMain));
}

INSTANTIATE_TEST_SUITE_P(Ways, ViewerCloseTest,
                         ::testing::Values("Esc", "Cancel", "OK", "Enter", "CloseBox", "SystemMenuClose"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

// --- Sizes, the checked button, keys, playback and zoom ------------------------------------

// The client area as large as the template's and as everything painted at the zoom.
CSize ExpectedClient(int nRows, int nCols, int nWidth, int nHeight, int nZoom)
{
    // The gap of 20 is not scaled by the zoom. A grid of 8 x 11 frames of 96 x 96 needs 1056 + 20
    // + 96 = 1172 by 768 at zoom 1, so the client area is 1389 x 768: the width comes from the
    // template and the height from the sheet. At zoom 2 it needs 2112 + 20 + 192 = 2324 by 1536.
    const int cx = nCols * nWidth * nZoom + 20 + nWidth * nZoom;
    const int cy = nRows * nHeight * nZoom;
    return CSize(std::max(1389, cx), std::max(642, cy));
}

// Frames of 160 x 160 need 1760 + 20 + 160 = 1940 by 1280 pixels, more than the screen in both
// directions, so only that case scrolls. The 96 x 96 grid gives a client area of 1389 x 768, which
// fits.
struct SizeCase {
    const char* name;
    int nRows, nCols, nWidth, nHeight;
    bool bScrolls;  // on the 1920 x 1080 screen of the tests
};

class ViewerSizeTest : public ViewerTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ViewerSizeTest, ClientAreaHoldsSheetAndCellAndTheWindowFitsTheScreen)
{
    const SizeCase& c = GetParam();
    const std::string strPath = WriteTempFile(std::string(c.name) + ".flc", GridFile(c.nRows, c.nCols, {}, c.nWidth, c.nHeight));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_nTimer, 1U);
        CRect rcClient;
        dlg.GetClientRect(&rcClient);
        // The client size is that of the whole drawing area, not of the part in view, so it has
        // this value even where the window is limited to the screen and scrolls.
        const CSize expected = ExpectedClient(c.nRows, c.nCols, c.nWidth, c.nHeight, 1);
        EXPECT_EQ(rcClient.Size(), expected);
        uidriver::ProcessEvents(20);
        const CRect rcFrame = uidriver::FrameRect(dlg.m_hWnd);
        const CRect rcArea = uidriver::WorkArea();
        EXPECT_GE(rcFrame.left, rcArea.left);
        EXPECT_GE(rcFrame.top, rcArea.top);
        EXPECT_LE(rcFrame.right, rcArea.right);
        EXPECT_LE(rcFrame.bottom, rcArea.bottom);
        EXPECT_EQ(uidriver::HasScrollBars(dlg.m_hWnd), c.bScrolls);
        // Without scroll bars the visible part must equal the full client area. With them it is
        // smaller, and its exact size depends on the screen, so it is not compared.
        if (!c.bScrolls) {
            EXPECT_EQ(uidriver::ClientViewSize(dlg.m_hWnd), expected);
        }
        // The controls stay where the template puts them; the cell is beside the sheet.
        EXPECT_EQ(dlg.GetDlgItem(IDOK)->m_hWnd->rcWindow, CRect(1304, 11, 1379, 37));
        // After one tick from 0 the cell holds row 0, column 1, which is index 2. Its first pixel
        // is white and its last pixel shows the frame; the last pixel of the sheet must have the
        // index of the last frame, 88 for an 8 x 11 grid.
        const int xCell = c.nCols * c.nWidth + 20;
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(SurfacePixel(dlg, xCell, 0), kWhite);
        EXPECT_EQ(SurfacePixel(dlg, xCell + c.nWidth - 1, c.nHeight - 1), ColourOf(2));
        EXPECT_EQ(SurfacePixel(dlg, c.nCols * c.nWidth - 1, c.nRows * c.nHeight - 1), ColourOf(c.nRows * c.nCols));

        // The user may make the window smaller; the client area keeps its size and scrolls.
        uidriver::ResizeWindow(dlg.m_hWnd, CSize(400, 300));
        uidriver::ProcessEvents(20);
        EXPECT_TRUE(uidriver::HasScrollBars(dlg.m_hWnd));
        dlg.GetClientRect(&rcClient);
        EXPECT_EQ(rcClient.Size(), expected);
    });
}

INSTANTIATE_TEST_SUITE_P(Grids, ViewerSizeTest,
                         ::testing::Values(SizeCase{"tiny", kRows, kCols, kW, kH, false},
                                           SizeCase{"eightByElevenOf96", 8, 11, 96, 96, false},
                                           SizeCase{"eightByElevenOf160", 8, 11, 160, 160, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// The inverse of the buttons' row numbers: row 0 is SW and the rows go counter-clockwise through
// S, SE and E to W at row 7. nRow is used as an index without a check and must be 0 to 7.
HWND DirectionButton(const CWnd& wnd, int nRow)
{
    static constexpr int kButtonOfRow[] = {IDC_SW, IDC_S, IDC_SE, IDC_E, IDC_NE, IDC_N, IDC_NW, IDC_W};
    return Control(wnd, kButtonOfRow[nRow]);
}

// Only the button of the row that plays is checked, and a checked button looks pressed.
void ExpectCheckedRow(const CWnd& wnd, int nRow)
{
    // All eight buttons are looked at, so a previous button that stays checked fails as well as a
    // new one that is not checked.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(uidriver::IsChecked(DirectionButton(wnd, r)), r == nRow) << "row " << r;
}

TEST_F(ViewerTest, TheButtonOfThePlayingRowIsCheckedAndLooksPressed)
{
    RunViewer([](CViewerDlg& dlg) {
        ExpectCheckedRow(dlg, 0);
        const HWND hN = Control(dlg, IDC_N);
        // The button's own size, taken from the template: 1343 - 1322 = 21 wide and 111 - 88 = 23
        // high. The rectangle is relative to the button, hence the origin at 0, 0.
        const CRect rcN(0, 0, 21, 23);
        CSize size;
        // Pending painting has to finish before the picture is taken, since this one is compared
        // pixel for pixel with the later ones.
        uidriver::ProcessEvents(20);
        const std::vector<DWORD> before = uidriver::RenderedDevicePixels(hN, rcN, &size);
        ASSERT_TRUE(uidriver::ClickButton(hN));
        EXPECT_EQ(g_nDirection, 5);
        ExpectCheckedRow(dlg, 5);
        uidriver::ProcessEvents(20);
        EXPECT_NE(uidriver::RenderedDevicePixels(hN, rcN, &size), before);
        // A second click leaves it checked.
        ASSERT_TRUE(uidriver::ClickButton(hN));
        ExpectCheckedRow(dlg, 5);
        ASSERT_TRUE(uidriver::ClickButton(Control(dlg, IDC_SW)));
        ExpectCheckedRow(dlg, 0);
        uidriver::ProcessEvents(20);
        // N was unchecked by choosing SW and must look exactly as it did at the start, with
        // nothing left of the pressed look.
        EXPECT_EQ(uidriver::RenderedDevicePixels(hN, rcN, &size), before);
    });
}

// The rows follow the compass laid over the pad: 8 is N and row 5, 6 is E and row 3, 1 is SW and
// row 0. The digit and the navigation name of one key must lead to the same row.
struct NumPadCase {
    const char* name;
    const char* key;
    int nRow;
};

// With Num Lock on the pad sends digits; with it off, the navigation keys of the pad.
const NumPadCase kNumPadCases[] = {
    {"eight", "8", 5},      {"nine", "9", 4},        {"six", "6", 3},
    {"three", "3", 2},      {"two", "2", 1},         {"one", "1", 0},
    {"four", "4", 7},       {"seven", "7", 6},       {"up", "Up", 5},
    {"pageUp", "PgUp", 4}, {"right", "Right", 3},  {"pageDown", "PgDown", 2},
    {"down", "Down", 1},    {"end", "End", 0},       {"left", "Left", 7},
    {"home", "Home", 6},
};

class ViewerNumPadTest : public ViewerTest, public ::testing::WithParamInterface<NumPadCase> {};

TEST_P(ViewerNumPadTest, ChoosesTheDirectionOfItsPlaceOnThePad)
{
    const NumPadCase& c = GetParam();
    RunViewer([&](CViewerDlg& dlg) {
        // Start from a row no key of the case leads to.
        g_nDirection = c.nRow == 3 ? 2 : 3;
        // Only the keypad flag separates these keys from the digits and arrows of the main
        // keyboard, which must not choose a direction. The starting row differs from the expected
        // one, so a key that is ignored cannot pass.
        uidriver::PressKey(dlg.m_hWnd, c.key, {.bKeypad = true});
        EXPECT_EQ(g_nDirection, c.nRow);
        ExpectCheckedRow(dlg, c.nRow);
    });
}

INSTANTIATE_TEST_SUITE_P(Keys, ViewerNumPadTest, ::testing::ValuesIn(kNumPadCases),
                         [](const ::testing::TestParamInfo<NumPadCase>& param) { return std::string(param.param.name); });

// Guards the other side of the keypad rule: the same key names without the keypad flag must leave
// the direction at row 0, and Down must still move the focus as in any dialog.
TEST_F(ViewerTest, KeysOutsideThePadKeepTheirDialogMeaning)
{
    RunViewer([](CViewerDlg& dlg) {
        // The focus is on OK; the arrow keys of their own block move it, and choose no row.
        ASSERT_TRUE(uidriver::HasFocus(Control(dlg, IDOK)));
        uidriver::PressKey(dlg.m_hWnd, "Down");
        EXPECT_EQ(g_nDirection, 0);
        EXPECT_FALSE(uidriver::HasFocus(Control(dlg, IDOK)));
        uidriver::PressKey(dlg.m_hWnd, "8");
        EXPECT_EQ(g_nDirection, 0) << "the 8 of the main keyboard is no direction";
    });
}

TEST_F(ViewerTest, PauseHoldsTheColumnAndStepsMoveItByOneWrapping)
{
    const std::string strPath = WriteTempFile("pause.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // The steps below depend on exact columns, so no tick may arrive between a key press and
        // its check.
        KillTimer(dlg.m_hWnd, 1);  // ticks by hand from here
        CString strTitle;
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "pause.flc - Kovalin");
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        ASSERT_TRUE(CellShows(dlg, 0, 1));

        uidriver::PressKey(dlg.m_hWnd, "P");
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "pause.flc - Kovalin (paused)");
        // Four ticks are sent because a column still moving would be at 2 after the first and,
        // with three columns, back at 1 after the third; checking after each one leaves no such
        // coincidence.
        for (int i = 0; i < 4; ++i) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, 1)) << "tick " << i << " while paused";
        }
        // While paused, ticks are not even counted. The count of 1 is therefore the position
        // itself, and resuming goes on from it without a jump.
        EXPECT_EQ(g_nTick, 1);
        // Forward, then back past column 0 to the last column.
        struct Step {
            const char* key;
            int nColumn;
        };
        // From column 1 the keys lead to 2, then past the end to 0, then back past the start to 2,
        // and on through 1 and 0 to 2 again. The tick after each step shows that stepping does not
        // end the pause.
        for (const Step step : {Step{".", 2}, Step{".", 0}, Step{",", 2},
                                Step{",", 1}, Step{",", 0}, Step{",", 2}}) {
            uidriver::PressKey(dlg.m_hWnd, step.key);
            EXPECT_TRUE(CellShows(dlg, 0, step.nColumn)) << "stepped to " << step.nColumn;
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, step.nColumn)) << "a tick moved it";
        }
        // Resuming goes on from the column shown.
        uidriver::PressKey(dlg.m_hWnd, "P");
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "pause.flc - Kovalin");
        // The last step left column 2, so the first tick after resuming must wrap to column 0.
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 0, 0));
        // Steps do nothing while it plays.
        uidriver::PressKey(dlg.m_hWnd, ".");
        EXPECT_TRUE(CellShows(dlg, 0, 0));
    });
}

TEST_F(ViewerTest, SpeedDoublesAndHalvesBetweenAQuarterAndFourTimes)
{
    const std::string strPath = WriteTempFile("speed.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        struct Press {
            const char* key;
            UINT nPeriod;
            const char* title;
        };
        // The normal period is 40 ms. Doubling the speed halves it to 20 and 10 ms, and slowing
        // down gives 80 and 160 ms. The repeated rows press a key at either limit, where period
        // and title must stay as they are. The two escaped bytes are the multiplication sign in
        // UTF-8.
        const Press presses[] = {
            {"]", 20, "speed.flc - Kovalin (2\xC3\x97)"},
            {"]", 10, "speed.flc - Kovalin (4\xC3\x97)"},
            {"]", 10, "speed.flc - Kovalin (4\xC3\x97)"},
            {"[", 20, "speed.flc - Kovalin (2\xC3\x97)"},
            {"[", 40, "speed.flc - Kovalin"},
            {"[", 80, "speed.flc - Kovalin (1/2\xC3\x97)"},
            {"[", 160, "speed.flc - Kovalin (1/4\xC3\x97)"},
            {"[", 160, "speed.flc - Kovalin (1/4\xC3\x97)"},
        };
        for (const Press& press : presses) {
            uidriver::PressKey(dlg.m_hWnd, press.key);
            SCOPED_TRACE(press.title);
            // The entry has to exist before at() reads it in the next line. The map goes from
            // timer id to period, so it shows the period really in force and not just the title.
            ASSERT_EQ(dlg.m_hWnd->timers.count(1), 1U);
            EXPECT_EQ(dlg.m_hWnd->timers.at(1), press.nPeriod);
            CString strTitle;
            dlg.GetWindowText(strTitle);
            EXPECT_EQ(strTitle, press.title);
        }
        // Eight changes of speed must leave a single timer: each one replaces the period of timer
        // 1 and adds no second timer.
        EXPECT_EQ(uidriver::LiveTimerCount(), 1);
        uidriver::PressKey(dlg.m_hWnd, "P");
        CString strTitle;
        dlg.GetWindowText(strTitle);
        // The speed comes before the pause in one pair of brackets. The comma after the escaped
        // bytes also ends the escape, which would otherwise take in any hexadecimal digits that
        // followed.
        EXPECT_EQ(strTitle, "speed.flc - Kovalin (1/4\xC3\x97, paused)");
    });
}

// The sheet and the cell at the zoom: sheet pixel (x, y) of the unzoomed sheet covers a block of
// zoom x zoom pixels; the cell sits at columns x width x zoom + 20.
std::string ZoomedMismatch(const CWnd& wnd, int nZoom, int nRow, int nColumn)
{
    // Dividing by the zoom gives the pixel of the unzoomed sheet. At zoom 3, (16, 7) comes from
    // (5, 2), which has index 1 * 3 + 1 + 1 = 5, while (13, 7) comes from (4, 2), a transparent
    // pixel that shows the dialog face. Any smoothing between neighbours would give a colour that
    // fails here.
    for (int y = 0; y < kRows * kH * nZoom; ++y) {
        for (int x = 0; x < kCols * kW * nZoom; ++x) {
            const int sx = x / nZoom, sy = y / nZoom;
            const bool bKey = sx % kW == 0 && sy % kH == 0;
            const DWORD expected = bKey ? kFace : ColourOf((sy / kH) * kCols + sx / kW + 1);
            if (SurfacePixel(wnd, x, y) != expected)
                return "sheet pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    // The sheet's width is scaled but the gap is not: at zoom 3 the cell starts at 36 + 20 = 56.
    // Its transparent pixel becomes a white block of 3 x 3.
    const int xCell = kCols * kW * nZoom + 20;
    for (int y = 0; y < kH * nZoom; ++y) {
        for (int x = 0; x < kW * nZoom; ++x) {
            const bool bKey = x / nZoom == 0 && y / nZoom == 0;
            const DWORD expected = bKey ? kWhite : ColourOf(nRow * kCols + nColumn + 1);
            if (SurfacePixel(wnd, xCell + x, y) != expected)
                return "cell pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    // Catches a cell left over from a larger zoom. At zoom 4 the cell started at column 68; at
    // zoom 3 it covers 56 to 67, so column 68 must be background again.
    if (SurfacePixel(wnd, xCell + kW * nZoom, 0) != kFace)
        return "right of the cell";
    return {};
}

TEST_F(ViewerTest, CtrlPlusAndMinusZoomTheSheetAndTheCellNearestNeighbour)
{
    const std::string strPath = WriteTempFile("zoom.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        KillTimer(dlg.m_hWnd, 1);
        struct Press {
            const char* key;
            int nZoom;
        };
        const uidriver::KeyModifiers ctrl{.bControl = true};
        // The sequence runs into both limits: a further + at 4 and a further - at 1 change
        // nothing. The = key counts as +, so zooming in works without Shift, and 0 goes back to 1
        // from any zoom.
        for (const Press press : {Press{"+", 2}, Press{"=", 3}, Press{"+", 4},
                                  Press{"+", 4}, Press{"-", 3}, Press{"0", 1},
                                  Press{"-", 1}}) {
            SCOPED_TRACE(press.nZoom);
            uidriver::PressKey(dlg.m_hWnd, press.key, ctrl);
            EXPECT_EQ(dlg.m_view.GetZoom(), press.nZoom);
            // The tick has to come after the repaint, because painting erases the cell. A tick
            // sent too early would draw a cell that the pending repaint then wipes out.
            ASSERT_TRUE(uidriver::WaitFor([&] { return dlg.m_hWnd->rcInvalid.IsRectEmpty(); }));
            g_nTick = 0;
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_EQ(ZoomedMismatch(dlg, press.nZoom, 0, 1), "");
        }
    });
}

TEST_F(ViewerTest, AZoomedLargeSheetGrowsTheClientAreaAndScrolls)
{
    const std::string strPath = WriteTempFile("zoom96.flc", GridFile(8, 11, {}, 96, 96));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        uidriver::ProcessEvents(20);
        EXPECT_FALSE(uidriver::HasScrollBars(dlg.m_hWnd));
        // The zoom command is sent as a system command, the way the menu sends it; the Ctrl keys
        // are covered by the test above.
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ZOOMIN, 0);
        CRect rcClient;
        dlg.GetClientRect(&rcClient);
        EXPECT_EQ(rcClient.Size(), ExpectedClient(8, 11, 96, 96, 2));
        uidriver::ProcessEvents(20);
        EXPECT_TRUE(uidriver::HasScrollBars(dlg.m_hWnd));
        const CRect rcFrame = uidriver::FrameRect(dlg.m_hWnd);
        EXPECT_LE(rcFrame.right, uidriver::WorkArea().right);
        EXPECT_LE(rcFrame.bottom, uidriver::WorkArea().bottom);
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        // The cell starts at 2112 + 20 = 2132, beyond the right edge of the screen, and can be
        // read only because the surface holds the whole client area. The transparent pixel is a 2
        // x 2 block, so (1, 1) is white and (2, 0) is the first pixel in the frame's colour; 191
        // is the last one, 96 * 2 - 1.
        const int xCell = 11 * 96 * 2 + 20;
        EXPECT_EQ(SurfacePixel(dlg, xCell + 1, 1), kWhite);
        EXPECT_EQ(SurfacePixel(dlg, xCell + 2, 0), ColourOf(2));
        EXPECT_EQ(SurfacePixel(dlg, xCell + 191, 191), ColourOf(2));
        dlg.SendMessage(WM_SYSCOMMAND, IDM_ZOOMRESET, 0);
        dlg.GetClientRect(&rcClient);
        EXPECT_EQ(rcClient.Size(), ExpectedClient(8, 11, 96, 96, 1));
        uidriver::ProcessEvents(20);
        EXPECT_FALSE(uidriver::HasScrollBars(dlg.m_hWnd));
    });
}

// An ordinary animation (grid words 0/0) of three 4 x 2 frames: frame k is index 1 everywhere but
// its top left pixel, index 255; each frame has a palette of its own, entry 1 ColourOf(10 + k).
Bytes OrdinaryFile()
{
    // All three frames have the same pixels and differ only in their palettes. A viewer that kept
    // the first palette for the whole file would show three equal frames, so the colours prove
    // that each frame's own palette is applied.
    std::vector<Bytes> frames;
    for (int k = 0; k < 3; ++k) {
        std::vector<unsigned long> palette(256, 0);
        palette[1] = ColourOf(10 + k);
        palette[255] = kKey;
        Bytes pixels(kW * kH, 1);
        pixels[0] = 255;
        frames.push_back(Frame({Chunk(FLI_COLOR_256, Color256(0, palette)), Chunk(FLI_BYTE_RUN, ByteRunLiteral(kW, kH, pixels))}));
    }
    Header header;
    header.width = kW;
    header.height = kH;
    // Rows and last column both 0 are what marks the file as an ordinary animation, so the number
    // of frames has to be given by its own field and does not follow from a grid.
    header.rows = 0;
    header.lastColumn = 0;
    header.frames = 3;
    header.speed = 90;  // FLC: milliseconds
    return File(header, frames);
}

// The frame at the top left, zoomed, opaque: entry 255 shows its colour, not the white beneath.
bool OrdinaryFrameShows(const CWnd& wnd, int nFrame, int nZoom)
{
    // The pixels just right of and just below the frame must be background. This shows that only
    // one frame is drawn, with no sheet beside it, and that it has exactly the zoomed size.
    for (int y = 0; y < kH * nZoom; ++y) {
        for (int x = 0; x < kW * nZoom; ++x) {
            const DWORD expected = x / nZoom == 0 && y / nZoom == 0 ? kKey : ColourOf(10 + nFrame);
            if (SurfacePixel(wnd, x, y) != expected)
                return false;
        }
    }
    return SurfacePixel(wnd, kW * nZoom, 0) == kFace && SurfacePixel(wnd, 0, kH * nZoom) == kFace;
}

TEST_F(ViewerTest, AnOrdinaryFilePlaysItsFramesAtTheTopLeftAtItsOwnSpeed)
{
    const std::string strPath = WriteTempFile("ordinary.flc", OrdinaryFile());
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // The checks below expect frames, not rows and columns, so there is no point in going on
        // if the file has been taken for a grid.
        ASSERT_TRUE(dlg.m_flic.IsOrdinary());
        ASSERT_EQ(dlg.m_nTimer, 1U);
        // The file's own speed, 90 ms a frame.
        EXPECT_EQ(dlg.m_hWnd->timers.at(1), 90U);
        CString strTitle;
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "ordinary.flc - Kovalin");
        // One direction: the compass is disabled, its keys do nothing.
        for (int nID = IDC_N; nID <= IDC_NW; ++nID)
            EXPECT_FALSE(uidriver::IsEffectivelyEnabled(Control(dlg, nID))) << nID;
        // On a grid file the 8 of the pad would choose row 5. Here the direction must stay at 0,
        // so the keys are blocked along with the buttons.
        uidriver::PressKey(dlg.m_hWnd, "8", {.bKeypad = true});
        EXPECT_EQ(g_nDirection, 0);
        EXPECT_TRUE(dlg.m_btnOpen.m_hWnd != nullptr && !dlg.m_btnOpen.IsWindowEnabled());

        // The count sequence below needs ticks by hand only. From 0, frame count % 3 gives 1, 2,
        // 0, 1, the same rule as for the columns of a grid.
        KillTimer(dlg.m_hWnd, 1);
        g_nTick = 0;
        for (int nFrame : {1, 2, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(OrdinaryFrameShows(dlg, nFrame, 1)) << "tick " << g_nTick;
        }
        // The count stands at 4 after the loop, and zooming does not change it, so the next tick
        // shows frame 5 % 3 = 2, now in blocks of 2 x 2.
        uidriver::PressKey(dlg.m_hWnd, "+", {.bControl = true});
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 2, 2));
        uidriver::PressKey(dlg.m_hWnd, "P");
        // Stepping works on frames as it does on columns: from frame 2 one step back is frame 1,
        // drawn at the zoom in force.
        uidriver::PressKey(dlg.m_hWnd, ",");
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 1, 2));
    });
}

}  // namespace
