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

// An animation as a grid file holds it: the header's grid, rows x columns frames row by row, each
// with the pixels and the palette the test gives it (zeros otherwise), written out as BYTE_RUN and
// COLOR_256 chunks and loaded the way the viewer loads it. A header the loader refuses leaves its
// geometry and no frames.
class Animation {
public:
    Animation(int width, int height, int rows, int lastColumn)
        : m_header{.width = width, .height = height, .rows = rows, .lastColumn = lastColumn},
          m_nPixels(PictureSize(width, height)),
          m_frames(static_cast<std::size_t>(std::clamp(LONGLONG{static_cast<SHORT>(rows)} * (static_cast<SHORT>(lastColumn) + 1),
                                                       LONGLONG{0}, LONGLONG{64})))
    {
    }
    BYTE* Pixels(int k)
    {
        m_frames.at(static_cast<std::size_t>(k)).pixels.resize(m_nPixels);
        return m_frames[static_cast<std::size_t>(k)].pixels.data();
    }
    DWORD* Palette(int k)
    {
        m_frames.at(static_cast<std::size_t>(k)).palette.resize(kPaletteSize);
        return m_frames[static_cast<std::size_t>(k)].palette.data();
    }
    const CFlicFile& Loaded()
    {
        if (!m_bLoaded) {
            std::vector<testflic::Bytes> frames;
            for (const FrameContent& f : m_frames) {
                std::vector<testflic::Bytes> chunks;
                if (!f.palette.empty()) {
                    std::vector<unsigned long> triples;
                    for (DWORD e : f.palette)
                        triples.push_back((e & 0xFF) << 16 | (e & 0xFF00) | (e >> 16 & 0xFF));
                    chunks.push_back(testflic::Chunk(FLI_COLOR_256, testflic::Color256(0, triples)));
                }
                if (m_nPixels > 0)
                    chunks.push_back(testflic::Chunk(
                        FLI_BYTE_RUN, testflic::ByteRunLiteral(m_header.width, m_header.height,
                                                               f.pixels.empty() ? testflic::Bytes(m_nPixels, 0) : f.pixels)));
                frames.push_back(testflic::Frame(chunks));
            }
            testflic::LoadFailure(m_flic, testflic::File(m_header, frames));
            m_bLoaded = true;
        }
        return m_flic;
    }

private:
    // The header's words are signed.
    static std::size_t PictureSize(int width, int height)
    {
        const SHORT w = static_cast<SHORT>(width), h = static_cast<SHORT>(height);
        return w > 0 && h > 0 ? static_cast<std::size_t>(w) * static_cast<std::size_t>(h) : 0;
    }

    struct FrameContent {
        std::vector<BYTE> pixels;
        std::vector<DWORD> palette;
    };
    testflic::Header m_header;
    std::size_t m_nPixels;
    std::vector<FrameContent> m_frames;
    CFlicFile m_flic;
    bool m_bLoaded = false;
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
    const bool bFrames = LONGLONG{c.nRows} * c.nCols > 0 && c.nWidth >= 0 && c.nHeight >= 0;
    if (bFrames)
        a.Palette(0)[255] = Entry(9, 8, 7);
    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
    EXPECT_EQ(sheet.m_nWidth, c.nWidth);
    EXPECT_EQ(sheet.m_nHeight, c.nHeight);
    EXPECT_EQ(sheet.m_nRows, c.nRows);
    EXPECT_EQ(sheet.m_nCols, c.nCols);
    if (bFrames) {
        EXPECT_EQ(a.Loaded().GetFrameCount(), LONGLONG{c.nRows} * c.nCols);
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
            a.Pixels(f)[p] = static_cast<BYTE>(f * 8 + p);
    for (int p = 0; p < 256; ++p)
        a.Palette(0)[p] = Entry(static_cast<BYTE>(p), static_cast<BYTE>(255 - p), 0x40);

    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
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
            a.Pixels(f)[p] = static_cast<BYTE>(random());
    // Frame 0 begins with each of the 65536 pairs once.
    for (int pair = 0; pair < 65536; ++pair) {
        a.Pixels(0)[2 * pair] = static_cast<BYTE>(pair & 0xFF);
        a.Pixels(0)[2 * pair + 1] = static_cast<BYTE>(pair >> 8);
    }
    for (int p = 0; p < 256; ++p)
        a.Palette(0)[p] = static_cast<COLORREF>(random() & 0xFFFFFF);

    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
    const CSurface* pSheet = sheet.GetSurface();
    ASSERT_NE(pSheet, nullptr);
    ASSERT_GE(pSheet->GetPixelCount(), LONGLONG{1} << 20);
    int wrong = 0;
    for (int y = 0; y < kRows * kHeight; ++y)
        for (int x = 0; x < kColumns * kWidth; ++x) {
            const BYTE index = a.Pixels((y / kHeight) * kColumns + x / kWidth)[(y % kHeight) * kWidth + x % kWidth];
            if (pSheet->GetPixel(x, y) != PixelFromColorref(a.Palette(0)[index]) && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " of index " << int{index};
        }
    EXPECT_EQ(wrong, 0);
}

TEST(SpriteSheet, ShowsEveryFrameInTheFirstFramesColours)
{
    Animation a(2, 1, 1, 1);
    a.Pixels(0)[0] = 1;
    a.Pixels(0)[1] = 2;
    a.Pixels(1)[0] = 2;
    a.Pixels(1)[1] = 1;
    a.Palette(0)[1] = Entry(0x11, 0x22, 0x33);
    a.Palette(0)[2] = Entry(0xAA, 0xBB, 0xCC);
    a.Palette(1)[1] = Entry(0xFF, 0, 0);  // the second frame's own colours go unused
    a.Palette(1)[2] = Entry(0, 0xFF, 0);
    a.Palette(1)[255] = Entry(1, 1, 1);

    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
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
    a.Palette(0)[255] = Entry(0x12, 0x34, 0x56);
    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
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
    a.Palette(0)[255] = Entry(0xFF, 0x00, 0x80);
    a.Palette(0)[254] = Entry(0x80, 0x00, 0xFF);
    a.Palette(0)[7] = Entry(0xFF, 0x00, 0x80);  // another index of the same colour
    a.Pixels(0)[0] = 255;
    a.Pixels(0)[1] = 254;
    a.Pixels(0)[2] = 7;
    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());

    CSurface client(5, 1);
    PaintSheetOnto(client, sheet, a.Loaded());
    EXPECT_EQ(client.GetPixel(0, 0), 0x00F0F0F0u);
    EXPECT_EQ(client.GetPixel(1, 0), 0x008000FFu);
    EXPECT_EQ(client.GetPixel(2, 0), 0x00F0F0F0u);
    EXPECT_EQ(client.GetPixel(3, 0), 0x00F0F0F0u);
}

TEST(SpriteSheet, WithoutABitmapTheSheetPaintsNothing)
{
    Animation a(0, 2, 1, 0);
    a.Palette(0)[255] = Entry(1, 2, 3);
    CSpriteSheet sheet;
    sheet.Build(&a.Loaded());
    ASSERT_EQ(sheet.m_hObject, nullptr);
    EXPECT_EQ(sheet.m_nWidth, 0);
    EXPECT_EQ(sheet.m_nHeight, 2);
    EXPECT_EQ(sheet.m_crTransparent, RGB(1, 2, 3));

    CSurface client(4, 4);
    PaintSheetOnto(client, sheet, a.Loaded());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(client.GetBits()[i], 0x00F0F0F0u);
}

TEST(SpriteSheet, TooLargeASheetFailsBeforeAnythingChanges)
{
    Animation small(1, 1, 1, 0);
    small.Palette(0)[255] = Entry(5, 6, 7);
    CSpriteSheet sheet;
    sheet.Build(&small.Loaded());
    const HGDIOBJ hBefore = sheet.m_hObject;
    ASSERT_NE(hBefore, nullptr);

    // 2^29 words are 2^31 bytes, one more than a sheet may have. The load refuses such headers
    // and keeps their geometry but no frame array, so a Build that read a frame or wrote a word
    // would fail under the sanitizers.
    struct Case {
        int width, height, rows, lastColumn;
    };
    for (const Case c : {Case{16384, 16384, 2, 0}, Case{16384, 2, 16384, 0}, Case{32767, 32767, 32767, 32767}}) {
        CFlicFile big;
        EXPECT_NE(testflic::LoadFailure(big, testflic::FileHeader({.width = c.width, .height = c.height, .rows = c.rows,
                                                                     .lastColumn = c.lastColumn})),
                  "");
        ASSERT_EQ(big.GetFrameCount(), 0);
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
    // A header with a grid but no frame array (its type is no FLIC type, so the load stops after
    // it): no frame is read, every cell shows the key (0).
    CFlicFile noFrames;
    EXPECT_NE(testflic::LoadFailure(noFrames, testflic::FileHeader({.width = 2, .height = 1, .type = 0x1234})), "");
    ASSERT_EQ(noFrames.GetFrameCount(), 0);
    CSpriteSheet sheet;
    sheet.Build(&noFrames);
    EXPECT_EQ(sheet.m_crTransparent, 0u);
    ASSERT_NE(sheet.GetSurface(), nullptr);
    EXPECT_EQ(sheet.GetSurface()->GetPixel(1, 0), 0u);

}

TEST(SpriteSheet, ASecondBuildReleasesTheFirstBitmap)
{
    Animation first(2, 2, 1, 0);
    Animation second(3, 1, 1, 1);
    CSpriteSheet sheet;
    sheet.Build(&first.Loaded());
    const HGDIOBJ hFirst = sheet.m_hObject;
    // Keeping the first bitmap selected keeps its memory, so its handle value cannot come back.
    HDC hdc = CreateCompatibleDC(nullptr);
    SelectObject(hdc, hFirst);

    sheet.Build(&second.Loaded());
    EXPECT_EQ(GetObjectType(hFirst), 0) << "the first bitmap was kept";
    EXPECT_NE(sheet.m_hObject, hFirst);
    EXPECT_EQ(sheet.GetBitmapSize(), CSize(6, 1));

    // A rebuild that makes no bitmap releases the earlier one too.
    Animation none(0, 1, 1, 0);
    const HGDIOBJ hSecond = sheet.m_hObject;
    SelectObject(hdc, hSecond);
    sheet.Build(&none.Loaded());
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
        sheet.Build(&a.Loaded());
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

// An 8 x 11 grid of 1024 x 1024 frames, 88 MiB of pixels: past the fixed limit of before, within
// the least the machine's limit allows. Each row is BYTE_RUN runs, so the file is 1.7 MB.
TEST(SpriteSheet, AnEightByElevenGridOf1024SquareFramesLoadsAndBuilds)
{
    constexpr int kSide = 1024, kRows = 8, kColumns = 11;
    std::vector<testflic::Bytes> frames;
    for (int k = 0; k < kRows * kColumns; ++k) {
        testflic::ByteWriter run;
        for (int y = 0; y < kSide; ++y) {
            run.u8(0);
            for (int x = 0; x < kSide; x += 128)
                run.s8(std::min(127, kSide - x)).u8(static_cast<unsigned>(k)).s8(1).u8(static_cast<unsigned>(y & 0xFF));
        }
        frames.push_back(testflic::Frame({testflic::Chunk(FLI_BYTE_RUN, run)}));
    }
    CFlicFile flic;
    ASSERT_EQ(testflic::LoadFailure(flic, testflic::File({.width = kSide, .height = kSide, .rows = kRows,
                                                           .lastColumn = kColumns - 1},
                                                          frames)),
              "");
    ASSERT_EQ(flic.GetFrameCount(), kRows * kColumns);
    const BYTE* pLast = flic.GetFramePixels(kRows * kColumns - 1);
    EXPECT_EQ(pLast[0], kRows * kColumns - 1);
    EXPECT_EQ(pLast[LONGLONG{kSide} * kSide - 1], (kSide - 1) & 0xFF);
    CSpriteSheet sheet;
    sheet.Build(&flic);
    EXPECT_EQ(sheet.GetBitmapSize(), CSize(kSide * kColumns, kSide * kRows));
}

}  // namespace
