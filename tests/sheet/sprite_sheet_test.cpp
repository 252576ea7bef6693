// The sprite sheet built from animations assembled in memory: geometry, colours, the key, the
// refusals and the sheet drawn with its key masked out.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/core/memory.h"
#include "platform/gdi/dc.h"
#include "sheet/sheet_view.h"
#include "sheet/sprite_sheet.h"
#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"

namespace {

// An animation as the loader leaves it: the header's grid, rows x columns frames row by row,
// each with a zeroed pixel buffer and the first frame's palette handed on to all.
struct Animation {
    CFlicFile flic;
    std::vector<std::vector<BYTE>> pixels;  // the frames' buffers, owned here as the file owns its store

    Animation(int width, int height, int rows, int lastColumn, bool bPixels = true)
    {
        flic.m_header.width = static_cast<SHORT>(width);
        flic.m_header.height = static_cast<SHORT>(height);
        flic.m_header.rows = static_cast<SHORT>(rows);
        flic.m_header.lastColumn = static_cast<SHORT>(lastColumn);
        const LONGLONG n = LONGLONG{flic.m_header.rows} * (flic.m_header.lastColumn + 1);
        if (n <= 0)
            return;
        flic.m_pFrames.reset(AfxNewArray<CFlicFrame>(n));
        const LONGLONG nPixels = flic.m_header.width > 0 && flic.m_header.height > 0
                                     ? LONGLONG{flic.m_header.width} * flic.m_header.height
                                     : 0;
        for (LONGLONG k = 0; k < n; ++k) {
            CFlicFrame& f = flic.m_pFrames[k];
            f.m_nIndex = static_cast<int>(k);
            f.m_pFile = &flic;
            f.m_pPrev = &flic.m_pFrames[k == 0 ? n - 1 : k - 1];
            if (bPixels && nPixels > 0)
                f.m_pPixels = pixels.emplace_back(static_cast<std::size_t>(nPixels)).data();
        }
    }
    CFlicFrame& Frame(LONGLONG k) { return flic.m_pFrames[k]; }
};

// Palette entries hold a file triple as first | second << 8 | third << 16: red in the low byte.
constexpr DWORD Entry(BYTE r, BYTE g, BYTE b) { return RGB(r, g, b); }

struct GeometryCase {
    const char* name;
    int width, height, rows, lastColumn;
    LONG nWidth, nHeight, nRows, nCols;
    bool bBitmap;
};

const GeometryCase kGeometry[] = {
    {"twoRowsThreeColumns", 4, 2, 2, 2, 4, 2, 2, 3, true},
    {"oneColumn", 3, 2, 4, 0, 3, 2, 4, 1, true},
    {"widthReadSigned", 0x8000, 2, 1, 0, -32768, 2, 1, 1, false},
    {"heightZero", 4, 0, 1, 0, 4, 0, 1, 1, false},
    {"rowsNegative", 4, 2, -3, 0, 4, 2, -3, 1, false},
    {"lastColumnMinusOne", 4, 2, 1, -1, 4, 2, 1, 0, false},
    {"lastColumnWidenedBeforeAdding", 4, 2, 0, 0x7FFF, 4, 2, 0, 32768, false},
    {"lastColumnMostNegative", 4, 2, 1, 0x8000, 4, 2, 1, -32767, false},
    {"twoNegativeSizes", 0x8000, 0x8000, 1, 0, -32768, -32768, 1, 1, false},
};

class SheetGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SheetGeometry, RecordsTheHeaderAndSizesTheBitmap)
{
    const GeometryCase& c = GetParam();
    Animation a(c.width, c.height, c.rows, c.lastColumn);
    if (a.flic.m_pFrames != nullptr)
        a.Frame(0).m_palette[255] = Entry(9, 8, 7);
    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    EXPECT_EQ(sheet.m_nWidth, c.nWidth);
    EXPECT_EQ(sheet.m_nHeight, c.nHeight);
    EXPECT_EQ(sheet.m_nRows, c.nRows);
    EXPECT_EQ(sheet.m_nCols, c.nCols);
    if (a.flic.m_pFrames != nullptr) {
        EXPECT_EQ(sheet.m_crTransparent, Entry(9, 8, 7)) << "the key is recorded also without a bitmap";
    }
    if (c.bBitmap)
        EXPECT_EQ(sheet.GetBitmapSize(), CSize(c.nWidth * c.nCols, c.nHeight * c.nRows));
    else
        EXPECT_EQ(sheet.m_hObject, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Headers, SheetGeometry, ::testing::ValuesIn(kGeometry), testflic::CaseName());

TEST(SpriteSheet, StartsEmptyAndAnswersAsACBitmap)
{
    CSpriteSheet sheet;
    EXPECT_EQ(sheet.m_hObject, nullptr);
    EXPECT_EQ(sheet.m_nWidth, 0);
    EXPECT_EQ(sheet.m_nHeight, 0);
    EXPECT_EQ(sheet.m_nRows, 0);
    EXPECT_EQ(sheet.m_nCols, 0);
    EXPECT_EQ(sheet.m_crTransparent, 0u);
    EXPECT_EQ(sheet.GetRuntimeClass(), RUNTIME_CLASS(CBitmap));
}

// Frames of 4 x 2 in 2 rows and 3 columns; pixel l of line k of frame f has index f x 8 + k x 4 + l,
// and entry p of the first palette is the colour (p, 255 - p, 0x40).
TEST(SpriteSheet, PlacesEveryFrameInItsCellRowByRow)
{
    Animation a(4, 2, 2, 2);
    for (int f = 0; f < 6; ++f)
        for (int p = 0; p < 8; ++p)
            a.Frame(f).m_pPixels[p] = static_cast<BYTE>(f * 8 + p);
    for (int p = 0; p < 256; ++p)
        a.Frame(0).m_palette[p] = Entry(static_cast<BYTE>(p), static_cast<BYTE>(255 - p), 0x40);

    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    const CSurface* pSheet = sheet.GetSurface();
    ASSERT_NE(pSheet, nullptr);
    ASSERT_EQ(pSheet->GetSize(), CSize(12, 4));
    const auto pixelOf = [](int p) { return static_cast<DWORD>(p << 16 | (255 - p) << 8 | 0x40); };

    // Frame 4 (row 1, column 1) covers x 4 to 7 and y 2 to 3; its first pixel is word 28.
    EXPECT_EQ(pSheet->GetBits()[28], pixelOf(32));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) {
            const int frame = (y / 2) * 3 + x / 4;
            EXPECT_EQ(pSheet->GetPixel(x, y), pixelOf(frame * 8 + (y % 2) * 4 + x % 4)) << "at " << x << ", " << y;
        }
}

// A sheet of a million pixels and more is converted two indices at a time: every pair of
// indices, lines of odd width (a last index without a partner) and the cells of every row still
// come out in the first palette's colours.
TEST(SpriteSheet, LargeSheetsShowEveryPairOfIndicesInTheirColours)
{
    constexpr int kWidth = 1021, kHeight = 131, kRows = 4, kColumns = 2;
    Animation a(kWidth, kHeight, kRows, kColumns - 1);
    std::mt19937 random(7);
    for (int f = 0; f < kRows * kColumns; ++f)
        for (int p = 0; p < kWidth * kHeight; ++p)
            a.Frame(f).m_pPixels[p] = static_cast<BYTE>(random());
    // Frame 0 begins with each of the 65536 pairs once.
    for (int pair = 0; pair < 65536; ++pair) {
        a.Frame(0).m_pPixels[2 * pair] = static_cast<BYTE>(pair & 0xFF);
        a.Frame(0).m_pPixels[2 * pair + 1] = static_cast<BYTE>(pair >> 8);
    }
    for (int p = 0; p < 256; ++p)
        a.Frame(0).m_palette[p] = static_cast<COLORREF>(random() & 0xFFFFFF);

    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    const CSurface* pSheet = sheet.GetSurface();
    ASSERT_NE(pSheet, nullptr);
    ASSERT_GE(pSheet->GetPixelCount(), LONGLONG{1} << 20);
    int wrong = 0;
    for (int y = 0; y < kRows * kHeight; ++y)
        for (int x = 0; x < kColumns * kWidth; ++x) {
            const CFlicFrame& frame = a.Frame((y / kHeight) * kColumns + x / kWidth);
            const BYTE index = frame.m_pPixels[(y % kHeight) * kWidth + x % kWidth];
            if (pSheet->GetPixel(x, y) != PixelFromColorref(a.Frame(0).m_palette[index]) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " of index " << int{index};
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SpriteSheet, ShowsEveryFrameInTheFirstFramesColours)
{
    Animation a(2, 1, 1, 1);
    a.Frame(0).m_pPixels[0] = 1;
    a.Frame(0).m_pPixels[1] = 2;
    a.Frame(1).m_pPixels[0] = 2;
    a.Frame(1).m_pPixels[1] = 1;
    a.Frame(0).m_palette[1] = Entry(0x11, 0x22, 0x33);
    a.Frame(0).m_palette[2] = Entry(0xAA, 0xBB, 0xCC);
    a.Frame(1).m_palette[1] = Entry(0xFF, 0, 0);  // the second frame's own colours go unused
    a.Frame(1).m_palette[2] = Entry(0, 0xFF, 0);
    a.Frame(1).m_palette[255] = Entry(1, 1, 1);

    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    const CSurface* pSheet = sheet.GetSurface();
    ASSERT_NE(pSheet, nullptr);
    // Red lands in bits 16-23 of a pixel.
    EXPECT_EQ(pSheet->GetPixel(0, 0), 0x00112233u);
    EXPECT_EQ(pSheet->GetPixel(1, 0), 0x00AABBCCu);
    EXPECT_EQ(pSheet->GetPixel(2, 0), 0x00AABBCCu);
    EXPECT_EQ(pSheet->GetPixel(3, 0), 0x00112233u);
    EXPECT_EQ(sheet.m_crTransparent, 0u) << "the key came from another frame's palette";
}

TEST(SpriteSheet, KeyIsEntry255EvenWhenNoPixelUsesIt)
{
    Animation a(2, 2, 1, 0);
    a.Frame(0).m_palette[255] = Entry(0x12, 0x34, 0x56);
    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    EXPECT_EQ(sheet.m_crTransparent, RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(sheet.GetSurface()->GetPixel(1, 1), 0u) << "index 0 is black";
}

// Paints the sheet at the top left of a light grey surface through the viewer's own routine.
void PaintSheetOnto(CSurface& client, CSpriteSheet& sheet, const CFlicFile& flic)
{
    client.Fill(0x00F0F0F0);
    CDC window;
    ASSERT_TRUE(window.AttachSurface(&client));
    CSheetView(sheet, flic).PaintSheet(window);
}

// The sheet painted as the viewer paints it: the pixels of entry 255's colour leave the target
// alone, and the colour with red and blue swapped is drawn.
TEST(SpriteSheet, TransparentCopyMasksExactlyTheKeyColour)
{
    Animation a(3, 1, 1, 0);
    a.Frame(0).m_palette[255] = Entry(0xFF, 0x00, 0x80);
    a.Frame(0).m_palette[254] = Entry(0x80, 0x00, 0xFF);
    a.Frame(0).m_palette[7] = Entry(0xFF, 0x00, 0x80);  // another index of the same colour
    a.Frame(0).m_pPixels[0] = 255;
    a.Frame(0).m_pPixels[1] = 254;
    a.Frame(0).m_pPixels[2] = 7;
    CSpriteSheet sheet;
    sheet.Build(&a.flic);

    CSurface client(5, 1);
    PaintSheetOnto(client, sheet, a.flic);
    EXPECT_EQ(client.GetPixel(0, 0), 0x00F0F0F0u);
    EXPECT_EQ(client.GetPixel(1, 0), 0x008000FFu);
    EXPECT_EQ(client.GetPixel(2, 0), 0x00F0F0F0u);
    EXPECT_EQ(client.GetPixel(3, 0), 0x00F0F0F0u);
}

TEST(SpriteSheet, WithoutABitmapTheSheetPaintsNothing)
{
    Animation a(0, 2, 1, 0);
    a.Frame(0).m_palette[255] = Entry(1, 2, 3);
    CSpriteSheet sheet;
    sheet.Build(&a.flic);
    ASSERT_EQ(sheet.m_hObject, nullptr);
    EXPECT_EQ(sheet.m_nWidth, 0);
    EXPECT_EQ(sheet.m_nHeight, 2);
    EXPECT_EQ(sheet.m_crTransparent, RGB(1, 2, 3));

    CSurface client(4, 4);
    PaintSheetOnto(client, sheet, a.flic);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(client.GetBits()[i], 0x00F0F0F0u);
}

TEST(SpriteSheet, TooLargeASheetFailsBeforeAnythingChanges)
{
    Animation small(1, 1, 1, 0);
    small.Frame(0).m_palette[255] = Entry(5, 6, 7);
    CSpriteSheet sheet;
    sheet.Build(&small.flic);
    const HGDIOBJ hBefore = sheet.m_hObject;
    ASSERT_NE(hBefore, nullptr);

    // 2^29 words are 2^31 bytes, one more than a sheet may have. No frame array exists, so a
    // Build that read a frame or wrote a word would fail under the sanitizers.
    struct Case {
        int width, height, rows, lastColumn;
    };
    for (const Case c : {Case{16384, 16384, 2, 0}, Case{16384, 2, 16384, 0}, Case{32767, 32767, 32767, 32767}}) {
        CFlicFile big;
        big.m_header.width = static_cast<SHORT>(c.width);
        big.m_header.height = static_cast<SHORT>(c.height);
        big.m_header.rows = static_cast<SHORT>(c.rows);
        big.m_header.lastColumn = static_cast<SHORT>(c.lastColumn);
        EXPECT_THROW(sheet.Build(&big), CMemoryException) << c.width << " x " << c.height << " x " << c.rows;
        EXPECT_EQ(sheet.m_hObject, hBefore);
        EXPECT_EQ(sheet.m_nWidth, 1);
        EXPECT_EQ(sheet.m_nHeight, 1);
        EXPECT_EQ(sheet.m_nRows, 1);
        EXPECT_EQ(sheet.m_nCols, 1);
        EXPECT_EQ(sheet.m_crTransparent, Entry(5, 6, 7));
    }
}

TEST(SpriteSheet, ReadsNoFrameThatDoesNotExist)
{
    // A header with a grid but no frame array: no frame is read, every cell shows the key (0).
    CFlicFile noFrames;
    noFrames.m_header.width = 2;
    noFrames.m_header.height = 1;
    noFrames.m_header.rows = 1;
    CSpriteSheet sheet;
    sheet.Build(&noFrames);
    EXPECT_EQ(sheet.m_crTransparent, 0u);
    ASSERT_NE(sheet.GetSurface(), nullptr);
    EXPECT_EQ(sheet.GetSurface()->GetPixel(1, 0), 0u);

    // A frame without a pixel buffer shows the key colour.
    Animation a(1, 1, 1, 1);
    a.Frame(0).m_palette[255] = Entry(0x40, 0x50, 0x60);
    a.Frame(0).m_palette[3] = Entry(1, 2, 3);
    a.Frame(0).m_pPixels[0] = 3;
    a.Frame(1).m_pPixels = nullptr;
    CSpriteSheet partial;
    partial.Build(&a.flic);
    EXPECT_EQ(partial.GetSurface()->GetPixel(0, 0), 0x00010203u);
    EXPECT_EQ(partial.GetSurface()->GetPixel(1, 0), 0x00405060u);
}

TEST(SpriteSheet, ASecondBuildReleasesTheFirstBitmap)
{
    Animation first(2, 2, 1, 0);
    Animation second(3, 1, 1, 1);
    CSpriteSheet sheet;
    sheet.Build(&first.flic);
    const HGDIOBJ hFirst = sheet.m_hObject;
    // Keeping the first bitmap selected keeps its memory, so its handle value cannot come back.
    HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, hFirst);

    sheet.Build(&second.flic);
    EXPECT_EQ(GetObjectType(hFirst), 0) << "the first bitmap was kept";
    EXPECT_NE(sheet.m_hObject, hFirst);
    EXPECT_EQ(sheet.GetBitmapSize(), CSize(6, 1));

    // A rebuild that makes no bitmap releases the earlier one too.
    Animation none(0, 1, 1, 0);
    const HGDIOBJ hSecond = sheet.m_hObject;
    SelectObject(hdc, hSecond);
    sheet.Build(&none.flic);
    EXPECT_EQ(sheet.m_hObject, nullptr);
    EXPECT_EQ(GetObjectType(hSecond), 0);
    DeleteDC(hdc);
}

TEST(SpriteSheet, DestructorDeletesTheBitmap)
{
    Animation a(1, 1, 1, 0);
    HGDIOBJ h = nullptr;
    HDC hdc = CreateCompatibleDC(nullptr);
    {
        CSpriteSheet sheet;
        sheet.Build(&a.flic);
        h = sheet.m_hObject;
        SelectObject(hdc, h);
        EXPECT_EQ(CGdiObject::FromHandle(h), &sheet) << "the bitmap is the sheet's permanent handle";
    }
    EXPECT_EQ(GetObjectType(h), 0);
    DeleteDC(hdc);
}

// Read from bytes: a palette chunk in a later frame changes nothing on the sheet.
TEST(SpriteSheet, PaletteChunkOfALaterFrameChangesNothing)
{
    using namespace testflic;
    testflic::Header header;
    header.width = 2;
    header.height = 1;
    header.rows = 1;
    header.lastColumn = 1;
    const Bytes bytes =
        File(header, {Frame({Chunk(FLI_COLOR_256, Color256(1, {0x102030, 0x405060})),
                             Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {1, 2}))}),
                      Frame({Chunk(FLI_COLOR_256, Color256(1, {0xFF0000, 0x00FF00})),
                             Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, {2, 1}))})});
    CFlicFile flic;
    LoadBytes(flic, bytes);
    CSpriteSheet sheet;
    sheet.Build(&flic);
    const CSurface* pSheet = sheet.GetSurface();
    ASSERT_NE(pSheet, nullptr);
    ASSERT_EQ(pSheet->GetSize(), CSize(4, 1));
    EXPECT_EQ(pSheet->GetPixel(0, 0), 0x00102030u);
    EXPECT_EQ(pSheet->GetPixel(1, 0), 0x00405060u);
    EXPECT_EQ(pSheet->GetPixel(2, 0), 0x00405060u);
    EXPECT_EQ(pSheet->GetPixel(3, 0), 0x00102030u);
}

}  // namespace
