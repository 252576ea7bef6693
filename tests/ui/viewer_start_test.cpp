// The viewer at start-up and at its end: the template's controls, the system menu and the About
// box, and every way of closing.
#include <gtest/gtest.h>

#include "tests/ui/viewer_fixture.h"

namespace {

using namespace testflic;
using namespace viewertest;

// Checks the dialog as it stands before any file is opened, then its menu, its About box and the
// ways to close it. Positions, texts and ids are compared with literal tables, so a change to the
// dialog template or the menu needs the same change here. Popups and the About box run loops of
// their own: a watcher is registered first, then the menu or command is triggered, and the watcher
// closes what it finds so that the call can return. The closing tests run with an animation
// playing and look at the window both inside the viewer's loop and after it.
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
        // One pixel of tolerance, because centring a frame of odd size in an even area, or the
        // reverse, has to round.
        EXPECT_LE(std::abs(ptCentre.x - ptScreen.x), 1);
        EXPECT_LE(std::abs(ptCentre.y - ptScreen.y), 1);

        // Every control of the template, in tab order, at its place in pixels; Open joins the
        // other controls below the compass, so that it covers no picture.
        struct Expected {
            int nID;
            const char* text;
            CRect rc;
        };
        // The order of the rows is the tab order, which is also the order of the child windows, so
        // the loop compares both lists by index.
        const Expected controls[] = {
            {IDOK, "OK", {1304, 11, 1379, 37}},      {IDCANCEL, "Cancel", {1304, 41, 1379, 67}},
            {IDC_OPEN, "&Open", {1302, 167, 1377, 190}},   {IDC_N, "N", {1322, 88, 1343, 111}},
            {IDC_NE, "NE", {1346, 89, 1367, 112}},   {IDC_E, "E", {1346, 114, 1367, 137}},
            {IDC_SE, "SE", {1346, 133, 1367, 156}},  {IDC_S, "S", {1322, 133, 1343, 156}},
            {IDC_SW, "SW", {1301, 133, 1322, 156}},  {IDC_W, "W", {1301, 109, 1322, 132}},
            {IDC_NW, "NW", {1304, 88, 1325, 111}},
        };
        // An assertion, since a different count would let the loop index past the end of the
        // children.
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
        // The same handle serves as the large icon (TRUE) and the small one (FALSE).
        EXPECT_EQ(dlg.GetIcon(TRUE), dlg.m_hIcon);
        EXPECT_EQ(dlg.GetIcon(FALSE), dlg.m_hIcon);
        // The message returns the icon as a plain integer result, hence the cast before comparing
        // handles.
        EXPECT_EQ(reinterpret_cast<HICON>(dlg.SendMessage(WM_QUERYDRAGICON)), dlg.m_hIcon);

        // A direction pressed before any file only stores its row.
        uidriver::ClickButton(Control(dlg, IDC_E));
        EXPECT_EQ(g_nDirection, 3);
        EXPECT_TRUE(SheetAreaIsBackground(dlg));
    });
}

TEST_F(ViewerTest, SystemMenuHoldsAboutAndOpensTheAboutBox)
{
    RunViewer([](CViewerDlg& dlg) {
        CMenu* pMenu = dlg.GetSystemMenu(FALSE);
        ASSERT_NE(pMenu, nullptr);
        // Two window commands, a separator, About, a second separator and the ten commands of the
        // viewer make 15.
        ASSERT_EQ(pMenu->GetMenuItemCount(), 15);
        EXPECT_EQ(pMenu->GetMenuItemID(0), SC_MINIMIZE);
        EXPECT_EQ(pMenu->GetMenuItemID(1), SC_CLOSE);
        EXPECT_EQ(pMenu->GetMenuItemID(2), 0U);
        // The id 0 alone does not prove a separator, so the type flag is checked too.
        EXPECT_EQ(pMenu->GetMenuState(2, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
        EXPECT_EQ(pMenu->GetMenuItemID(3), IDM_ABOUTBOX);
        CString strItem;
        pMenu->GetMenuString(3, strItem, MF_BYPOSITION);
        EXPECT_EQ(strItem, "&About Kovalin...");

        // Each way of opening the menu shows the same items.
        const std::vector<std::string> expected = {
            "Mi&nimize",         "&Close",           "-",
            "&About Kovalin...", "-",                "Open Another File...\tCtrl+O",
            "&Reload\tF5",      "&Pause / Resume\tP",
            "Step &Forward\t.",  "Step &Back\t,",    "F&aster\t]",
            "&Slower\t[",        "Zoom &In\tCtrl++", "Zoom &Out\tCtrl+-",
            "Actual Si&ze\tCtrl+0"};
        for (const auto& open : std::vector<std::function<void()>>{
                 [&] { uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300)); },
                 [&] { uidriver::PressKey(dlg.m_hWnd, uidriver::Key::ShiftF10); },
                 [&] { uidriver::PressKey(dlg.m_hWnd, uidriver::Key::Menu); },
             }) {
            // Starts empty for each way of opening, so a menu that did not appear fails the
            // comparison instead of passing on the previous list.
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
        bool bAboutSeen = false;
        // Two watchers act in turn: this one picks About from the popup, and the next waits for
        // the box that choice opens. Both have to exist before the right click, which returns once
        // the box has closed.
        uidriver::When([] { return !uidriver::ActivePopupMenuItems().empty(); },
                       [] { EXPECT_TRUE(uidriver::ChooseActivePopupItem("&About Kovalin...")); });
        uidriver::When([] { return uidriver::FindShownWindow("About Kovalin") != nullptr; }, [&] {
            const HWND hAbout = uidriver::FindShownWindow("About Kovalin");
            ASSERT_NE(hAbout, nullptr);
            bAboutSeen = true;
            // The box is modal, so its owner is disabled while it is up; the check after the click
            // makes sure it is enabled again.
            EXPECT_FALSE(IsWindowEnabled(hMain));
            const CPoint ptAbout = uidriver::FrameRect(hAbout).CenterPoint();
            const CPoint ptMain = uidriver::FrameRect(hMain).CenterPoint();
            EXPECT_LE(std::abs(ptAbout.x - ptMain.x), 1);
            EXPECT_LE(std::abs(ptAbout.y - ptMain.y), 1);
            std::vector<std::string> texts;
            for (HWND hChild : hAbout->children)
                texts.push_back(hChild->strText.str());
            // Texts of the box's child windows in their order; the first child has none.
            const std::vector<std::string> expectedTexts = {"", "Kovalin Version 1.0",
                                                            "Plays every FLIC file; export, anim and pack.", "OK"};
            EXPECT_EQ(texts, expectedTexts);
            uidriver::ClickButton(CWnd::FromHandle(hAbout)->GetDlgItem(IDOK)->m_hWnd);
        });
        uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300));
        // The checks inside the callback count only if it ran, and this flag shows that it did.
        EXPECT_TRUE(bAboutSeen);
        EXPECT_TRUE(IsWindowEnabled(hMain));
        EXPECT_EQ(uidriver::FindShownWindow("About Kovalin"), nullptr);
    });
}

TEST_F(ViewerTest, EverySystemCommandOfTheAboutGroupOpensTheAboutBox)
{
    RunViewer([](CViewerDlg& dlg) {
        // The low four bits of a system command are masked off before comparing: 0x0011, 0x0018
        // and 0x001F all become 0x0010, while 0x0020 and 0x0000 keep their values and open
        // nothing.
        for (const UINT nID : {0x0010U, 0x0011U, 0x0018U, 0x001FU, 0x0020U, 0x0000U}) {
            SCOPED_TRACE(nID);
            // The watcher holds a reference to this variable, which ends with the pass of the
            // loop, so the watcher must not outlive the pass.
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
            dlg.SendMessage(WM_SYSCOMMAND, nID, 0);
            // The expectation applies the same mask, so it covers both the ids that open the box
            // and those that do not.
            EXPECT_EQ(bAboutSeen, (nID & 0xFFF0) == IDM_ABOUTBOX);
            // The watcher expires after 300 ms; 350 ms of events outlast it. Otherwise it could
            // still be waiting when the next id is sent.
            if (!bAboutSeen)
                uidriver::ProcessEvents(350);  // lets the unused watcher lapse
            EXPECT_TRUE(IsWindow(dlg.m_hWnd));
        }
    });
}

// Every way of closing ends the program at once while the animation plays.
class ViewerCloseTest : public ViewerTest, public ::testing::WithParamInterface<const char*> {};

// Closes the viewer in the way its parameter names, once the animation has really started.
TEST_P(ViewerCloseTest, WhileAnimatingLeavesNoTimer)
{
    const std::string strPath = WriteTempFile("close.flc", GridFile(kRows, kCols));
    const std::string how = GetParam();
    // Kept outside the body because the dialog is not available after RunViewer returns, and the
    // handle is needed there.
    HWND hMain = nullptr;
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        // Two ticks prove that the timer is running, so closing happens in the middle of playback
        // and not before it.
        ASSERT_TRUE(uidriver::WaitFor([] { return g_nTick >= 2; }));
        hMain = dlg.m_hWnd;
        // The strings must match the values in the instantiation below; a name without a branch
        // would close nothing, and the visibility check would fail.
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
    // Inside the loop the window is merely hidden; by now it has to be destroyed as well.
    EXPECT_FALSE(IsWindow(hMain));
}

// Each string selects its branch in the test and also becomes the test's name, so it may hold no
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Ways, ViewerCloseTest,
                         ::testing::Values("Esc", "Cancel", "OK", "Enter", "CloseBox", "SystemMenuClose"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
