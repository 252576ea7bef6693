// Playing: the checked compass button, the number pad, pause, steps and speed.
#include <gtest/gtest.h>

#include "tests/ui/viewer_fixture.h"

namespace {

using namespace testflic;
using namespace viewertest;

// Only the button of the row that plays is checked, and a checked button looks pressed.
void ExpectCheckedRow(const CWnd& wnd, int nRow)
{
    // Looks at all eight buttons, so a check left on the previous row fails as well as one missing
    // from the new row.
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(uidriver::IsChecked(DirectionButton(wnd, r)), r == nRow) << "row " << r;
}

// Compares the N button's pixels before it is chosen, while it is checked, and after another row
// has taken over. Row 0 is the starting row, so its button is the checked one before any file is
// open.
TEST_F(ViewerTest, TheButtonOfThePlayingRowIsCheckedAndLooksPressed)
{
    RunViewer([](CViewerDlg& dlg) {
        ExpectCheckedRow(dlg, 0);
        const HWND hN = Control(dlg, IDC_N);
        // The size of the N button in the dialog: 1343 - 1322 is 21 wide and 111 - 88 is 23 high.
        const CRect rcN(0, 0, 21, 23);
        CSize size;
        // Lets pending paints finish, so that the picture taken for comparison is the button at
        // rest.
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
        // Equal pixels show that the pressed look goes away completely, with nothing left over
        // from the clicks.
        EXPECT_EQ(uidriver::RenderedDevicePixels(hN, rcN, &size), before);
    });
}

// A key by the name the driver knows it under, and the row it must choose. Each row appears twice
// in the table, once by its digit and once by its navigation key.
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

// The pad is laid out like the compass: 8 is above the middle and chooses N, row 5, while 1 is at
// the lower left and chooses SW, row 0.
TEST_P(ViewerNumPadTest, ChoosesTheDirectionOfItsPlaceOnThePad)
{
    const NumPadCase& c = GetParam();
    RunViewer([&](CViewerDlg& dlg) {
        // Start from a row no key of the case leads to.
        g_nDirection = c.nRow == 3 ? 2 : 3;
        // The keypad flag is what separates these keys from the same digits and arrows elsewhere
        // on the keyboard, which choose no direction.
        uidriver::PressKey(dlg.m_hWnd, c.key, {.bKeypad = true});
        EXPECT_EQ(g_nDirection, c.nRow);
        ExpectCheckedRow(dlg, c.nRow);
    });
}

// The case name becomes the suffix of the test name, so a new row needs a unique one of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Keys, ViewerNumPadTest, ::testing::ValuesIn(kNumPadCases),
                         [](const ::testing::TestParamInfo<NumPadCase>& param) { return std::string(param.param.name); });

TEST_F(ViewerTest, KeysOutsideThePadKeepTheirDialogMeaning)
{
    RunViewer([](CViewerDlg& dlg) {
        // The focus is on OK; the arrow keys of their own block move it, and choose no row.
        ASSERT_TRUE(uidriver::HasFocus(Control(dlg, IDOK)));
        // Sent without the keypad flag. The row must stay at its starting value of 0 and the focus
        // must leave OK, so the dialog handled the key itself.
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
        // The columns below are exact, so a tick of the real timer must not slip in between.
        // WM_TIMER sent by hand is still handled after the timer is gone.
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
        for (int i = 0; i < 4; ++i) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, 1)) << "tick " << i << " while paused";
        }
        // Ticks during a pause are not counted at all. Had they been, the count would be 5 and
        // resuming would jump to another column.
        EXPECT_EQ(g_nTick, 1);
        // Forward, then back past column 0 to the last column.
        struct Step {
            const char* key;
            int nColumn;
        };
        // From column 1 the keys lead to 2, 0, 2, 1, 0, 2. The second step wraps past the last
        // column, and the third and sixth wrap back from column 0.
        for (const Step step : {Step{".", 2}, Step{".", 0}, Step{",", 2},
                                Step{",", 1}, Step{",", 0}, Step{",", 2}}) {
            uidriver::PressKey(dlg.m_hWnd, step.key);
            EXPECT_TRUE(CellShows(dlg, 0, step.nColumn)) << "stepped to " << step.nColumn;
            // A tick after every step shows that stepping does not end the pause.
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, step.nColumn)) << "a tick moved it";
        }
        // Resuming goes on from the column shown.
        uidriver::PressKey(dlg.m_hWnd, "P");
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "pause.flc - Kovalin");
        // The last step left column 2 on the surface, so the first tick after resuming shows
        // column 0.
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 0, 0));
        // Steps do nothing while it plays.
        uidriver::PressKey(dlg.m_hWnd, ".");
        // The step key would have moved the cell on to column 1 if it were accepted here.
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
        // The period is 40 ms divided by the speed: 20 at double, 10 at four times, 160 at a
        // quarter. The third and last presses repeat the row before them because the speed is at
        // its limit. The title leaves the factor out at normal speed; the escaped bytes are the
        // UTF-8 multiplication sign.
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
            // Stops the test before at(1), which throws when the dialog has no timer of that id.
            ASSERT_EQ(dlg.m_hWnd->timers.count(1), 1U);
            EXPECT_EQ(dlg.m_hWnd->timers.at(1), press.nPeriod);
            CString strTitle;
            dlg.GetWindowText(strTitle);
            EXPECT_EQ(strTitle, press.title);
        }
        // The animation's timer restarted in place, beside the one that watches the file.
        EXPECT_EQ(uidriver::LiveTimerCount(), 2);
        uidriver::PressKey(dlg.m_hWnd, "P");
        CString strTitle;
        dlg.GetWindowText(strTitle);
        // Speed and pause share one pair of brackets, the speed first.
        EXPECT_EQ(strTitle, "speed.flc - Kovalin (1/4\xC3\x97, paused)");
    });
}

// The system menu's commands as the menu shows them: a command that cannot act is greyed out,
// and Pause is checked while paused. Each step is a key; its row lists the items that can act.
// The accessibility tree shows the same items, named without their keys, in the same states.
TEST_F(ViewerTest, MenuItemsGreyOutWhenTheyCannotActAndPauseShowsChecked)
{
    const std::string strPath = WriteTempFile("menustate.flc", GridFile(kRows, kCols));
    // In menu order, with the ampersand before the access letter and the key after a tab. The
    // index in this list is also the index in kNames and in the enabled string, so an item added
    // here needs an entry in both.
    const std::vector<std::string> kItems = {"Open Another File...\tCtrl+O", "&Reload\tF5", "&Pause / Resume\tP",    "Step &Forward\t.",     "Step &Back\t,",
                                             "F&aster\t]",            "&Slower\t[",           "Zoom &In\tCtrl++",
                                             "Zoom &Out\tCtrl+-",     "Actual Si&ze\tCtrl+0"};
    const std::vector<std::string> kNames = {"Open Another File...", "Reload", "Pause / Resume", "Step Forward", "Step Back",
                                             "Faster", "Slower", "Zoom In", "Zoom Out", "Actual Size"};
    struct Step {
        const char* name;
        std::function<void(CViewerDlg&)> act;
        std::string enabled;  // one letter per item of kItems: 1 can act, 0 greyed
        bool bPausedChecked;
    };
    // The rows build on one another, since the viewer keeps its state between them. Speed stays at
    // four times once reached, which is why Faster is still grey in the last row: the 1x in its
    // name is the zoom.
    const std::vector<Step> steps = {
        {"before a file", [](CViewerDlg&) {}, "1000000000", false},
        {"playing", [&](CViewerDlg&) { theApp.m_strFileToOpen.Empty(); }, "1110011100", false},
        {"paused", [](CViewerDlg& d) { uidriver::PressKey(d.m_hWnd, "P"); }, "1111111100", true},
        {"4x speed", [](CViewerDlg& d) { uidriver::PressKey(d.m_hWnd, "]"); uidriver::PressKey(d.m_hWnd, "]"); },
         "1111101100", true},
        {"zoom 4", [](CViewerDlg& d) {
             // Three presses reach the zoom at which Zoom In turns grey, while Zoom Out and Actual
             // Size become available.
             for (int i = 0; i < 3; ++i)
                 uidriver::PressKey(d.m_hWnd, "+", {.bControl = true});
         }, "1111101011", true},
        {"resumed at 1x", [](CViewerDlg& d) {
             uidriver::PressKey(d.m_hWnd, "P");
             uidriver::PressKey(d.m_hWnd, "0", {.bControl = true});
         }, "1110001100", false},
    };
    RunViewer([&](CViewerDlg& dlg) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            // The file is opened before this row's act runs, and the row is found by its name, so
            // renaming it would leave the later rows without a file.
            if (std::string(step.name) == "playing") {
                OpenThroughDialog(dlg, strPath);
                ASSERT_EQ(dlg.m_nTimer, 1U);
            }
            step.act(dlg);
            std::vector<uidriver::PopupItem> shown;
            std::vector<uidriver::PopupItem> accessible;
            // The watcher must be in place first, because the right click returns after the popup
            // has closed. Both lists are copied while it is open, and closing it lets the test go
            // on.
            uidriver::When([] { return !uidriver::ActivePopupMenu().empty(); }, [&] {
                shown = uidriver::ActivePopupMenu();
                accessible = uidriver::AccessiblePopupMenu();
                uidriver::CloseActivePopup();
            });
            uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300));
            // Five entries come before kItems: Minimize, Close, a separator, About and another
            // separator. That puts About at index 3 and item i at 5 + i; the sizes are asserted
            // because the indexing below relies on them.
            ASSERT_EQ(shown.size(), 5 + kItems.size());
            ASSERT_EQ(accessible.size(), shown.size());
            EXPECT_TRUE(shown[3].bEnabled) << "About can always be chosen";
            EXPECT_EQ(accessible[3].strText, "About Kovalin...");
            EXPECT_TRUE(accessible[3].bEnabled);
            for (std::size_t i = 0; i < kItems.size(); ++i) {
                const uidriver::PopupItem& item = shown[5 + i];
                EXPECT_EQ(item.strText, kItems[i]);
                EXPECT_EQ(item.bEnabled, step.enabled[i] == '1') << kItems[i];
                EXPECT_EQ(item.bChecked, i == 2 && step.bPausedChecked) << kItems[i];
                const uidriver::PopupItem& named = accessible[5 + i];
                EXPECT_EQ(named.strText, kNames[i]);
                EXPECT_EQ(named.bEnabled, item.bEnabled) << kNames[i];
                EXPECT_EQ(named.bChecked, item.bChecked) << kNames[i];
            }
        }
        // A greyed item cannot be chosen.
        uidriver::When([] { return !uidriver::ActivePopupMenu().empty(); }, [] {
            // The file is playing again, so Step Forward is grey. The refused choice leaves the
            // popup open, and it has to be closed here for the right click to return.
            EXPECT_FALSE(uidriver::ChooseActivePopupItem("Step &Forward\t."));
            uidriver::CloseActivePopup();
        });
        uidriver::RightClick(dlg.m_hWnd, CPoint(600, 300));
    });
}

}  // namespace
