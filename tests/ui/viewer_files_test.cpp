// Any file at any time: another file through Ctrl+O, the system menu or a drop, in a dialog of
// its own where the last one stood; after a failed load too. The open file reloads when it
// changes on disk, and by hand with F5.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/ui/viewer_fixture.h"

namespace {

using namespace testflic;
using namespace viewertest;

std::string Title(const CWnd& wnd)
{
    CString strTitle;
    wnd.GetWindowText(strTitle);
    return strTitle.str();
}

// Puts the bytes in place of the file as pack and editors do: written aside, renamed over it.
void ReplaceByRename(const std::string& strPath, const Bytes& bytes)
{
    const std::string strAside = WriteTempFile("aside.flc", bytes);
    std::filesystem::rename(strAside, strPath);
}

// The ways of asking for another file while one is open, each answered with the file dialog.
struct AnotherFileCase {
    const char* name;
    std::function<void(CViewerDlg&)> ask;
};

class ViewerAnotherFileTest : public ViewerTest, public ::testing::WithParamInterface<AnotherFileCase> {};

TEST_P(ViewerAnotherFileTest, OpensInTheNextDialogWhereTheFirstStood)
{
    const std::string strFirst = WriteTempFile("first.flc", GridFile(kRows, kCols));
    const std::string strSecond = WriteTempFile("second.flc", GridFile(2, kCols));
    CRect rcFirst;
    RunViewer(
        [&](CViewerDlg& dlg) {
            OpenThroughDialog(dlg, strFirst);
            ASSERT_EQ(dlg.m_nTimer, 1U);
            uidriver::ProcessEvents(20);
            rcFirst = uidriver::FrameRect(dlg.m_hWnd);
            uidriver::When(uidriver::IsFileDialogShown, [&] { EXPECT_TRUE(uidriver::AcceptFileDialog(strSecond)); });
            GetParam().ask(dlg);
            EXPECT_EQ(dlg.m_strNextFile, strSecond.c_str());
        },
        [&](CViewerDlg& dlg) {
            EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_nTimer == 1; }));
            EXPECT_EQ(Title(dlg), "second.flc - Kovalin");
            EXPECT_EQ(dlg.m_sheet.m_nRows, 2);
            const CRect rcSecond = uidriver::FrameRect(dlg.m_hWnd);
            EXPECT_EQ(CPoint(rcSecond.left, rcSecond.top), CPoint(rcFirst.left, rcFirst.top));
            EXPECT_EQ(SheetMismatch(dlg).rfind("pixel", 0), 0U) << "two rows only, the rest background";
            EXPECT_EQ(SurfacePixel(dlg, 1, 0), ColourOf(1));
        });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ViewerAnotherFileTest,
    ::testing::Values(AnotherFileCase{"ctrlO", [](CViewerDlg& d) { uidriver::PressKey(d.m_hWnd, "O", {.bControl = true}); }},
                      AnotherFileCase{"menu", [](CViewerDlg& d) { d.SendMessage(WM_SYSCOMMAND, IDM_OPENANOTHER, 0); }},
                      // As a screen reader chooses it: the item found in the accessibility tree
                      // and pressed through its action, which closes the menu as a click does. A
                      // menu left open fails and is closed, instead of waiting for ever.
                      AnotherFileCase{"accessibleMenuItem", [](CViewerDlg& d) {
                          uidriver::When([] { return !uidriver::AccessiblePopupMenu().empty(); }, [] {
                              EXPECT_TRUE(uidriver::PressAccessiblePopupItem("Open Another File..."));
                              uidriver::When([] { return uidriver::ActivePopupMenu().empty(); }, [] {
                                  EXPECT_TRUE(uidriver::ActivePopupMenu().empty()) << "the pressed item left the menu open";
                                  uidriver::CloseActivePopup();
                              }, 1000);
                          });
                          uidriver::RightClick(d.m_hWnd, CPoint(600, 300));
                      }}),
    [](const ::testing::TestParamInfo<AnotherFileCase>& param) { return std::string(param.param.name); });

TEST_F(ViewerTest, ADroppedFileOpensHereBeforeAnyFileAndInTheNextDialogAfter)
{
    const std::string strFirst = WriteTempFile("dropped.flc", GridFile(kRows, kCols));
    const std::string strSecond = WriteTempFile("dropped2.flc", GridFile(2, kCols));
    RunViewer(
        [&](CViewerDlg& dlg) {
            HDROP__ drop{{CString(strFirst.c_str())}};
            dlg.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop));
            EXPECT_EQ(dlg.m_nTimer, 1U);
            EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
            EXPECT_EQ(SheetMismatch(dlg), "");
            drop.files = {CString(strSecond.c_str())};
            dlg.SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&drop));
        },
        [&](CViewerDlg& dlg) {
            EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_nTimer == 1; }));
            EXPECT_EQ(Title(dlg), "dropped2.flc - Kovalin");
        });
}

// A start on a missing file leaves a window that opens the next file the user names.
TEST_F(ViewerTest, AfterAFailedLoadCtrlOOpensAFile)
{
    uitest::MessageBoxRecorder recorder;
    const std::string strGood = WriteTempFile("good.flc", GridFile(kRows, kCols));
    theApp.m_strFileToOpen = (strGood + ".missing").c_str();
    RunViewer(
        [&](CViewerDlg& dlg) {
            ASSERT_EQ(recorder.boxes.size(), 1U);
            EXPECT_EQ(dlg.m_nTimer, 0U);
            uidriver::When(uidriver::IsFileDialogShown, [&] { EXPECT_TRUE(uidriver::AcceptFileDialog(strGood)); });
            uidriver::PressKey(dlg.m_hWnd, "O", {.bControl = true});
        },
        [&](CViewerDlg& dlg) {
            EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_nTimer == 1; }));
            EXPECT_EQ(SheetMismatch(dlg), "");
            EXPECT_EQ(recorder.boxes.size(), 1U);
        });
}

// The open file replaced while row 5 plays at 2x zoom, twice the speed and paused: the new file
// shows within 1.5 s with all of that kept.
TEST_F(ViewerTest, AFileReplacedOnDiskReloadsKeepingWhatTheUserSet)
{
    const std::string strPath = WriteTempFile("reloaded.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_nTimer, 1U);
        ASSERT_TRUE(uidriver::ClickButton(Control(dlg, IDC_N)));
        uidriver::PressKey(dlg.m_hWnd, "+", {.bControl = true});
        uidriver::PressKey(dlg.m_hWnd, "]");
        uidriver::PressKey(dlg.m_hWnd, "P");
        const int nTick = g_nTick;
        const std::string strTitle = Title(dlg);

        ReplaceByRename(strPath, GridFile(kRows, kCols, {}, 6, kH));
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_sheet.m_nWidth == 6; }, 1500)) << "not reloaded in 1.5 s";
        EXPECT_EQ(g_nDirection, 5);
        EXPECT_TRUE(uidriver::IsChecked(Control(dlg, IDC_N)));
        EXPECT_EQ(g_nTick, nTick) << "the step moved while paused";
        EXPECT_EQ(dlg.m_view.GetZoom(), 2);
        EXPECT_EQ(dlg.m_nSpeedStep, 1);
        EXPECT_TRUE(dlg.m_bPaused);
        EXPECT_EQ(Title(dlg), strTitle);
        // The new sheet, at 2x, is what the window shows.
        uidriver::ProcessEvents(50);
        EXPECT_EQ(SurfacePixel(dlg, 2 * 6 * kCols - 1, 0), ColourOf(kCols));

        // Rewritten in place.
        WriteTempFile("reloaded.flc", GridFile(kRows, kCols, {}, 8, kH));
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_sheet.m_nWidth == 8; }, 1500)) << "not reloaded in 1.5 s";
    });
}

// The file is watched apart from the animation: an ordinary file of one frame a second, paused
// at a quarter speed, ticks every four seconds, yet its replacement shows within 1.5 s.
TEST_F(ViewerTest, ASlowPausedFileReloadsWithinASecondOfAChange)
{
    const std::string strPath = WriteTempFile("slow.flc", OrdinaryFile(3, 1000));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_TRUE(dlg.m_flic.IsOrdinary());
        uidriver::PressKey(dlg.m_hWnd, "[");
        uidriver::PressKey(dlg.m_hWnd, "[");
        uidriver::PressKey(dlg.m_hWnd, "P");
        ASSERT_EQ(dlg.m_hWnd->timers.at(1), 4000U);
        const int nTick = g_nTick;

        ReplaceByRename(strPath, OrdinaryFile(2, 1000));
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_flic.GetFrameCount() == 2; }, 1500)) << "not reloaded in 1.5 s";
        EXPECT_EQ(g_nTick, nTick) << "the step moved while paused";
        EXPECT_EQ(dlg.m_nSpeedStep, -2);
        EXPECT_TRUE(dlg.m_bPaused);
        EXPECT_EQ(dlg.m_hWnd->timers.at(1), 4000U);

        // Playing again, the looks at the file (every 250 ms) do not step the animation: its next
        // tick is four seconds after the reload.
        uidriver::PressKey(dlg.m_hWnd, "P");
        uidriver::ProcessEvents(600);
        EXPECT_EQ(g_nTick, nTick) << "the file's looks counted as the animation's ticks";
    });
}

TEST_F(ViewerTest, AReloadThatFailsKeepsThePictureAndSaysSoOncePerChange)
{
    uitest::MessageBoxRecorder recorder;
    const std::string strPath = WriteTempFile("broken.flc", GridFile(kRows, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_nTimer, 1U);
        ReplaceByRename(strPath, Bytes(60, 0x11));
        EXPECT_TRUE(uidriver::WaitFor([&] { return !recorder.boxes.empty(); }, 1500));
        uidriver::ProcessEvents(800);
        ASSERT_EQ(recorder.boxes.size(), 1U) << "a box per look at an unchanged file";
        EXPECT_NE(recorder.boxes[0].text.find("broken.flc"), std::string::npos) << recorder.boxes[0].text;
        EXPECT_EQ(Title(dlg), "broken.flc - Kovalin (reload failed)");
        EXPECT_EQ(SheetMismatch(dlg), "");
        EXPECT_EQ(dlg.m_sheet.m_nWidth, kW);
        EXPECT_EQ(dlg.m_nTimer, 1U);

        // F5 tries again by hand, and says so again.
        uidriver::PressKey(dlg.m_hWnd, "F5");
        EXPECT_EQ(recorder.boxes.size(), 2U);

        // Mended, the file reloads and the title no longer says it failed.
        ReplaceByRename(strPath, GridFile(kRows, kCols, {}, 6, kH));
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_sheet.m_nWidth == 6; }, 1500));
        EXPECT_EQ(Title(dlg), "broken.flc - Kovalin");
        EXPECT_EQ(recorder.boxes.size(), 2U);
    });
}

// The sheet larger than the screen scrolls in its region: from the keyboard and the scroll bar
// alike, scrolling right moves the sheet left on screen.
TEST_F(ViewerTest, PageKeysScrollTheSheetAndTheControlsStayInView)
{
    const std::string strPath = WriteTempFile("scrolled.flc", GridFile(8, 11, {}, 160, 160));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        uidriver::ProcessEvents(20);
        ASSERT_TRUE(uidriver::HasScrollBars(dlg.m_hWnd));
        const CPoint ptOrigin = uidriver::ScrollPosition(dlg.m_hWnd);
        EXPECT_EQ(ptOrigin, CPoint(0, 0));
        // The controls' column at the window's right edge: 78 pixels and a margin of 10.
        const CSize sizeView = uidriver::ClientViewSize(dlg.m_hWnd);
        const CRect rcControls(sizeView.cx - 88, 0, sizeView.cx, 200);
        CSize sizeGrab;
        const std::vector<DWORD> controlsBefore = uidriver::RenderedDevicePixels(dlg.m_hWnd, rcControls, &sizeGrab);

        uidriver::PressKey(dlg.m_hWnd, "PgDown", {.bShift = true});
        uidriver::ProcessEvents(20);
        const CPoint ptRight = uidriver::ScrollPosition(dlg.m_hWnd);
        EXPECT_GT(ptRight.x, 0);
        EXPECT_EQ(ptRight.y, 0);
        // Frame 1 (columns 160..319 of the sheet) now shows further left.
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 170 - ptRight.x + 10, 10), ColourOf(2)) << ptRight.x;
        EXPECT_EQ(uidriver::RenderedDevicePixels(dlg.m_hWnd, rcControls, &sizeGrab), controlsBefore)
            << "the controls moved with the sheet";

        uidriver::PressKey(dlg.m_hWnd, "PgDown");
        uidriver::ProcessEvents(20);
        EXPECT_GT(uidriver::ScrollPosition(dlg.m_hWnd).y, 0);
        uidriver::PressKey(dlg.m_hWnd, "Home");
        uidriver::ProcessEvents(20);
        EXPECT_EQ(uidriver::ScrollPosition(dlg.m_hWnd), CPoint(0, 0));
        uidriver::PressKey(dlg.m_hWnd, "End");
        uidriver::ProcessEvents(20);
        const CPoint ptEnd = uidriver::ScrollPosition(dlg.m_hWnd);
        EXPECT_GE(ptEnd.x, ptRight.x);
        EXPECT_GT(ptEnd.y, 0);
        // The number pad's Page Down still chooses south-east.
        uidriver::PressKey(dlg.m_hWnd, "PgDown", {.bKeypad = true});
        EXPECT_EQ(g_nDirection, 2);
    });
}

}  // namespace
