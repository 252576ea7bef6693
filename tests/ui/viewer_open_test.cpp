// Open through the real file dialog and from the command line: the painted sheet, the animation
// cell on the client surface, repainting, and failures.
#include <gtest/gtest.h>

#include "tests/ui/viewer_fixture.h"

namespace {

using namespace testflic;
using namespace viewertest;

// Opens FLIC files in the viewer and compares what it shows with what the files were built to
// hold. A typical test writes a generated file, hands RunViewer a body that works on the dialog,
// opens the file through the file dialog or theApp.m_strFileToOpen, and then reads timers, surface
// pixels and message boxes. The tick count g_nTick and the row g_nDirection are globals shared
// with the viewer, so a test can set them before it sends WM_TIMER by hand. A watcher given to
// uidriver::When is registered before the call that opens a modal box, because that call returns
// after the box has closed.
TEST_F(ViewerTest, CancellingOpenChangesNothingAndOpenWorksAgain)
{
    const std::string strCwd = std::filesystem::current_path().string();
    RunViewer([&](CViewerDlg& dlg) {
        // The second pass shows that a cancelled dialog leaves Open usable and that no state from
        // the first try leaks into the next.
        for (int nTry = 0; nTry < 2; ++nTry) {
            SCOPED_TRACE(nTry);
            uidriver::FileDialogState state;
            bool bMainDisabled = false;
            OpenThroughDialog(dlg, "", &state, &bMainDisabled);
            ASSERT_TRUE(state.bShown);
            EXPECT_FALSE(state.bNative);
            EXPECT_TRUE(state.bOpenMode);
            EXPECT_FALSE(state.bFileTypeListVisible);
            EXPECT_TRUE(state.bAcceptsMissingFiles);
            EXPECT_EQ(state.strDefaultSuffix, "flc");
            EXPECT_EQ(state.strDirectory, strCwd);
            EXPECT_TRUE(bMainDisabled);

            EXPECT_TRUE(dlg.m_btnOpen.IsWindowEnabled());
            EXPECT_TRUE(IsWindowEnabled(dlg.m_hWnd));
            // No timer id and no bitmap handle: cancelling stops before anything is loaded.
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
        // A load disables Open, unlike a cancelled dialog, which leaves it enabled.
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_FALSE(uidriver::IsEffectivelyEnabled(dlg.m_btnOpen.m_hWnd));
        EXPECT_EQ(dlg.m_nTimer, 1U);
        // The animation's timer and the one that watches the file.
        EXPECT_EQ(uidriver::LiveTimerCount(), 2);
        EXPECT_EQ(SheetMismatch(dlg), "");
        // The widget shows what the surface holds.
        uidriver::ProcessEvents(20);
        // The picture's own pixel (1, 0) has the first colour, while (0, 0) lets the dialog's face
        // colour show, so the two together tell a painted sheet from a filled rectangle.
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 1, 0), ColourOf(1));
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 0, 0), kFace);

        // Ticks sent by hand, from a known count: columns 1, 2, 0, 1 of row 0.
        g_nTick = 0;
        // The tick raises the count before the column is taken from it: counts 1, 2, 3, 4 modulo
        // the three columns give 1, 2, 0, 1.
        for (int nColumn : {1, 2, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(CellShows(dlg, 0, nColumn)) << "tick " << g_nTick;
        }

        // A direction only changes the row; the column sequence goes on.
        struct Direction {
            int nID;
            int nRow;
        };
        // Rows run counter-clockwise from south-west: SW 0, S 1, SE 2, E 3, NE 4, N 5, NW 6, W 7.
        // The order here is that of the compass instead, so that a mix-up of rows shows.
        const Direction directions[] = {{IDC_N, 5}, {IDC_NE, 4}, {IDC_E, 3}, {IDC_SE, 2},
                                        {IDC_S, 1}, {IDC_SW, 0}, {IDC_W, 7}, {IDC_NW, 6}};
        for (const Direction& d : directions) {
            SCOPED_TRACE(d.nID);
            // The click itself must not advance the animation, so the count is compared on both
            // sides of it.
            const int nTickBefore = g_nTick;
            ASSERT_TRUE(uidriver::ClickButton(Control(dlg, d.nID)));
            EXPECT_EQ(g_nDirection, d.nRow);
            EXPECT_EQ(g_nTick, nTickBefore);
            dlg.SendMessage(WM_TIMER, 1);
            // The count is read after the tick, since the tick raised it before painting; read
            // earlier, it would name the previous column.
            EXPECT_TRUE(CellShows(dlg, d.nRow, g_nTick % kCols));
        }

        // Another timer id is counted and paints nothing.
        g_nTick = 4;
        // The last direction above was NW, hence row 6. The tick takes the count from 4 to 5, and
        // 5 mod 3 is column 2.
        dlg.SendMessage(WM_TIMER, 1);
        ASSERT_TRUE(CellShows(dlg, 6, 2));
        // The count goes to 6, whose column would be 0; the cell still showing column 2 proves
        // that nothing was painted.
        dlg.SendMessage(WM_TIMER, 2);
        EXPECT_EQ(g_nTick, 6);
        EXPECT_TRUE(CellShows(dlg, 6, 2));

        // A tick that finds another painting is counted only.
        g_bInTimer = 1;
        // Count 7 would give column 1, so column 2 staying on the surface shows that the tick
        // skipped the painting.
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(g_nTick, 7);
        EXPECT_TRUE(CellShows(dlg, 6, 2));
        // Without this reset the ticks below would be counted but paint nothing.
        g_bInTimer = 0;

        // The counter wraps and the column stays inside the sheet: 2^31 mod 3 is 2.
        g_nTick = INT_MAX;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(g_nTick, INT_MIN);
        EXPECT_TRUE(CellShows(dlg, 6, 2));
        // The next count is 2^31 + 1 when read as unsigned, and that mod 3 is 0. A signed
        // remainder would go wrong here: INT_MIN % 3 is -2, a column outside the sheet.
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 6, 0));
        // A tick that paints must release the flag again, or the ones after it would find it set
        // and skip.
        EXPECT_EQ(g_bInTimer, 0);

        // The real timer runs, also while the About box's loop runs.
        g_nTick = 0;
        EXPECT_TRUE(uidriver::WaitFor([] { return g_nTick >= 3; }, 3000));
        int nTickInAbout = 0;
        // Registered before the command is sent, because WM_SYSCOMMAND does not return until the
        // About box closes. The callback runs inside that box's loop, measures the ticks there,
        // and ends the loop with Escape.
        uidriver::When([] { return uidriver::FindShownWindow("About Kovalin") != nullptr; }, [&] {
            const int nStart = g_nTick;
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
        // Cuts the four characters of ".flc", so "typed" is entered while the file on disk is
        // "typed.flc"; the load succeeds if the default suffix is added.
        OpenThroughDialog(dlg, strPath.substr(0, strPath.size() - 4));
        EXPECT_EQ(dlg.m_nTimer, 1U);
        EXPECT_EQ(SheetMismatch(dlg), "");
    });
}

TEST_F(ViewerTest, ColumnsOfAnElevenColumnFileComeInTheirOrder)
{
    const std::string strPath = WriteTempFile("eleven.flc", GridFile(1, 11));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_sheet.m_nCols, 11);
        // The animation cell starts 20 pixels to the right of the sheet, whose width is eleven
        // columns of kW pixels.
        const int xCell = 11 * kW + 20;
        g_nTick = 0;
        // Twelve ticks go once round and one further: count 11 mod 11 is column 0 and count 12 is
        // column 1.
        for (int nExpected : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            // Column n of row 0 has colour n + 1, so column 10 is expected as ColourOf(11). The
            // probe is at x + 1 because the first pixel of a picture shows the background.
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
        // A live timer could paint the cell again while events are processed below, and the check
        // for an empty cell would then depend on timing.
        KillTimer(dlg.m_hWnd, 1);  // ticks by hand from here
        dlg.SendMessage(WM_TIMER, 1);
        ASSERT_FALSE(CellIsBackground(dlg));

        dlg.Invalidate();
        // An empty invalid rectangle means that the pending paint has been handled; checking
        // sooner could read the old surface.
        ASSERT_TRUE(uidriver::WaitFor([&] { return dlg.m_hWnd->rcInvalid.IsRectEmpty(); }));
        uidriver::ProcessEvents(20);
        EXPECT_EQ(SheetMismatch(dlg), "");
        // Painting draws the sheet but not the cell, which stays blank until a tick draws it.
        EXPECT_TRUE(CellIsBackground(dlg));
        EXPECT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, 1, 0), ColourOf(1));
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(CellShows(dlg, 0, 1));

        // Minimised, the client area shows the icon centred; restored, the sheet is back.
        dlg.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        ASSERT_TRUE(uidriver::WaitFor([&] { return dlg.IsIconic() != FALSE; }));
        dlg.Invalidate();
        dlg.UpdateWindow();
        // Half of what the icon leaves free, rounded up: (1389 - 32 + 1) / 2 is 679 across and
        // (642 - 32 + 1) / 2 is 305 down.
        const int x = (1389 - 32 + 1) / 2;
        const int y = (642 - 32 + 1) / 2;
        const std::vector<DWORD> icon = AfxGetIconARGB(dlg.m_hIcon);
        // Index 16 * 32 + 16 is row 16, column 16 of the 32-pixel-wide icon. The mask drops the
        // alpha byte, which a surface colour does not carry.
        EXPECT_EQ(SurfacePixel(dlg, x + 16, y + 16), icon[16 * 32 + 16] & 0x00FFFFFF);
        EXPECT_EQ(SurfacePixel(dlg, x, y), kFace);  // outside the icon's mask
        // This place holds ColourOf(1) while the sheet is shown, so the face colour proves the
        // sheet was not painted under the icon.
        EXPECT_EQ(SurfacePixel(dlg, 1, 0), kFace);

        dlg.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        // Both conditions are needed: the window can be restored while its repaint is still
        // pending.
        ASSERT_TRUE(uidriver::WaitFor([&] { return !dlg.IsIconic() && dlg.m_hWnd->rcInvalid.IsRectEmpty(); }));
        uidriver::ProcessEvents(20);
        EXPECT_EQ(SheetMismatch(dlg), "");
        // The icon's middle must be erased by the restore, not left beside the sheet.
        EXPECT_EQ(SurfacePixel(dlg, x + 16, y + 16), kFace);
    });
}

TEST_F(ViewerTest, AFileWithFewerRowsShowsWhiteForMissingRows)
{
    const std::string strPath = WriteTempFile("tworows.flc", GridFile(2, kCols));
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        uidriver::ClickButton(Control(dlg, IDC_N));  // row 5
        dlg.SendMessage(WM_TIMER, 1);
        // Row 5 does not exist in a file of two rows. The column passed is a plain 0 because a
        // missing row looks the same at any column.
        EXPECT_TRUE(CellShows(dlg, 5, 0, 2));  // white only
        uidriver::ClickButton(Control(dlg, IDC_S));  // row 1
        dlg.SendMessage(WM_TIMER, 1);
        // The real timer is still running here, so the expected column comes from the current
        // count instead of a fixed number.
        EXPECT_TRUE(CellShows(dlg, 1, g_nTick % kCols, 2));
    });
}

// One way for a load to go wrong and what the user should see. The message is a function because
// its text can contain the path of the temporary file, which is known only when the test runs.
struct FailureCase {
    const char* name;
    Bytes bytes;  // empty: the file does not exist
    std::function<std::string(const std::string& path)> message;
    UINT nStyle;
    bool bLoads;  // the load carries on and the file plays
};

class ViewerFailureTest : public ViewerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ViewerFailureTest, IsReportedAndLeavesTheDialogRunningWithOpenDisabled)
{
    const FailureCase& c = GetParam();
    std::string strPath;
    // The missing file is named in the folder of a file that was just written, so the folder
    // exists and the file name alone is what cannot be found.
    if (c.bytes.empty())
        strPath = std::filesystem::path(WriteTempFile("exists.flc", {0})).parent_path() / "no-such-file.flc";
    else
        strPath = WriteTempFile(std::string(c.name) + ".flc", c.bytes);
    // Created before the viewer runs, so that it catches the box the load brings up and the body
    // can read it afterwards.
    uitest::MessageBoxRecorder recorder;
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(recorder.boxes.size(), 1U);
        EXPECT_EQ(recorder.boxes[0].text, c.message(strPath));
        // The caption differs by case: capitalised for the box after which loading carries on,
        // lower case for the failures that end it.
        EXPECT_EQ(recorder.boxes[0].caption, c.bLoads ? "Kovalin" : "kovalin");
        EXPECT_EQ(recorder.boxes[0].type, c.nStyle);

        EXPECT_TRUE(IsWindow(dlg.m_hWnd));
        EXPECT_TRUE(uidriver::IsShownOnScreen(dlg.m_hWnd));
        // Open stays disabled whether or not the load succeeded; only a cancelled dialog leaves it
        // enabled.
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        if (c.bLoads) {
            EXPECT_EQ(dlg.m_nTimer, 1U);
            EXPECT_EQ(SheetMismatch(dlg), "");
        } else {
            EXPECT_EQ(dlg.m_nTimer, 0U);
            EXPECT_EQ(uidriver::LiveTimerCount(), 0);
            EXPECT_TRUE(SheetAreaIsBackground(dlg));
            // Gives a timer at the normal 40 ms period time to tick, so that a count still at 0
            // means none was started.
            uidriver::ProcessEvents(100);
            EXPECT_EQ(g_nTick, 0);
        }
        // The directions and the About box still work.
        uidriver::ClickButton(Control(dlg, IDC_W));
        EXPECT_EQ(g_nDirection, 7);
    });
}

// The cases cover a path that does not exist, a file that ends after its header, and a full grid
// with an extra chunk of type 99, which is reported without the stop icon and still plays. The
// name serves as test suffix and file name, so it must be unique and made of characters valid in
// both.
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

TEST_F(ViewerTest, FailureShowsTheRealMessageBox)
{
    const std::string strPath = std::filesystem::path(WriteTempFile("exists.flc", {0})).parent_path() / "absent.flc";
    RunViewer([&](CViewerDlg& dlg) {
        uidriver::MessageBoxState state;
        // Uses the real box, not the recorder. The watcher copies the box's state while it is up
        // and then answers it, since OpenThroughDialog cannot return before that; the checks below
        // work on the copy.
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
    // Set before the viewer runs, since the dialog looks for the name itself; the body does
    // nothing but wait for the timer id.
    theApp.m_strFileToOpen = strPath.c_str();
    RunViewer([&](CViewerDlg& dlg) {
        EXPECT_TRUE(uidriver::WaitFor([&] { return dlg.m_nTimer == 1; }));
        EXPECT_FALSE(uidriver::IsFileDialogShown());
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_EQ(SheetMismatch(dlg), "");
    });

    uitest::MessageBoxRecorder recorder;
    // The second run needs a new name and a recorder, because a real box would wait for an answer.
    theApp.m_strFileToOpen = (strPath + ".missing").c_str();
    RunViewer([&](CViewerDlg& dlg) {
        EXPECT_TRUE(uidriver::WaitFor([&] { return !recorder.boxes.empty(); }));
        ASSERT_EQ(recorder.boxes.size(), 1U);
        EXPECT_EQ(recorder.boxes[0].text, strPath + ".missing was not found.");
        EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
        EXPECT_EQ(dlg.m_nTimer, 0U);
    });
}

// The file named on the command line is loaded while the window system starts; what the
// dialog then shows and says is what loading it there would have: the sheet, the box for the
// unknown chunk once, the message of a file that is not there.
TEST_F(ViewerTest, AFileLoadedWhileTheWindowSystemStartedOpensAsIfLoadedInTheDialog)
{
    // The extra chunk has an unknown type, so this one file yields both a sheet that plays and a
    // message box.
    const std::string strPath = WriteTempFile("preloaded.flc", GridFile(kRows, kCols, {Chunk(0x3E7, Bytes(6, 0))}));
    // The same expectations hold for both ways of loading, which is what makes them
    // interchangeable.
    for (const bool bPreload : {false, true}) {
        SCOPED_TRACE(bPreload ? "preloaded" : "loaded in the dialog");
        for (const std::string& strName : {strPath, strPath + ".missing"}) {
            uitest::MessageBoxRecorder recorder;
            theApp.m_strFileToOpen = strName.c_str();
            if (bPreload)
                theApp.m_pPreload = std::make_unique<CSheetPreload>(strName.c_str());
            const bool bExists = strName == strPath;
            RunViewer([&](CViewerDlg& dlg) {
                // The dialog has to take the preload out of theApp; one left behind would mean the
                // file was loaded a second time in the dialog or not used at all.
                EXPECT_EQ(theApp.m_pPreload, nullptr) << "the preload was not taken";
                // Exactly one box, so a problem met during the preload is neither lost nor
                // reported twice.
                ASSERT_EQ(recorder.boxes.size(), 1U);
                EXPECT_EQ(recorder.boxes[0].text, bExists ? "Unknown chunk type" : strName + " was not found.");
                EXPECT_EQ(dlg.m_nTimer, bExists ? 1U : 0U);
                if (bExists) {
                    EXPECT_EQ(SheetMismatch(dlg), "");
                }
                EXPECT_FALSE(dlg.m_btnOpen.IsWindowEnabled());
            });
        }
    }
}

}  // namespace
