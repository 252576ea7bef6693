// A file loaded on a thread of its own while the caller's thread goes on with graphics objects:
// the taker gets what Load and Build would have made there, the load's reports on its own
// thread, and a failure as the load raised it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/exception.h"
#include "platform/gdi/dc.h"
#include "sheet/sheet_preload.h"
#include "tests/support/flic_writer.h"

namespace {

using namespace testflic;

class CTypeRecorder : public CFlicLoadReporter {
public:
    void OnUnknownChunkType(WORD type) override { types.push_back(type); }
    std::vector<WORD> types;
};

// An 8 x 4 grid of 256 x 128 frames, a sheet of a million pixels (built on several threads);
// frame k is index k + 1 but for index 255 at its first pixel, and its first frame carries a
// chunk of a type no decoder draws.
std::string WriteGrid()
{
    constexpr int kW = 256, kH = 128, kRows = 8, kCols = 4;
    std::vector<unsigned long> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = static_cast<unsigned long>(i * 0x010203);
    return WriteTempFile("preload-grid.flc", LiteralGridFile(kRows, kCols, kW, kH, palette, {Chunk(0x3E7, Bytes(6, 0))}));
}

// Graphics objects made and freed on this thread while the preload runs.
void UseGraphicsObjects()
{
    for (int i = 0; i < 200; ++i) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateBitmap(16, 16, 1, 32, nullptr));
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, 16, 16, static_cast<COLORREF>(i));
    }
}

TEST(SheetPreload, TakesWhatLoadAndBuildMakeAndTellsTheLoadsReports)
{
    const std::string strPath = WriteGrid();
    CFlicFile direct;
    CTypeRecorder directReports;
    direct.Load(strPath.c_str(), &directReports);
    CSpriteSheet directSheet;
    directSheet.Build(&direct);

    CSheetPreload preload(strPath.c_str());
    // One never taken only waits for its thread as it goes.
    const CSheetPreload untaken(strPath.c_str());
    UseGraphicsObjects();
    CFlicFile flic;
    CSpriteSheet sheet;
    CTypeRecorder reports;
    preload.Take(flic, sheet, &reports);

    EXPECT_EQ(reports.types, directReports.types);
    EXPECT_EQ(reports.types, std::vector<WORD>{0x3E7});
    ASSERT_EQ(flic.GetFrameCount(), direct.GetFrameCount());
    const auto nFramePixels = static_cast<std::size_t>(flic.GetWidth() * flic.GetHeight());
    for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k)
        ASSERT_EQ(std::vector<BYTE>(flic.GetFramePixels(k), flic.GetFramePixels(k) + nFramePixels),
                  std::vector<BYTE>(direct.GetFramePixels(k), direct.GetFramePixels(k) + nFramePixels));
    EXPECT_EQ(sheet.m_nWidth, directSheet.m_nWidth);
    EXPECT_EQ(sheet.m_nRows, directSheet.m_nRows);
    EXPECT_EQ(sheet.m_nCols, directSheet.m_nCols);
    EXPECT_EQ(sheet.m_crTransparent, directSheet.m_crTransparent);
    const CSurface* pSurface = sheet.GetSurface();
    const CSurface* pDirect = directSheet.GetSurface();
    ASSERT_NE(pSurface, nullptr);
    ASSERT_EQ(pSurface->GetSize(), pDirect->GetSize());
    EXPECT_TRUE(std::equal(pSurface->GetBits(), pSurface->GetBits() + pSurface->GetPixelCount(), pDirect->GetBits()));
}

// A file that does not load raises, on the taker's thread, what its load raises, and leaves
// the animation and the sheet as they were.
TEST(SheetPreload, AFailedLoadIsRaisedByTakeAndChangesNothing)
{
    struct FailureCase {
        const char* name;
        std::string path;
    };
    const FailureCase cases[] = {
        {"missing", WriteTempFile("preload-gone.flc", {}) + ".missing"},
        {"not a FLIC file", WriteTempFile("preload-text.flc", Bytes(200, 'x'))},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        CString expected;
        try {
            CFlicFile direct;
            direct.Load(c.path.c_str());
            ADD_FAILURE() << "the file loaded";
        } catch (...) {
            expected = AfxGetCurrentExceptionMessage();
        }
        CSheetPreload preload(c.path.c_str());
        UseGraphicsObjects();
        CFlicFile flic;
        CSpriteSheet sheet;
        CString message;
        try {
            preload.Take(flic, sheet, nullptr);
            ADD_FAILURE() << "Take raised nothing";
        } catch (...) {
            message = AfxGetCurrentExceptionMessage();
        }
        EXPECT_EQ(message.str(), expected.str());
        EXPECT_FALSE(expected.IsEmpty());
        EXPECT_EQ(flic.GetFrameCount(), 0);
        EXPECT_EQ(sheet.m_hObject, nullptr);
    }
}

}  // namespace
