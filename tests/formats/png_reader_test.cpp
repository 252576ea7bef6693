// The PNG reader on every colour type and bit depth that libpng writes, and on broken files: each
// ends in the pixels the fixture spelled out or in a message that says what is wrong.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "platform/core/file_error.h"
#include "formats/png_reader.h"
#include "tests/support/case_name.h"
#include "tests/support/png_fixture.h"

namespace {

using testpng::Bytes;
using testpng::PngDescription;

constexpr LONGLONG kNoLimit = LONGLONG{1} << 40;

struct RgbaCase {
    const char* name;
    PngDescription picture;
    Bytes rgba;  // what the reader must give, 4 bytes a pixel
};

PngDescription Describe(int w, int h, int colorType, int depth, std::vector<unsigned> samples)
{
    PngDescription s;
    s.width = w;
    s.height = h;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.samples = std::move(samples);
    return s;
}

PngDescription WithTrns(PngDescription s, std::vector<unsigned> colour)
{
    s.trnsColour = std::move(colour);
    return s;
}

PngDescription Interlaced(PngDescription s)
{
    s.bInterlaced = true;
    return s;
}

// 9 x 9 RGBA pixels that differ everywhere, so a misplaced Adam7 pass shows.
std::vector<unsigned> Pattern9()
{
    std::vector<unsigned> v;
    for (unsigned i = 0; i < 81; ++i)
        v.insert(v.end(), {i, 255 - i, (i * 37) % 256, i % 2 == 0 ? 255u : 100u});
    return v;
}

const RgbaCase kRgbaCases[] = {
    {"Grey1", Describe(4, 1, PNG_COLOR_TYPE_GRAY, 1, {0, 1, 1, 0}),
     {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}},
    {"Grey2", Describe(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0, 1, 2, 3}),
     {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    {"Grey4", Describe(2, 2, PNG_COLOR_TYPE_GRAY, 4, {0, 5, 10, 15}),
     {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255}},
    {"Grey8WithTransparentGrey", WithTrns(Describe(3, 1, PNG_COLOR_TYPE_GRAY, 8, {7, 8, 7}), {7}),
     {7, 7, 7, 0, 8, 8, 8, 255, 7, 7, 7, 0}},
    {"Grey16", Describe(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x1212, 0xFEFE}), {0x12, 0x12, 0x12, 255, 0xFE, 0xFE, 0xFE, 255}},
    {"GreyAlpha8", Describe(2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {10, 0, 200, 127}), {10, 10, 10, 0, 200, 200, 200, 127}},
    {"GreyAlpha16", Describe(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {0x4040, 0x8080}), {0x40, 0x40, 0x40, 0x80}},
    {"Rgb8WithTransparentColour",
     WithTrns(Describe(2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6}), {4, 5, 6}), {1, 2, 3, 255, 4, 5, 6, 0}},
    {"Rgb16", Describe(2, 1, PNG_COLOR_TYPE_RGB, 16, {0x0101, 0x8080, 0xFFFF, 0, 0x3333, 0xCCCC}),
     {1, 0x80, 0xFF, 255, 0, 0x33, 0xCC, 255}},
    {"Rgba8", Describe(2, 1, PNG_COLOR_TYPE_RGBA, 8, {1, 2, 3, 4, 250, 251, 252, 253}), {1, 2, 3, 4, 250, 251, 252, 253}},
    {"Rgba16", Describe(1, 1, PNG_COLOR_TYPE_RGBA, 16, {0x1111, 0x2222, 0x3333, 0x7F7F}), {0x11, 0x22, 0x33, 0x7F}},
    {"Rgba8Interlaced", Interlaced(Describe(9, 9, PNG_COLOR_TYPE_RGBA, 8, Pattern9())),
     [] {
         const std::vector<unsigned> v = Pattern9();
         return Bytes(v.begin(), v.end());
     }()},
};

class RgbaPng : public testing::TestWithParam<RgbaCase> {};

TEST_P(RgbaPng, ReadsAsEightBitRgba)
{
    const RgbaCase& c = GetParam();
    const Bytes file = testpng::WritePng(c.picture);
    const CPngImage image = ReadPngBytes(file.data(), file.size(), "sheet.png", kNoLimit);
    EXPECT_FALSE(image.m_bPalette);
    EXPECT_EQ(image.m_nWidth, c.picture.width);
    EXPECT_EQ(image.m_nHeight, c.picture.height);
    EXPECT_EQ(Bytes(image.m_pixels.begin(), image.m_pixels.end()), c.rgba);
}

// Keeps the rows it is given, in the order they came.
class CRowRecorder final : public CPngRowSink {
public:
    void BeginRows(LONG nWidth, LONG nHeight) override
    {
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }
    void TakeRow(const BYTE* pRow, LONG y) override
    {
        EXPECT_EQ(y, m_nRows++);
        m_rgba.insert(m_rgba.end(), pRow, pRow + 4 * m_nWidth);
    }
    LONG m_nWidth = 0, m_nHeight = 0, m_nRows = 0;
    Bytes m_rgba;
};

// Row by row, the same pixels; an interlaced image is still read whole, as its rows come in passes.
TEST_P(RgbaPng, GivesTheSameRowsToASink)
{
    const RgbaCase& c = GetParam();
    const Bytes file = testpng::WritePng(c.picture);
    CRowRecorder rows;
    const CPngImage image = ReadPngBytes(file.data(), file.size(), "sheet.png", kNoLimit, &rows);
    EXPECT_EQ(image.m_nWidth, c.picture.width);
    if (c.picture.bInterlaced) {
        EXPECT_EQ(Bytes(image.m_pixels.begin(), image.m_pixels.end()), c.rgba);
        EXPECT_EQ(rows.m_nRows, 0);
    } else {
        EXPECT_TRUE(image.m_pixels.empty());
        EXPECT_EQ(rows.m_nHeight, c.picture.height);
        EXPECT_EQ(rows.m_nRows, c.picture.height);
        EXPECT_EQ(rows.m_rgba, c.rgba);
    }
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, RgbaPng, testing::ValuesIn(kRgbaCases), testflic::CaseName());

struct PaletteCase {
    const char* name;
    int depth;
    bool bInterlaced;
    std::size_t entries;
    std::size_t transparent;  // entries with a tRNS value
};

const PaletteCase kPaletteCases[] = {
    {"OneBit", 1, false, 2, 0},
    {"TwoBitsWithTransparency", 2, false, 4, 2},
    {"FourBitsInterlaced", 4, true, 16, 16},
    {"EightBitsShortPalette", 8, false, 40, 1},
    {"EightBitsInterlaced", 8, true, 256, 3},
};

class PalettePng : public testing::TestWithParam<PaletteCase> {};

TEST_P(PalettePng, KeepsIndicesPaletteAndTransparency)
{
    const PaletteCase& c = GetParam();
    PngDescription picture = Describe(9, 7, PNG_COLOR_TYPE_PALETTE, c.depth, {});
    picture.bInterlaced = c.bInterlaced;
    for (int i = 0; i < 63; ++i)
        picture.samples.push_back(static_cast<unsigned>(static_cast<std::size_t>(i * 7 + 3) % c.entries));
    for (std::size_t i = 0; i < c.entries; ++i)
        picture.palette.push_back({static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3)});
    for (std::size_t i = 0; i < c.transparent; ++i)
        picture.trnsAlpha.push_back(static_cast<BYTE>(i * 50));

    const Bytes file = testpng::WritePng(picture);
    const CPngImage image = ReadPngBytes(file.data(), file.size(), "sheet.png", kNoLimit);
    ASSERT_TRUE(image.m_bPalette);
    EXPECT_EQ(Bytes(image.m_pixels.begin(), image.m_pixels.end()), Bytes(picture.samples.begin(), picture.samples.end()));
    std::array<bool, 256> used{};
    for (unsigned index : picture.samples)
        used[index] = true;
    EXPECT_EQ(image.m_used, used);
    ASSERT_EQ(image.m_palette.size(), c.entries);
    ASSERT_EQ(image.m_alpha.size(), c.entries);
    for (std::size_t i = 0; i < c.entries; ++i) {
        const testpng::Rgb& e = picture.palette[i];
        EXPECT_EQ(image.m_palette[i], DWORD{e.r} | DWORD{e.g} << 8 | DWORD{e.b} << 16) << "entry " << i;
        EXPECT_EQ(image.m_alpha[i], i < c.transparent ? picture.trnsAlpha[i] : 255) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, PalettePng, testing::ValuesIn(kPaletteCases), testflic::CaseName());

// A palette image large enough to have its entries marked on a thread of its own, band by band,
// of a height that leaves a part band at the end: 1001 x 1003.
constexpr int kLargeWidth = 1001, kLargeHeight = 1003;

// Entries that only the last rows use are marked too.
TEST(LargePalettePng, MarksTheEntriesItsLastRowsUse)
{
    Bytes indices(std::size_t{kLargeWidth} * kLargeHeight, 0);
    const std::size_t lastRow = std::size_t{kLargeWidth} * (kLargeHeight - 1);
    indices[lastRow - 1] = 3;                // the end of the next to last row
    indices[lastRow + kLargeWidth - 1] = 5;  // the image's last pixel
    std::vector<testpng::Rgb> palette(8, testpng::Rgb{9, 9, 9});
    const Bytes file = testpng::WriteIndexed(kLargeWidth, kLargeHeight, indices, palette);
    const CPngImage image = ReadPngBytes(file.data(), file.size(), "sheet.png", kNoLimit);
    std::array<bool, 256> used{};
    used[0] = used[3] = used[5] = true;
    EXPECT_EQ(image.m_used, used);
    EXPECT_TRUE(Bytes(image.m_pixels.begin(), image.m_pixels.end()) == indices);
}

// ---- broken files ----

Bytes Valid()
{
    Bytes rgba;
    for (int i = 0; i < 64 * 64; ++i)
        rgba.insert(rgba.end(), {static_cast<BYTE>(i), static_cast<BYTE>(i * 7), static_cast<BYTE>(i >> 4), 255});
    return testpng::WriteRgba(64, 64, rgba);
}

Bytes Truncated(std::size_t keep)
{
    Bytes b = Valid();
    b.resize(keep);
    return b;
}

// The IHDR chunk starts right after the 8-byte signature; width and height are its first fields.
Bytes WithSize(unsigned long width, unsigned long height)
{
    Bytes b = Valid();
    testpng::PatchChunk(b, 8, 0, width);
    testpng::PatchChunk(b, 8, 4, height);
    return b;
}

// An APNG: an animation control chunk (2 frames, played for ever) between the header and the
// image data, which other readers show as the animation's default image.
Bytes Animated()
{
    Bytes b = Valid();
    const std::size_t afterHeader = 8 + 12 + 13;
    const Bytes control = {0, 0, 0, 8, 'a', 'c', 'T', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(afterHeader), control.begin(), control.end());
    testpng::PatchChunk(b, afterHeader, 0, 2);
    return b;
}

// A palette PNG of entries 0 and 1 in turn whose pixel (x, y) asks for entry 2 of a palette of 2;
// the palette chunk is shortened after libpng wrote it whole.
Bytes IndexPastThePalette(int width, int height, int x, int y)
{
    Bytes indices(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<BYTE>(i % 2);
    indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] = 2;
    Bytes b = testpng::WriteIndexed(width, height, indices, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    const std::size_t plte = 8 + 12 + 13;
    EXPECT_EQ(std::string(b.begin() + plte + 4, b.begin() + plte + 8), "PLTE");
    const auto third = b.begin() + static_cast<std::ptrdiff_t>(plte + 8 + 6);
    b.erase(third, third + 3);
    b[plte + 3] = 6;
    testpng::PatchChunk(b, plte, 0, 0x01020304);  // the bytes as they were: only the CRC is made anew
    return b;
}

struct BrokenCase {
    const char* name;
    Bytes bytes;
    LONGLONG maxPixels;
    std::string message;
};

const BrokenCase kBrokenCases[] = {
    {"Empty", {}, kNoLimit, "sheet.png is not a PNG file."},
    {"AGif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, kNoLimit, "sheet.png is not a PNG file."},
    {"SignatureOnly", Truncated(8), kNoLimit, "sheet.png is truncated: it ends before its image data does."},
    {"CutInTheImageData", Truncated(Valid().size() / 2), kNoLimit,
     "sheet.png is truncated: it ends before its image data does."},
    {"NoEndChunk", Truncated(Valid().size() - 12), kNoLimit,
     "sheet.png is truncated: it ends before its image data does."},
    {"ZeroByZero", WithSize(0, 0), kNoLimit, "sheet.png has no pixels: its header says 0 pixels wide or high."},
    {"ZeroHigh", WithSize(64, 0), kNoLimit, "sheet.png has no pixels: its header says 0 pixels wide or high."},
    {"DamagedHeader",
     [] {
         Bytes b = Valid();
         b[20] ^= 1;  // the height, without mending the CRC
         return b;
     }(),
     kNoLimit, "sheet.png is not a valid PNG file: IHDR: CRC error."},
    {"OverThePixelLimit", Valid(), 64 * 64 - 1,
     "sheet.png is 64 x 64 pixels; at most 4095 pixels fit in a grid file's frames."},
    // A header promising a huge picture is refused before anything of that size is allocated.
    {"HugeHeaderTinyFile", WithSize(1000000, 1000000), 1 << 25,
     "sheet.png is 1000000 x 1000000 pixels; at most 33554432 pixels fit in a grid file's frames."},
    {"AnAnimatedPng", Animated(), kNoLimit, "sheet.png is an animated PNG; pack reads one still sheet."},
    {"AnIndexPastThePalette", IndexPastThePalette(3, 2, 1, 1), kNoLimit,
     "sheet.png has the palette index 2 at pixel (1, 1), past the last of its 2 palette entries."},
    {"LargeWithAnIndexPastThePaletteInItsLastRow", IndexPastThePalette(kLargeWidth, kLargeHeight, 999, 1002), kNoLimit,
     "sheet.png has the palette index 2 at pixel (999, 1002), past the last of its 2 palette entries."},
    {"LargeCutInTheImageData",
     [] {
         Bytes b = IndexPastThePalette(kLargeWidth, kLargeHeight, 0, 0);
         b.resize(b.size() * 3 / 4);
         return b;
     }(),
     kNoLimit, "sheet.png is truncated: it ends before its image data does."},
};

class BrokenPng : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenPng, FailsWithItsOwnMessage)
{
    const BrokenCase& c = GetParam();
    for (const bool bRows : {false, true}) {
        CRowRecorder rows;
        try {
            ReadPngBytes(c.bytes.data(), c.bytes.size(), "sheet.png", c.maxPixels, bRows ? &rows : nullptr);
            ADD_FAILURE() << "read without a failure, rows to a sink: " << bRows;
        } catch (const CFileError& e) {
            EXPECT_EQ(e.GetErrorMessage().str(), c.message) << "rows to a sink: " << bRows;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenPng, testing::ValuesIn(kBrokenCases), testflic::CaseName());

TEST(PngFile, ReadsAFileAndNamesOneThatIsMissing)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kovalin-png-" + std::to_string(::getpid()) + ".png")).string();
    testpng::WriteFile(path, Valid());
    EXPECT_EQ(ReadPngFile(path, kNoLimit).m_nWidth, 64);
    std::filesystem::remove(path);
    try {
        ReadPngFile(path, kNoLimit);
        ADD_FAILURE() << "read a missing file";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.GetErrorMessage().str(), path + " was not found.");
    }
}

}  // namespace
