// What the window shows at each size and zoom, and an ordinary animation.
#include <gtest/gtest.h>

#include "tests/ui/viewer_fixture.h"

namespace {

using namespace testflic;
using namespace viewertest;

// --- Sizes, the checked button, keys, playback and zoom ------------------------------------

// The client area as large as the template's and as everything painted at the zoom, with the
// controls' column (78 pixels, 10 from the right edge) 20 pixels right of the cell.
CSize ExpectedClient(int nRows, int nCols, int nWidth, int nHeight, int nZoom)
{
    const int cx = nCols * nWidth * nZoom + 20 + nWidth * nZoom + 20 + 78 + 10;
    const int cy = nRows * nHeight * nZoom;
    return CSize(std::max(1389, cx), std::max(642, cy));
}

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
        if (!c.bScrolls) {
            EXPECT_EQ(uidriver::ClientViewSize(dlg.m_hWnd), expected);
            // All of it shows, so the client surface holds all of it, and no more.
            EXPECT_EQ(dlg.m_hWnd->surface.GetSize(), expected);
        }
        // The controls stay where the template puts them unless the cell reaches them; the cell
        // is beside the sheet.
        const int dx = std::max(0, c.nCols * c.nWidth + 20 + c.nWidth + 20 - 1301);
        EXPECT_EQ(dlg.GetDlgItem(IDOK)->m_hWnd->rcWindow, CRect(1304 + dx, 11, 1379 + dx, 37));
        const int xCell = c.nCols * c.nWidth + 20;
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_EQ(SurfacePixel(dlg, xCell, 0), kWhite);
        EXPECT_EQ(SurfacePixel(dlg, xCell + c.nWidth - 1, c.nHeight - 1), ColourOf(2));
        // The sheet's last pixel, scrolled into view where the sheet scrolls.
        for (const int nBar : {SB_HORZ, SB_VERT})
            dlg.ScrollClient(nBar, SB_BOTTOM);
        EXPECT_EQ(SurfacePixel(dlg, c.nCols * c.nWidth - 1, c.nRows * c.nHeight - 1), ColourOf(c.nRows * c.nCols));

        // The user may make the window smaller; the client area keeps its size, and the controls
        // stay in view.
        uidriver::ResizeWindow(dlg.m_hWnd, CSize(400, 300));
        uidriver::ProcessEvents(20);
        dlg.GetClientRect(&rcClient);
        EXPECT_EQ(rcClient.Size(), expected);
        const CRect rcOK = dlg.GetDlgItem(IDOK)->m_hWnd->rcWindow;
        EXPECT_GE(uidriver::FrameRect(dlg.m_hWnd).Width(), rcClient.Width() - rcOK.left)
            << "the window narrower than the controls' part of the client area";
    });
}

INSTANTIATE_TEST_SUITE_P(Grids, ViewerSizeTest,
                         ::testing::Values(SizeCase{"tiny", kRows, kCols, kW, kH, false},
                                           SizeCase{"eightByElevenOf96", 8, 11, 96, 96, false},
                                           SizeCase{"eightByElevenOf160", 8, 11, 160, 160, true}),
                         [](const ::testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

// The sheet and the cell at the zoom: sheet pixel (x, y) of the unzoomed sheet covers a block of
// zoom x zoom pixels; the cell sits at columns x width x zoom + 20.
std::string ZoomedMismatch(const CWnd& wnd, int nZoom, int nRow, int nColumn)
{
    for (int y = 0; y < kRows * kH * nZoom; ++y) {
        for (int x = 0; x < kCols * kW * nZoom; ++x) {
            const int sx = x / nZoom, sy = y / nZoom;
            const bool bKey = sx % kW == 0 && sy % kH == 0;
            const DWORD expected = bKey ? kFace : ColourOf((sy / kH) * kCols + sx / kW + 1);
            if (SurfacePixel(wnd, x, y) != expected)
                return "sheet pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    const int xCell = kCols * kW * nZoom + 20;
    for (int y = 0; y < kH * nZoom; ++y) {
        for (int x = 0; x < kW * nZoom; ++x) {
            const bool bKey = x / nZoom == 0 && y / nZoom == 0;
            const DWORD expected = bKey ? kWhite : ColourOf(nRow * kCols + nColumn + 1);
            if (SurfacePixel(wnd, xCell + x, y) != expected)
                return "cell pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    }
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
        for (const Press press : {Press{"+", 2}, Press{"=", 3}, Press{"+", 4},
                                  Press{"+", 4}, Press{"-", 3}, Press{"0", 1},
                                  Press{"-", 1}}) {
            SCOPED_TRACE(press.nZoom);
            uidriver::PressKey(dlg.m_hWnd, press.key, ctrl);
            EXPECT_EQ(dlg.m_view.GetZoom(), press.nZoom);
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

// A sheet many screens large at 4x is held once: the window keeps only what it can show, and
// wherever it is scrolled to, by page or to either end, it shows the sheet's own pixels there,
// on the toolkit's rendering and on the client surface alike.
TEST_F(ViewerTest, AScrolledSheetShowsItsOwnPixelsWhereverItIsScrolledTo)
{
    constexpr int kSide = 96, kZoom = 4;
    const std::string strPath = WriteTempFile("zoom96x4.flc", GridFile(8, 11, {}, kSide, kSide));
    RunViewer([&](CViewerDlg& dlg) {
        // The sheet's colour at sample points across the scrolled part in view, at the zoom, the
        // key's pixels showing the background.
        const auto checkView = [&](const char* pszStep, int nZoom) {
            uidriver::ProcessEvents(20);
            const CSize sizeView = uidriver::ClientViewSize(dlg.m_hWnd);
            const int cxScrolledView = sizeView.cx - (dlg.m_hWnd->sizeClient.cx - dlg.m_hWnd->cxScrolled);
            ASSERT_GT(cxScrolledView, 0) << pszStep;
            const CPoint ptScroll = uidriver::ScrollPosition(dlg.m_hWnd);
            for (int i = 0; i <= 8; ++i) {
                for (int j = 0; j <= 6; ++j) {
                    const int vx = (cxScrolledView - 1) * i / 8;
                    const int vy = (sizeView.cy - 1) * j / 6;
                    const int x = ptScroll.x + vx, y = ptScroll.y + vy;
                    const int sx = x / nZoom, sy = y / nZoom;
                    const DWORD expected = sx >= 11 * kSide || sy >= 8 * kSide ? kFace
                                           : sx % kSide == 0 && sy % kSide == 0 ? kFace
                                                                                : ColourOf((sy / kSide) * 11 + sx / kSide + 1);
                    ASSERT_EQ(uidriver::RenderedPixel(dlg.m_hWnd, vx, vy), expected) << pszStep << ": client " << x << "," << y;
                    ASSERT_EQ(SurfacePixel(dlg, x, y), expected) << pszStep << ": client " << x << "," << y;
                }
            }
        };
        OpenThroughDialog(dlg, strPath);
        dlg.SetZoom(kZoom);
        uidriver::ProcessEvents(20);
        const CRect rcArea = uidriver::WorkArea();
        EXPECT_LE(dlg.m_hWnd->surface.GetPixelCount(), LONGLONG{rcArea.Width()} * rcArea.Height())
            << "the client surface holds more than the screen can show";
        struct Step {
            const char* name;
            int nBar;
            UINT nCode;
        };
        const Step steps[] = {{"start", -1, 0},          {"page right", SB_HORZ, SB_PAGEDOWN},
                              {"page down", SB_VERT, SB_PAGEDOWN}, {"right end", SB_HORZ, SB_BOTTOM},
                              {"bottom", SB_VERT, SB_BOTTOM},     {"page up", SB_VERT, SB_PAGEUP},
                              {"left end", SB_HORZ, SB_TOP}};
        for (const Step& step : steps) {
            if (step.nBar >= 0)
                dlg.ScrollClient(step.nBar, step.nCode);
            checkView(step.name, kZoom);
        }
        EXPECT_GT(uidriver::ScrollPosition(dlg.m_hWnd).y, 0);
        EXPECT_EQ(uidriver::ScrollPosition(dlg.m_hWnd).x, 0);
        // Zoomed out while scrolled down, the window shows the sheet where it now is.
        dlg.SetZoom(1);
        checkView("zoomed out", 1);
    });
}

// The frame at the top left, zoomed, opaque: entry 255 shows its colour, not the white beneath.
bool OrdinaryFrameShows(const CWnd& wnd, int nFrame, int nZoom)
{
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
        ASSERT_TRUE(dlg.m_flic.IsOrdinary());
        ASSERT_EQ(dlg.m_nTimer, 1U);
        // The first frame is painted at open, not one frame's delay later.
        EXPECT_TRUE(OrdinaryFrameShows(dlg, g_nTick % 3, 1)) << "tick " << g_nTick;
        // The file's own speed, 90 ms a frame.
        EXPECT_EQ(dlg.m_hWnd->timers.at(1), 90U);
        CString strTitle;
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "ordinary.flc - Kovalin");
        // One direction: the compass is disabled, its keys do nothing.
        for (int nID = IDC_N; nID <= IDC_NW; ++nID)
            EXPECT_FALSE(uidriver::IsEffectivelyEnabled(Control(dlg, nID))) << nID;
        uidriver::PressKey(dlg.m_hWnd, "8", {.bKeypad = true});
        EXPECT_EQ(g_nDirection, 0);
        EXPECT_TRUE(dlg.m_btnOpen.m_hWnd != nullptr && !dlg.m_btnOpen.IsWindowEnabled());

        KillTimer(dlg.m_hWnd, 1);
        g_nTick = 0;
        for (int nFrame : {1, 2, 0, 1}) {
            dlg.SendMessage(WM_TIMER, 1);
            EXPECT_TRUE(OrdinaryFrameShows(dlg, nFrame, 1)) << "tick " << g_nTick;
        }
        uidriver::PressKey(dlg.m_hWnd, "+", {.bControl = true});
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 2, 2));
        uidriver::PressKey(dlg.m_hWnd, "P");
        uidriver::PressKey(dlg.m_hWnd, ",");
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 1, 2));
    });
}

// An ordinary file cut inside its last frame plays the frames it holds, and its title says so.
TEST_F(ViewerTest, ATruncatedOrdinaryFilePlaysWhatItHoldsAndSaysSo)
{
    Bytes bytes = OrdinaryFile();
    bytes.resize(bytes.size() - 4);
    const std::string strPath = WriteTempFile("cut.flc", bytes);
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strPath);
        ASSERT_EQ(dlg.m_nTimer, 1U);
        CString strTitle;
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "cut.flc - Kovalin (truncated)");
        uidriver::PressKey(dlg.m_hWnd, "P");
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "cut.flc - Kovalin (truncated, paused)");
        KillTimer(dlg.m_hWnd, 1);
        g_nTick = 0;
        dlg.SendMessage(WM_TIMER, 1);
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 0, 1)) << "paused on frame 0";
        uidriver::PressKey(dlg.m_hWnd, ".");
        EXPECT_TRUE(OrdinaryFrameShows(dlg, 1, 1)) << "the whole frame 1 after a step";
    });

    // A whole file says nothing of it.
    const std::string strWhole = WriteTempFile("whole.flc", OrdinaryFile());
    RunViewer([&](CViewerDlg& dlg) {
        OpenThroughDialog(dlg, strWhole);
        CString strTitle;
        dlg.GetWindowText(strTitle);
        EXPECT_EQ(strTitle, "whole.flc - Kovalin");
    });
}

}  // namespace
