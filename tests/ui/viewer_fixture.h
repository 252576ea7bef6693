// What the viewer's tests share: a grid file fixture, readers of the client surface and the
// fixture class that runs the program's start-up around a script.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/viewer_app.h"
#include "app/viewer_dlg.h"
#include "platform/ui/qt/test_driver.h"
#include "platform/ui/window_state.h"
#include "res/kovalin_resources.h"
#include "tests/support/flic_writer.h"
#include "tests/ui/ui_harness.h"


namespace viewertest {

using namespace testflic;

// The fixture: 8 rows x 3 columns of 4 x 2 frames. Frame k is palette index k + 1 everywhere
// but its top left pixel, which is index 255, the transparent colour.
constexpr int kW = 4;
constexpr int kH = 2;
constexpr int kRows = 8;
constexpr int kCols = 3;
constexpr int kCellX = kCols * kW + 20;
constexpr DWORD kKey = 0xFF00FF;
constexpr DWORD kWhite = 0xFFFFFF;
inline const DWORD kFace = PixelFromColorref(GetSysColor(COLOR_3DFACE));

inline DWORD ColourOf(int index)
{
    return static_cast<DWORD>(((index * 10) & 0xFF) << 16 | ((255 - index * 9) & 0xFF) << 8 | ((index * 37) & 0xFF));
}

inline Bytes GridFile(int nRows, int nCols, const std::vector<Bytes>& extraChunksOfFirstFrame = {}, int nWidth = kW,
               int nHeight = kH)
{
    std::vector<unsigned long> palette(256, 0);
    for (int i = 1; i < 255; ++i)
        palette[static_cast<std::size_t>(i)] = ColourOf(i);
    palette[255] = kKey;
    return LiteralGridFile(nRows, nCols, nWidth, nHeight, palette, extraChunksOfFirstFrame);
}

// An ordinary animation (grid words 0/0) of nFrames 4 x 2 frames, nDelayMs apart: frame k is
// index 1 everywhere but its top left pixel, index 255; each frame has a palette of its own,
// entry 1 ColourOf(10 + k).
inline Bytes OrdinaryFile(int nFrames = 3, unsigned long nDelayMs = 90)
{
    std::vector<Bytes> frames;
    for (int k = 0; k < nFrames; ++k) {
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
    header.rows = 0;
    header.lastColumn = 0;
    header.frames = static_cast<unsigned>(nFrames);
    header.speed = nDelayMs;  // FLC: milliseconds
    return File(header, frames);
}

// The client surface's pixel at a client point; 0 when the point is not in view.
inline DWORD SurfacePixel(const CWnd& wnd, int x, int y)
{
    CPoint pt;
    if (!afx_internal::ClientToSurface(*wnd.m_hWnd, CPoint(x, y), pt))
        return 0;
    return wnd.m_hWnd->surface.GetPixel(pt.x, pt.y) & 0x00FFFFFF;
}

// Empty when the whole sheet is on the client surface, else the first pixel that is not.
inline std::string SheetMismatch(const CWnd& wnd)
{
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

inline bool SheetAreaIsBackground(const CWnd& wnd)
{
    for (int y = 0; y < kRows * kH; ++y)
        for (int x = 0; x < kCols * kW; ++x)
            if (SurfacePixel(wnd, x, y) != kFace)
                return false;
    return true;
}

// The animation cell shows the sheet cell at (row, column), its transparent pixel white; a row
// or column outside the sheet shows white only.
inline bool CellShows(const CWnd& wnd, int row, int col, int nRows = kRows)
{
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

inline bool CellIsBackground(const CWnd& wnd)
{
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (SurfacePixel(wnd, kCellX + x, y) != kFace)
                return false;
    return true;
}

inline HWND Control(const CWnd& wnd, int nID)
{
    CWnd* pItem = wnd.GetDlgItem(nID);
    return pItem != nullptr ? pItem->m_hWnd : nullptr;
}

// The compass button that plays a sheet row.
inline HWND DirectionButton(const CWnd& wnd, int nRow)
{
    static constexpr int kButtonOfRow[] = {IDC_SW, IDC_S, IDC_SE, IDC_E, IDC_NE, IDC_N, IDC_NW, IDC_W};
    return Control(wnd, kButtonOfRow[nRow]);
}

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureWindowSystem();
        AfxSetResourceHandle(&KovalinResources());
        g_nDirection = 0;
        g_nTick = 0;
        g_bInTimer = 0;
        theApp.m_strFileToOpen.Empty();
    }

    // Runs the program's start-up; the script runs inside the main dialog's loop once the
    // dialog shows, and the dialog is cancelled afterwards if the script left it open. A next
    // script runs in the dialog that follows, opened where the first stood for another file.
    void RunViewer(const std::function<void(CViewerDlg&)>& script,
                   const std::function<void(CViewerDlg&)>& nextScript = nullptr)
    {
        bool bRan = false;
        // Shared with the watcher, which outlives this call when no next dialog ever comes.
        auto pNextRan = std::make_shared<bool>(false);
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
                if (AfxGetMainWnd() == pDlg && pDlg->IsWindowVisible() && pDlg->m_strNextFile.IsEmpty())
                    pDlg->EndDialog(IDCANCEL);
            });
        if (nextScript) {
            uidriver::When(
                [] {
                    auto* pDlg = dynamic_cast<CViewerDlg*>(AfxGetMainWnd());
                    return pDlg != nullptr && pDlg->m_ptPlace && uidriver::IsShownOnScreen(pDlg->m_hWnd);
                },
                [pNextRan, nextScript] {
                    auto* pDlg = dynamic_cast<CViewerDlg*>(AfxGetMainWnd());
                    if (pDlg == nullptr || !pDlg->m_ptPlace)
                        return;
                    *pNextRan = true;
                    nextScript(*pDlg);
                    if (AfxGetMainWnd() == pDlg && pDlg->IsWindowVisible())
                        pDlg->EndDialog(IDCANCEL);
                });
        }
        EXPECT_FALSE(theApp.InitInstance());
        EXPECT_TRUE(bRan) << "the main dialog never showed";
        EXPECT_EQ(*pNextRan, static_cast<bool>(nextScript)) << "the next dialog did not come as expected";
        EXPECT_EQ(AfxGetMainWnd(), nullptr);
        EXPECT_EQ(uidriver::LiveTimerCount(), 0) << "a timer outlived the dialog";
    }

    // Presses Open and answers the real file dialog with the name (or cancels it when empty).
    static void OpenThroughDialog(CViewerDlg& dlg, const std::string& strName, uidriver::FileDialogState* pState = nullptr,
                                  bool* pMainDisabled = nullptr)
    {
        const HWND hMain = dlg.m_hWnd;
        uidriver::When(uidriver::IsFileDialogShown, [=] {
            if (pState != nullptr)
                *pState = uidriver::ActiveFileDialog();
            if (pMainDisabled != nullptr)
                *pMainDisabled = !IsWindowEnabled(hMain) && !uidriver::IsEffectivelyEnabled(hMain);
            if (strName.empty())
                uidriver::RejectFileDialog();
            else
                EXPECT_TRUE(uidriver::AcceptFileDialog(strName));
        });
        ASSERT_TRUE(uidriver::ClickButton(Control(dlg, IDC_OPEN)));
    }
};

}  // namespace viewertest
