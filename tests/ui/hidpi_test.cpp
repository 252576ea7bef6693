// The viewer on a screen scaled 2x (device pixel ratio 2): every sprite pixel becomes a sharp
// 2 x 2 block of device pixels, with no smoothing between neighbours.
#include <gtest/gtest.h>

#include <string>

#include "app/viewer_app.h"
#include "app/viewer_dlg.h"
#include "platform/ui/qt/test_driver.h"
#include "res/kovalin_resources.h"
#include "tests/support/flic_writer.h"
#include "tests/ui/ui_harness.h"

namespace {

using namespace testflic;

TEST(ScaledScreen, SpritePixelsStaySharpBlocks)
{
    uitest::EnsureWindowSystem();
    AfxSetResourceHandle(&KovalinResources());
    // One 4 x 2 frame of four colours side by side, so that smoothing would blend neighbours.
    std::vector<unsigned long> palette(256, 0);
    palette[1] = 0xFF0000;
    palette[2] = 0x00FF00;
    palette[3] = 0x0000FF;
    palette[4] = 0xFFFF00;
    palette[255] = 0xFF00FF;
    const Bytes pixels = {1, 2, 3, 4, 4, 3, 2, 1};
    Header header;
    header.rows = 1;
    header.lastColumn = 0;
    const std::string strPath = WriteTempFile(
        "hidpi.flc",
        File(header, {Frame({Chunk(FLI_COLOR_256, Color256(0, palette)), Chunk(FLI_BYTE_RUN, ByteRunLiteral(4, 2, pixels))})}));
    theApp.m_strFileToOpen = strPath.c_str();

    bool bChecked = false;
    uidriver::When(
        [] {
            auto* pDlg = dynamic_cast<CViewerDlg*>(AfxGetMainWnd());
            return pDlg != nullptr && pDlg->m_nTimer == 1;
        },
        [&] {
            auto* pDlg = dynamic_cast<CViewerDlg*>(AfxGetMainWnd());
            ASSERT_NE(pDlg, nullptr);
            uidriver::ProcessEvents(50);
            CSize size;
            const std::vector<DWORD> device = uidriver::RenderedDevicePixels(pDlg->m_hWnd, CRect(0, 0, 4, 2), &size);
            ASSERT_EQ(size, CSize(8, 4)) << "the screen is not scaled 2x";
            const DWORD expected[2][4] = {{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00}, {0xFFFF00, 0x0000FF, 0x00FF00, 0xFF0000}};
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(device[static_cast<std::size_t>(y * 8 + x)], expected[y / 2][x / 2]) << x << ", " << y;
            bChecked = true;
            pDlg->EndDialog(IDCANCEL);
        });
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_TRUE(bChecked);
}

}  // namespace
