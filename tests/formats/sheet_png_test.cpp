// The sheet written as PNG and read back with libpng: the palette image, RGBA and RGB are each
// the picture of the viewer's own sheet (sheet/), pixel for pixel, and the palette image keeps
// the frames' indices.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <png.h>
#include <unistd.h>

#include "formats/sheet_png.h"
#include "platform/gdi/gdi_object.h"
#include "sheet/sprite_sheet.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

using namespace testflic;

// 3 rows x 2 columns of 3 x 2 frames. Entries 7 and 9 have the key's colour, so they are
// transparent too; entry 8 differs from the key in blue only.
Bytes DuplicateKeyFile()
{
    std::vector<unsigned long> entries(256);
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = (i * 0x010305UL) & 0xFFFFFF;
    entries[255] = entries[7] = entries[9] = 0x336699;
    entries[8] = 0x33669A;
    std::vector<Bytes> frames;
    for (int k = 0; k < 6; ++k) {
        Bytes pixels;
        for (int i = 0; i < 6; ++i)
            pixels.push_back(static_cast<BYTE>(k == 5 ? 255 : (k * 6 + i) % 11));
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, entries)));
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(3, 2, pixels)));
        frames.push_back(Frame(chunks));
    }
    return File({.width = 3, .height = 2, .rows = 3, .lastColumn = 1}, frames);
}

// Nine rows of one 1 x 1 frame each.
Bytes NineRowFile()
{
    std::vector<Bytes> frames;
    for (int k = 0; k < 9; ++k) {
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(250, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0, 0xFFFFFF})));
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(1, 1, {static_cast<BYTE>(250 + k % 6)})));
        frames.push_back(Frame(chunks));
    }
    return File({.width = 1, .height = 1, .rows = 9, .lastColumn = 0}, frames);
}

struct SheetCase {
    const char* name;
    std::string (*makeFile)();
};

std::string Sample()
{
    return std::string(KOVALIN_SOURCE_DIR) + "/samples/walker.flc";
}

const SheetCase kSheets[] = {
    {"sample", Sample},
    {"duplicateKey", [] { return WriteTempFile("duplicate-key.flc", DuplicateKeyFile()); }},
    {"nineRows", [] { return WriteTempFile("nine-rows.flc", NineRowFile()); }},
};

struct OptionCase {
    const char* name;
    CSheetPngOptions options;
    int colorType;
};

const OptionCase kOptions[] = {
    {"palette", {.bRgba = false, .bAlpha = true}, PNG_COLOR_TYPE_PALETTE},
    {"paletteNoAlpha", {.bRgba = false, .bAlpha = false}, PNG_COLOR_TYPE_PALETTE},
    {"rgba", {.bRgba = true, .bAlpha = true}, PNG_COLOR_TYPE_RGBA},
    {"rgb", {.bRgba = true, .bAlpha = false}, PNG_COLOR_TYPE_RGB},
};

class SheetPng : public ::testing::TestWithParam<std::tuple<SheetCase, OptionCase>> {};

TEST_P(SheetPng, IsTheViewersSheetPixelForPixel)
{
    const auto& [sheetCase, optionCase] = GetParam();
    CFlicFile flic;
    flic.Load(CString(sheetCase.makeFile()));
    CSpriteSheet viewer;
    viewer.Build(&flic);
    const CSurface& surface = *viewer.GetSurface();
    const DWORD key = PixelFromColorref(viewer.m_crTransparent);

    const CSheetLayout layout = CSheetLayout::Of(flic);
    const CSheetPng sheet(flic, layout, optionCase.options);
    const std::string path = (fs::temp_directory_path() / ("kovalin-sheet-png-" + std::to_string(::getpid()) + ".png")).string();
    WritePngFile(path, sheet.GetFormat(), [&sheet](UINT y, BYTE* pRow) { sheet.GetRow(y, pRow); });
    const testpng::PngFile png = testpng::ReadPngFile(path);
    fs::remove(path);
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.colorType, optionCase.colorType);
    EXPECT_EQ(png.bitDepth, 8);
    ASSERT_EQ(png.width, static_cast<unsigned>(surface.GetWidth()));
    ASSERT_EQ(png.height, static_cast<unsigned>(surface.GetHeight()));

    const bool bAlpha = optionCase.options.bAlpha;
    int nTransparent = 0;
    for (unsigned y = 0; y < png.height; ++y) {
        const DWORD* pRow = surface.GetRow(static_cast<int>(y));
        for (unsigned x = 0; x < png.width; ++x) {
            const DWORD pixel = pRow[x] & 0x00FFFFFF;
            const bool bTransparent = bAlpha && pixel == key;
            nTransparent += bTransparent ? 1 : 0;
            const unsigned long expected = static_cast<unsigned long>(pixel) << 8 | (bTransparent ? 0 : 255);
            ASSERT_EQ(png.RgbaAt(x, y), expected) << "at " << x << ", " << y;
        }
    }
    EXPECT_GT(nTransparent, bAlpha ? 0 : -1) << "the fixture shows no transparency";

    if (png.colorType == PNG_COLOR_TYPE_PALETTE) {
        // The frames' own indices, frame 0's palette, and a transparency entry for every index.
        const LONG W = viewer.m_nWidth;
        const LONG H = viewer.m_nHeight;
        for (unsigned y = 0; y < png.height; ++y)
            for (unsigned x = 0; x < png.width; ++x) {
                const LONGLONG k = LONGLONG{static_cast<LONG>(y) / H} * viewer.m_nCols + static_cast<LONG>(x) / W;
                const BYTE index = flic.GetFramePixels(k)[(y % H) * W + x % W];
                ASSERT_EQ(png.raw[std::size_t{y} * png.width + x], index) << "at " << x << ", " << y;
            }
        ASSERT_EQ(png.palette.size(), 3u * 256);
        for (int i = 0; i < 256; ++i) {
            const DWORD entry = flic.GetFramePalette(0)[i];
            EXPECT_EQ(png.palette[3 * i], entry & 0xFF);
            EXPECT_EQ(png.palette[3 * i + 1], (entry >> 8) & 0xFF);
            EXPECT_EQ(png.palette[3 * i + 2], (entry >> 16) & 0xFF);
        }
        ASSERT_EQ(png.transparency.size(), bAlpha ? 256u : 0u);
        for (std::size_t i = 0; i < png.transparency.size(); ++i)
            EXPECT_EQ(png.transparency[i], (flic.GetFramePalette(0)[i] & 0xFFFFFF) == ColorrefFromPixel(key) ? 0 : 255)
                << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetPng, ::testing::Combine(::testing::ValuesIn(kSheets), ::testing::ValuesIn(kOptions)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
