// Drawing on surfaces: the transparent and plain copies with their clipping, solid fills, icons
// through their masks, clip rectangles and the report of what changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/dc.h"
#include "tests/support/case_name.h"

namespace {

// No source pixel can be mistaken for this value: those of SourceDC end in 0x10, and the key
// colour used below is 0x00FF00FF. A target pixel that still holds it was left alone.
constexpr DWORD kBackground = 0x00C0C0C0;

// A memory context holding a w x h bitmap whose pixel (x, y) is 0x00yyxx10, so every source
// pixel is told apart; the key pixels are placed by the caller.
class SourceDC {
public:
    SourceDC(int w, int h)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing
        // function and do not compile in a constructor.
        EXPECT_TRUE(m_bitmap.CreateBitmap(w, h, 1, 32, nullptr));
        // Position goes into the colour: pixel (2, 1) becomes 0x00010210, so a failed comparison
        // shows which source pixel arrived instead. The scheme holds for coordinates up to 255.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Surface().SetPixel(x, y, static_cast<DWORD>(y << 16 | x << 8 | 0x10));
        EXPECT_TRUE(m_dc.CreateCompatibleDC(nullptr));
        m_dc.SelectObject(&m_bitmap);
    }
    CSurface& Surface() { return *m_bitmap.GetSurface(); }
    CDC* DC() { return &m_dc; }

private:
    // Declared before the context that selects it, so that it is destroyed after it; swapping the
    // two members would leave m_dc with a dead bitmap during its own destruction.
    CBitmap m_bitmap;
    CDC m_dc;
};

// Returns a copy, row after row from the top, so pixel (x, y) is at index y * width + x. Being a
// copy, it can also serve as a snapshot taken before a drawing call.
std::vector<DWORD> Pixels(const CSurface& s)
{
    return std::vector<DWORD>(s.GetBits(), s.GetBits() + s.GetPixelCount());
}

// One size serves both source and target, so these cases never scale.
struct BlitCase {
    const char* name;
    int xDest, yDest, cx, cy, xSrc, ySrc;
};

// A 4 x 3 source copied onto a 5 x 4 target, past every edge of each.
const BlitCase kBlitCases[] = {
    {"inside", 1, 1, 2, 2, 1, 0},
    {"wholeSource", 0, 0, 4, 3, 0, 0},
    {"pastTargetLeft", -2, 0, 4, 3, 0, 0},
    {"pastTargetTop", 0, -2, 4, 3, 0, 0},
    {"pastTargetRight", 3, 1, 4, 3, 0, 0},
    {"pastTargetBottom", 1, 2, 4, 3, 0, 0},
    {"pastSourceLeft", 1, 1, 3, 2, -2, 0},
    {"pastSourceTop", 1, 1, 3, 3, 0, -2},
    {"pastSourceRight", 0, 0, 4, 2, 2, 0},
    {"pastSourceBottom", 0, 0, 2, 4, 0, 1},
    {"largerThanBoth", -3, -3, 12, 12, -1, -1},
    {"outsideTarget", 5, 0, 2, 2, 0, 0},
    {"outsideSource", 0, 0, 2, 2, 4, 0},
    {"hugeOffsets", 2147483600, 0, 100, 2, 0, 0},
    {"hugeSize", 0, 0, 2147483647, 2147483647, 0, 0},
};

class TransparentBltClipping : public ::testing::TestWithParam<BlitCase> {};

// The expected picture is worked out pixel by pixel from the target's side, without computing a
// clipped rectangle. For "pastSourceLeft" (xDest 1, xSrc -2, cx 3) target columns 1 and 2 map to
// source columns -2 and -1 and stay background; column 3 gets source column 0.
TEST_P(TransparentBltClipping, CopiesExactlyThePixelsInsideBothSurfaces)
{
    const BlitCase& c = GetParam();
    SourceDC src(4, 3);
    const DWORD keyPixel = 0x00FF00FF;
    src.Surface().SetPixel(1, 1, keyPixel);
    src.Surface().SetPixel(2, 0, keyPixel | 0xAB000000);  // the top byte takes no part
    CSurface target(5, 4);
    target.Fill(kBackground);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));

    // TRUE is expected for the cases that lie wholly outside a surface too: a copy clipped down to
    // nothing is a success, unlike the empty sizes refused further down.
    EXPECT_TRUE(dest.TransparentBlt(c.xDest, c.yDest, c.cx, c.cy, src.DC(), c.xSrc, c.ySrc, c.cx, c.cy,
                                    ColorrefFromPixel(keyPixel)));

    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const long long sx = static_cast<long long>(x) - c.xDest + c.xSrc;
            const long long sy = static_cast<long long>(y) - c.yDest + c.ySrc;
            // Compares the offset with the size instead of adding xDest + cx. In "hugeOffsets"
            // that sum is 2147483600 + 100, which is past the largest int, 2147483647.
            const bool bInCopy = x - static_cast<long long>(c.xDest) < c.cx && x >= c.xDest &&
                                 y - static_cast<long long>(c.yDest) < c.cy && y >= c.yDest;
            DWORD expected = kBackground;
            if (bInCopy && sx >= 0 && sx < 4 && sy >= 0 && sy < 3) {
                const DWORD s = src.Surface().GetPixel(static_cast<int>(sx), static_cast<int>(sy));
                // The mask lets the pixel written as 0xABFF00FF count as the key: without its top
                // byte it is 0x00FF00FF. Pixels that do get copied are expected whole.
                if ((s & 0x00FFFFFF) != keyPixel)
                    expected = s;
            }
            EXPECT_EQ(target.GetPixel(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

// The last argument generates the name of each case; gtest requires these names to be unique
// within the suite and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Edges, TransparentBltClipping, ::testing::ValuesIn(kBlitCases),
                         testflic::CaseName());

TEST(TransparentBlt, ComparesTheKeyAsAColorref)
{
    // Pixel layout: red in bits 16-23. The key RGB(0x11, 0x22, 0x33) is that pixel's colour;
    // its mirror image with red and blue swapped is another colour.
    SourceDC src(2, 1);
    src.Surface().SetPixel(0, 0, 0x00112233);
    // As a number, RGB(0x11, 0x22, 0x33) is 0x00332211, the same as this pixel. Comparing the key
    // with raw pixels would therefore skip this one and copy pixel 0, the reverse of what is
    // expected below.
    src.Surface().SetPixel(1, 0, 0x00332211);
    CSurface target(2, 1);
    target.Fill(kBackground);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    ASSERT_TRUE(dest.TransparentBlt(0, 0, 2, 1, src.DC(), 0, 0, 2, 1, RGB(0x11, 0x22, 0x33)));
    EXPECT_EQ(target.GetPixel(0, 0), kBackground);
    EXPECT_EQ(target.GetPixel(1, 0), 0x00332211u);
}

TEST(TransparentBlt, RefusesEmptySizes)
{
    SourceDC src(2, 2);
    CSurface target(2, 2);
    target.Fill(kBackground);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    EXPECT_FALSE(dest.TransparentBlt(0, 0, 0, 2, src.DC(), 0, 0, 0, 2, 0));
    // A negative width is refused, not taken as a request for a mirrored copy.
    EXPECT_FALSE(dest.TransparentBlt(0, 0, -2, 2, src.DC(), 0, 0, -2, 2, 0));
    // Here the target size is valid and the source width is zero, so both sizes have to be
    // checked.
    EXPECT_FALSE(dest.TransparentBlt(0, 0, 2, 2, src.DC(), 0, 0, 0, 1, 0));
    EXPECT_FALSE(dest.TransparentBlt(0, 0, 2, 2, nullptr, 0, 0, 2, 2, 0));
    EXPECT_FALSE(src.DC()->TransparentBlt(0, 0, 4, 4, src.DC(), 0, 0, 2, 2, 0)) << "scaled onto itself";
    // A refused call must also leave the target as it was; this one comparison covers the four
    // refusals aimed at it.
    EXPECT_EQ(Pixels(target), std::vector<DWORD>(4, kBackground));
}

// Source and target have separate sizes here; their ratio is the zoom, taken independently for
// each axis.
struct ScaleCase {
    const char* name;
    int xDest, yDest, cxDest, cyDest, xSrc, ySrc, cxSrc, cySrc;
};

// A 4 x 3 source scaled onto a 9 x 7 target: whole zooms, shrinking, uneven factors, and every
// edge of both surfaces.
const ScaleCase kScaleCases[] = {
    {"double", 0, 0, 8, 6, 0, 0, 4, 3},
    {"tripleOnePixel", 2, 1, 3, 3, 1, 1, 1, 1},
    {"half", 1, 1, 2, 2, 0, 0, 4, 3},
    {"unevenFactors", 0, 0, 9, 7, 0, 0, 4, 3},
    {"pastTargetTopLeft", -3, -2, 8, 6, 0, 0, 4, 3},
    {"pastTargetBottomRight", 5, 4, 8, 6, 0, 0, 4, 3},
    {"pastSourceTopLeft", 0, 0, 8, 6, -2, -1, 4, 3},
    {"pastSourceBottomRight", 0, 0, 8, 6, 2, 1, 4, 3},
    {"outsideSource", 0, 0, 8, 6, 4, 0, 4, 3},
    {"hugeZoom", -2147483647, 0, 2147483647, 2, 0, 0, 4, 1},
};

class TransparentBltScaling : public ::testing::TestWithParam<ScaleCase> {};

// Each target pixel shows the source pixel its position maps to, nearest neighbour, unless that
// one is the key or lies outside the source.
TEST_P(TransparentBltScaling, MapsEveryTargetPixelToItsNearestSourcePixel)
{
    const ScaleCase& c = GetParam();
    SourceDC src(4, 3);
    const DWORD keyPixel = 0x00FF00FF;
    src.Surface().SetPixel(2, 1, keyPixel);
    CSurface target(9, 7);
    target.Fill(kBackground);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    EXPECT_TRUE(dest.TransparentBlt(c.xDest, c.yDest, c.cxDest, c.cyDest, src.DC(), c.xSrc, c.ySrc, c.cxSrc,
                                    c.cySrc, ColorrefFromPixel(keyPixel)));
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            // Has to be wider than int: in "hugeZoom" x = 1 gives 1 + 2147483647. That case's
            // right edge is -2147483647 + 2147483647 = 0, so it ends just before the first column
            // and the target stays background.
            const long long i = static_cast<long long>(x) - c.xDest;
            const long long j = static_cast<long long>(y) - c.yDest;
            DWORD expected = kBackground;
            if (i >= 0 && i < c.cxDest && j >= 0 && j < c.cyDest) {
                // The division rounds down, since i is not negative here. In "unevenFactors" nine
                // columns come from four: i * 4 / 9 gives 0, 0, 0, 1, 1, 2, 2, 3, 3. The source
                // origin is added after the division, so a negative xSrc shifts by whole source
                // pixels: "pastSourceTopLeft" leaves its first four columns background.
                const long long sx = c.xSrc + i * c.cxSrc / c.cxDest;
                const long long sy = c.ySrc + j * c.cySrc / c.cyDest;
                if (sx >= 0 && sx < 4 && sy >= 0 && sy < 3) {
                    const DWORD s = src.Surface().GetPixel(static_cast<int>(sx), static_cast<int>(sy));
                    // No mask is needed in this test, as no source pixel has anything in its top
                    // byte.
                    if (s != keyPixel)
                        expected = s;
                }
            }
            EXPECT_EQ(target.GetPixel(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zooms, TransparentBltScaling, ::testing::ValuesIn(kScaleCases), testflic::CaseName());

TEST(StretchBlt, ScalesEveryPixelAndOnlyWithSrcCopy)
{
    SourceDC src(2, 1);
    // The colour used as the key elsewhere; a plain stretch has to copy it like any other.
    src.Surface().SetPixel(0, 0, 0x00FF00FF);
    CSurface target(4, 2);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    EXPECT_FALSE(dest.StretchBlt(0, 0, 4, 2, src.DC(), 0, 0, 2, 1, 0x00EE0086));
    // The target was never filled, so this relies on a new surface starting out as zeros, and
    // shows that the refused operation drew nothing.
    EXPECT_EQ(Pixels(target), std::vector<DWORD>(8, 0));
    EXPECT_TRUE(dest.StretchBlt(0, 0, 4, 2, src.DC(), 0, 0, 2, 1, SRCCOPY));
    const DWORD a = 0x00FF00FF;
    const DWORD b = src.Surface().GetPixel(1, 0);
    // Two source columns spread over four give a, a, b, b, and the single source row is repeated.
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(Pixels(target), (std::vector<DWORD>{a, a, b, b, a, a, b, b}));
}

TEST(TransparentBlt, FromAContextWithNoBitmapCopiesNothing)
{
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    CBitmap none;
    // This bitmap object was never given a surface by CreateBitmap, so the context has a selection
    // but no pixels to read.
    mem.SelectObject(&none);
    CSurface target(3, 2);
    target.Fill(kBackground);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    // The return value is left unasserted; what counts is that no pixel changes and no changed
    // area is recorded.
    dest.TransparentBlt(0, 0, 3, 2, &mem, 0, 0, 3, 2, 0);
    EXPECT_EQ(Pixels(target), std::vector<DWORD>(6, kBackground));
    EXPECT_TRUE(AfxGetDCChangedRect(dest).IsRectEmpty());
}

TEST(BitBlt, CopiesEveryPixelAndOnlyWithSrcCopy)
{
    SourceDC src(3, 2);
    src.Surface().SetPixel(0, 0, 0x00FF00FF);
    CSurface target(3, 2);
    CDC dest;
    ASSERT_TRUE(dest.AttachSurface(&target));
    EXPECT_FALSE(dest.BitBlt(0, 0, 3, 2, src.DC(), 0, 0, 0x00EE0086));
    EXPECT_EQ(Pixels(target), std::vector<DWORD>(6, 0));
    // Starting at -1 drops source column 0, so source columns 1 and 2 land in target columns 0 and
    // 1. Target column 2 is not reached and keeps its initial zero.
    EXPECT_TRUE(dest.BitBlt(-1, 0, 3, 2, src.DC(), 0, 0, SRCCOPY));
    EXPECT_EQ(target.GetPixel(0, 0), src.Surface().GetPixel(1, 0));
    EXPECT_EQ(target.GetPixel(1, 1), src.Surface().GetPixel(2, 1));
    EXPECT_EQ(target.GetPixel(2, 0), 0u);
}

TEST(BitBlt, WithinOneSurfaceReadsNoPixelItHasWritten)
{
    // Source and target overlap in both directions.
    SourceDC src(4, 4);
    // The snapshot is needed because the copy overwrites its own source. A plain copy from the top
    // left would write (0, 0) to (1, 1) and then read that new value for (2, 2), spreading one
    // pixel down the diagonal.
    const std::vector<DWORD> before = Pixels(src.Surface());
    EXPECT_TRUE(src.DC()->BitBlt(1, 1, 3, 3, src.DC(), 0, 0, SRCCOPY));
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x)
            EXPECT_EQ(src.Surface().GetPixel(x, y), before[static_cast<std::size_t>((y - 1) * 4 + (x - 1))]);
    // Row 0 lies outside the copied area and must survive.
    EXPECT_EQ(src.Surface().GetPixel(3, 0), before[3]);
}

struct FillCase {
    const char* name;
    int x, y, cx, cy;
    // Right and bottom are exclusive: CRect(1, 1, 3, 2) holds the pixels (1, 1) and (2, 1). An
    // empty CRect() holds no point, so the whole target is expected to stay background.
    CRect filled;  // expected, within the 4 x 3 target
};

// "pastTopLeft" starts at -1 with size 2 x 3, which leaves column 0 of rows 0 and 1.
// "negativeWidth" must not fill leftwards from x = 3. "hugeWidth" ends exactly at x = 0, so it
// touches nothing.
const FillCase kFillCases[] = {
    {"inside", 1, 1, 2, 1, CRect(1, 1, 3, 2)},
    {"pastTopLeft", -1, -1, 2, 3, CRect(0, 0, 1, 2)},
    {"pastBottomRight", 2, 1, 9, 9, CRect(2, 1, 4, 3)},
    {"outside", 4, 0, 2, 2, CRect()},
    {"negativeWidth", 3, 0, -2, 2, CRect()},
    {"zeroHeight", 0, 1, 4, 0, CRect()},
    {"hugeWidth", -2147483647, 0, 2147483647, 1, CRect()},
};

class FillSolidRect : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillSolidRect, FillsTheClippedRectangleInThePixelLayout)
{
    const FillCase& c = GetParam();
    CSurface target(4, 3);
    target.Fill(kBackground);
    CDC dc;
    ASSERT_TRUE(dc.AttachSurface(&target));
    // The colour is given as a COLORREF, 0x00030201 as a number, and must arrive as pixel
    // 0x00010203, with red and blue exchanged.
    dc.FillSolidRect(c.x, c.y, c.cx, c.cy, RGB(0x01, 0x02, 0x03));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.GetPixel(x, y), c.filled.PtInRect(CPoint(x, y)) ? 0x00010203u : kBackground)
                << "at " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(Rectangles, FillSolidRect, ::testing::ValuesIn(kFillCases),
                         testflic::CaseName());

TEST(FillSolidRect, TheRectOverloadAndAMemoryContext)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(3, 3, 1, 32, nullptr));
    CDC mem;
    ASSERT_TRUE(mem.CreateCompatibleDC(nullptr));
    mem.FillSolidRect(CRect(0, 0, 3, 3), 0xFFFFFF);  // nothing selected: nothing drawn
    mem.SelectObject(&bitmap);
    // The rectangle gives edges, not a size: columns 1 and 2 of rows 0 and 1. Had the 3 and 2 been
    // taken as width and height, row 0 would look the same, so the overload is told apart by the
    // layout of the whole bitmap.
    mem.FillSolidRect(CRect(1, 0, 3, 2), 0xFFFFFF);
    EXPECT_EQ(Pixels(*bitmap.GetSurface()),
              (std::vector<DWORD>{0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0xFFFFFF, 0, 0, 0}));
}

TEST(DrawIcon, ChangesOnlyThePixelsInsideItsMask)
{
    // 3 x 2 icon; the ARGB alpha decides the mask.
    const DWORD argb[6] = {0xFF0000FF, 0x00FFFFFF, 0xFF00FF00,  //
                           0x10FF0000, 0xFFFF0000, 0xC0123456};
    HICON hIcon = AfxCreateIconFromARGB(3, 2, argb);
    ASSERT_NE(hIcon, nullptr);
    struct Case {
        int x, y;
    };
    // The positions put the icon inside, past the left edge, past the right and bottom edges,
    // above the top, and wholly off the target. DrawIcon must return TRUE for the last one as
    // well.
    for (const Case c : {Case{0, 0}, Case{-1, 0}, Case{2, 1}, Case{1, -1}, Case{4, 0}}) {
        CSurface target(4, 2);
        target.Fill(kBackground);
        CDC dc;
        ASSERT_TRUE(dc.AttachSurface(&target));
        EXPECT_TRUE(dc.DrawIcon(CPoint(c.x, c.y), hIcon));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                const int ix = x - c.x, iy = y - c.y;
                DWORD expected = kBackground;
                if (ix >= 0 && ix < 3 && iy >= 0 && iy < 2) {
                    const DWORD a = argb[iy * 3 + ix];
                    // The mask is all or nothing, with its threshold at 128: alpha 0x10 leaves the
                    // background, while 0xC0 draws 0x00123456 at full strength, without blending.
                    if ((a >> 24) >= 128)
                        expected = a & 0x00FFFFFF;
                }
                EXPECT_EQ(target.GetPixel(x, y), expected) << "icon at " << c.x << ", " << c.y << "; pixel " << x
                                                           << ", " << y;
            }
        }
    }
    CSurface target(1, 1);
    CDC dc;
    ASSERT_TRUE(dc.AttachSurface(&target));
    // The handle is kept past its destruction on purpose: drawing with it must fail with FALSE.
    // The 1 x 1 target gives the context a valid surface, so the handle is the reason for the
    // refusal.
    DestroyIcon(hIcon);
    EXPECT_FALSE(dc.DrawIcon(0, 0, hIcon));
}

TEST(ClipRect, LimitsEveryDrawingAndNarrowsOnly)
{
    CSurface target(4, 4);
    CDC dc;
    ASSERT_TRUE(dc.AttachSurface(&target));
    EXPECT_EQ(dc.GetClipBox(), CRect(0, 0, 4, 4));
    ASSERT_TRUE(dc.IntersectClipRect(1, 1, 9, 3));
    // Each call intersects with the clip already in force. The first leaves (1, 1, 4, 3) of the 4
    // x 4 surface and this one (1, 1, 3, 3); the parts reaching further out do not widen it again.
    ASSERT_TRUE(dc.IntersectClipRect(CRect(-5, 0, 3, 9)));
    EXPECT_EQ(dc.GetClipBox(), CRect(1, 1, 3, 3));
    // The copy below overwrites this white inside the clip, so the fill is checked by the pixels
    // outside it, which must still be 0.
    dc.FillSolidRect(0, 0, 4, 4, RGB(255, 255, 255));
    SourceDC src(4, 4);
    dc.BitBlt(0, 0, 4, 4, src.DC(), 0, 0, SRCCOPY);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(target.GetPixel(x, y), CRect(1, 1, 3, 3).PtInRect(CPoint(x, y)) ? src.Surface().GetPixel(x, y) : 0u);
    // Outside the clip SetPixel reports CLR_INVALID although the surface has such a pixel; inside,
    // it returns the colour that was set.
    EXPECT_EQ(dc.SetPixel(0, 0, 0xFFFFFF), CLR_INVALID);
    EXPECT_EQ(dc.SetPixel(1, 1, 0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(1, 1), 0xFFFFFFu);
    EXPECT_EQ(dc.GetPixel(4, 0), CLR_INVALID);
}

TEST(SurfaceDC, ReportsTheBoundsOfWhatChangedWhenDeleted)
{
    CSurface target(10, 10);
    // Declared outside the inner scope because the callback holds a reference to it and runs while
    // the context is being destroyed.
    std::vector<CRect> reports;
    {
        CDC dc;
        ASSERT_TRUE(dc.AttachSurface(&target, [&](const CRect& rc) { reports.push_back(rc); }));
        // Writes 0 onto a surface that already holds zeros. It still belongs in the report, so the
        // area tracked is what was drawn over, not where values differ.
        dc.FillSolidRect(2, 3, 2, 2, 0);
        SourceDC src(3, 3);
        dc.TransparentBlt(8, 7, 3, 3, src.DC(), 0, 0, 3, 3, 0);  // clipped to 8..10, 7..10
        EXPECT_TRUE(reports.empty());
    }
    // Two drawings give a single report, the rectangle around both: (2, 3, 4, 5) joined with (8,
    // 7, 10, 10) is (2, 3, 10, 10), including the untouched space between them.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], CRect(2, 3, 10, 10));

    reports.clear();
    {
        CDC dc;
        ASSERT_TRUE(dc.AttachSurface(&target, [&](const CRect& rc) { reports.push_back(rc); }));
        dc.FillSolidRect(20, 20, 2, 2, 0);
    }
    EXPECT_TRUE(reports.empty()) << "a context that changed nothing reported a change";
}

// A context given bands draws in the picture's coordinates: each band's part lands at its place
// on the surface, nothing outside the bands is drawn, and what changed is told in the surface's
// coordinates. The picture is 12 x 6; the surface holds its columns 2-5 of rows 1-4 at its left
// and its columns 9-11 of rows 0-2 right of them.
TEST(SurfaceDC, DrawsEachBandOfThePictureAtItsPlace)
{
    const std::vector<CSurfaceBand> bands = {{CRect(2, 1, 6, 5), CPoint(0, 0)}, {CRect(9, 0, 12, 3), CPoint(4, 0)}};
    // The picture's point shown by a surface pixel, or (-1, -1) for a pixel that shows none.
    const auto pictureAt = [&](int x, int y) {
        for (const CSurfaceBand& band : bands) {
            // Undoes a band's shift. Surface pixel (5, 2) gives (7, 3) for the first band, which
            // is outside it, and 5 - 4 + 9 = 10, 2 for the second, which is inside. Pixels (4, 3)
            // to (6, 3) match neither band.
            const CPoint pt(x - band.ptSurface.x + band.rcClient.left, y - band.ptSurface.y + band.rcClient.top);
            if (band.rcClient.PtInRect(pt))
                return pt;
        }
        return CPoint(-1, -1);
    };
    struct DrawCase {
        const char* name;
        // Plain function pointers, so the lambdas in the table must not capture anything; whatever
        // they need comes in as arguments or is a constant.
        void (*draw)(CDC& dc, CDC& src);
        // The picture's pixel as drawn, given the source's pixel at a point.
        DWORD (*pixel)(CPoint pt, const CSurface& src);
    };
    // In the zoomed cases one source pixel covers 2 x 2 picture pixels, hence the division by 2.
    // The transparent key 0x00000110 is source pixel (1, 0), shown at picture columns 2-3 of rows
    // 0-1; of these the first band holds only (2, 1) and (3, 1), which are surface pixels (0, 0)
    // and (1, 0).
    const DrawCase cases[] = {
        {"fill", [](CDC& dc, CDC&) { dc.FillSolidRect(0, 0, 12, 6, RGB(1, 2, 3)); },
         [](CPoint, const CSurface&) { return PixelFromColorref(RGB(1, 2, 3)); }},
        {"copy", [](CDC& dc, CDC& src) { dc.BitBlt(0, 0, 12, 6, &src, 0, 0, SRCCOPY); },
         [](CPoint pt, const CSurface& src) { return src.GetPixel(pt.x, pt.y); }},
        {"zoomed copy", [](CDC& dc, CDC& src) { dc.StretchBlt(0, 0, 12, 6, &src, 0, 0, 6, 3, SRCCOPY); },
         [](CPoint pt, const CSurface& src) { return src.GetPixel(pt.x / 2, pt.y / 2); }},
        {"zoomed transparent copy", [](CDC& dc, CDC& src) { dc.TransparentBlt(0, 0, 12, 6, &src, 0, 0, 6, 3, ColorrefFromPixel(0x00000110)); },
         [](CPoint pt, const CSurface& src) { return pt.x / 2 == 1 && pt.y / 2 == 0 ? kBackground : src.GetPixel(pt.x / 2, pt.y / 2); }},
        {"pixels", [](CDC& dc, CDC&) {
             // Goes over all 72 picture points, though the bands hold just 16 + 9 = 25 of them;
             // the others must be dropped without harm to the surface. Each point has its own
             // colour, so a misplaced one shows.
             for (int y = 0; y < 6; ++y)
                 for (int x = 0; x < 12; ++x)
                     dc.SetPixel(x, y, static_cast<COLORREF>(x << 8 | y));
         },
         [](CPoint pt, const CSurface&) { return PixelFromColorref(static_cast<COLORREF>(pt.x << 8 | pt.y)); }},
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        SourceDC src(12, 6);
        CSurface target(7, 4);
        target.Fill(kBackground);
        std::vector<CRect> reports;
        {
            CDC dc;
            ASSERT_TRUE(dc.AttachSurface(&target, [&](const CRect& rc) { reports.push_back(rc); }, bands));
            c.draw(dc, *src.DC());
            // The clip box is the rectangle around both bands, in picture coordinates. It includes
            // columns 6-8, which no band shows, so being inside the box does not mean a point can
            // be drawn.
            EXPECT_EQ(dc.GetClipBox(), CRect(2, 0, 12, 5));
        }
        for (int y = 0; y < target.GetHeight(); ++y) {
            for (int x = 0; x < target.GetWidth(); ++x) {
                const CPoint pt = pictureAt(x, y);
                const DWORD want = pt.x < 0 ? kBackground : c.pixel(pt, src.Surface());
                ASSERT_EQ(target.GetPixel(x, y), want) << "surface pixel " << x << "," << y;
            }
        }
        // Compares the whole list, so exactly one report is allowed, even for the case that sets
        // pixels one at a time. The bounds also take in the corner below the second band that no
        // drawing reached.
        EXPECT_EQ(reports, std::vector<CRect>{CRect(0, 0, 7, 4)});
    }

    // Pixels read back through the bands; a point between them, or a context given bands used
    // as a source, reads and copies nothing.
    CSurface target(7, 4);
    // Written directly in surface coordinates; through the second band this is picture point (10,
    // 2), read back below.
    target.SetPixel(5, 2, 0x00ABCDEF);
    CDC dc;
    ASSERT_TRUE(dc.AttachSurface(&target, {}, bands));
    EXPECT_EQ(dc.GetPixel(10, 2), ColorrefFromPixel(0x00ABCDEF));
    EXPECT_EQ(dc.GetPixel(7, 2), CLR_INVALID);
    // The clip is given in picture coordinates and its right edge is exclusive, so column 10 is
    // now cut off although its band still shows it.
    dc.IntersectClipRect(0, 0, 10, 6);
    EXPECT_EQ(dc.SetPixel(10, 2, 0), CLR_INVALID) << "drawn outside the clip rectangle";
    CSurface other(4, 4);
    CDC dcOther;
    ASSERT_TRUE(dcOther.AttachSurface(&other));
    // The source point (2, 1) is the first band's own corner, so the refusal comes from the source
    // having bands and not from a point outside them.
    EXPECT_FALSE(dcOther.BitBlt(0, 0, 4, 4, &dc, 2, 1, SRCCOPY));
}

}  // namespace
