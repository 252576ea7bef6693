// The sheet written as PNG and read back with libpng: the palette image, RGBA and RGB are each
// the picture of the viewer's own sheet (sheet/), pixel for pixel, and the palette image keeps
// the frames' indices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
            const unsigned long expected = bTransparent ? 0 : static_cast<unsigned long>(pixel) << 8 | 255;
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
            DWORD entry = flic.GetFramePalette(0)[i];
            if (bAlpha && (entry & 0xFFFFFF) == ColorrefFromPixel(key))
                entry = 0;  // no colour under transparency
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

// 1 row of 2 frames of 9 x 7: frame 0 holds three opaque pixels of three colours (and one of
// entry 7, the key's colour, transparent too); frame 1 is wholly transparent.
Bytes SparseFile()
{
    const std::vector<unsigned long> entries{0x112233, 0x445566, 0x778899, 0, 0, 0, 0xFF00FF};
    std::vector<Bytes> frames;
    for (int k = 0; k < 2; ++k) {
        Bytes pixels(63, 255);
        if (k == 0) {
            pixels[1 * 9 + 1] = 1;
            pixels[1 * 9 + 7] = 2;
            pixels[5 * 9 + 4] = 3;
            pixels[3 * 9 + 4] = 7;
        }
        std::vector<Bytes> chunks;
        if (k == 0) {
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(1, entries)));
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(255, {0xFF00FF})));
        }
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(9, 7, pixels)));
        frames.push_back(Frame(chunks));
    }
    return File({.width = 9, .height = 7, .rows = 1, .lastColumn = 1}, frames);
}

// --bleed: every transparent pixel keeps alpha 0 and takes the colour of an opaque pixel of its
// own cell at the fewest steps (to any of the eight neighbours), found here by trying them all;
// opaque pixels are untouched, and a cell with no opaque pixel stays (0, 0, 0, 0).
TEST(SheetPngBleed, TransparentPixelsTakeTheNearestOpaqueColour)
{
    for (const SheetCase& c : {SheetCase{"sparse", [] { return WriteTempFile("sparse.flc", SparseFile()); }}, kSheets[0]}) {
        SCOPED_TRACE(c.name);
        CFlicFile flic;
        flic.Load(CString(c.makeFile()));
        const CSheetLayout layout = CSheetLayout::Of(flic);
        const std::string path = (fs::temp_directory_path() / ("kovalin-bleed-" + std::to_string(::getpid()) + ".png")).string();
        const CSheetPng plain(flic, layout, {});
        const CSheetPng bled(flic, layout, {.bBleed = true});
        WritePngFile(path, plain.GetFormat(), [&plain](UINT y, BYTE* pRow) { plain.GetRow(y, pRow); });
        const testpng::PngFile before = testpng::ReadPngFile(path);
        WritePngFile(path, bled.GetFormat(), [&bled](UINT y, BYTE* pRow) { bled.GetRow(y, pRow); });
        const testpng::PngFile after = testpng::ReadPngFile(path);
        fs::remove(path);
        ASSERT_EQ(after.error, "");
        EXPECT_EQ(after.colorType, PNG_COLOR_TYPE_RGBA);
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);

        // The sample's first cell only: trying every pixel is quadratic.
        const unsigned nCells = c.name == std::string("sparse") ? 2 : 1;
        const unsigned w = static_cast<unsigned>(layout.nCellWidth), h = static_cast<unsigned>(layout.nCellHeight);
        int nBled = 0;
        for (unsigned cell = 0; cell < nCells; ++cell)
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = cell * w; x < (cell + 1) * w; ++x) {
                    const unsigned long was = before.RgbaAt(x, y), is = after.RgbaAt(x, y);
                    if ((was & 0xFF) != 0) {
                        ASSERT_EQ(is, was) << "opaque at " << x << ", " << y;
                        continue;
                    }
                    ASSERT_EQ(is & 0xFF, 0u) << "alpha at " << x << ", " << y;
                    unsigned best = ~0u;
                    std::vector<unsigned long> nearest;
                    for (unsigned v = 0; v < h; ++v)
                        for (unsigned u = cell * w; u < (cell + 1) * w; ++u) {
                            if ((before.RgbaAt(u, v) & 0xFF) == 0)
                                continue;
                            const unsigned d = std::max(u > x ? u - x : x - u, v > y ? v - y : y - v);
                            if (d < best)
                                best = d, nearest.clear();
                            if (d == best)
                                nearest.push_back(before.RgbaAt(u, v) & ~0xFFUL);
                        }
                    if (nearest.empty()) {
                        ASSERT_EQ(is, 0u) << "no opaque pixel in the cell, at " << x << ", " << y;
                        continue;
                    }
                    ++nBled;
                    ASSERT_NE(std::find(nearest.begin(), nearest.end(), is), nearest.end())
                        << "at " << x << ", " << y << ": " << std::hex << is;
                }
        EXPECT_GT(nBled, 0);
    }
}

// The export asks for rows on several threads at once, in no set order, while the frames are
// still being bled: every thread must get the rows a single one gets, whichever thread bled
// their frames. A sheet dropped before any row is asked for stops its bleeding.
TEST(SheetPngBleed, RowsAskedOnSeveralThreadsAtOnce)
{
    CFlicFile flic;
    flic.Load(CString(Sample()));
    const CSheetLayout layout = CSheetLayout::Of(flic);
    { const CSheetPng dropped(flic, layout, {.bBleed = true}); }

    const CSheetPng alone(flic, layout, {.bBleed = true});
    const UINT nHeight = alone.GetFormat().nHeight;
    const std::size_t nRowBytes = alone.GetFormat().GetRowBytes();
    std::vector<BYTE> expected(nRowBytes * nHeight);
    for (UINT y = 0; y < nHeight; ++y)
        alone.GetRow(y, expected.data() + y * nRowBytes);

    const CSheetPng shared(flic, layout, {.bBleed = true});
    constexpr UINT kThreads = 4;
    std::vector<UINT> nWrong(kThreads);
    {
        std::vector<std::jthread> threads;
        for (UINT t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                std::vector<BYTE> row(nRowBytes);
                // Each from its own row on, the last thread backwards.
                for (UINT i = 0; i < nHeight; ++i) {
                    const UINT y = t + 1 == kThreads ? nHeight - 1 - i : (t * nHeight / kThreads + i) % nHeight;
                    shared.GetRow(y, row.data());
                    nWrong[t] += std::memcmp(row.data(), expected.data() + y * nRowBytes, nRowBytes) != 0;
                }
            });
    }
    for (UINT t = 0; t < kThreads; ++t)
        EXPECT_EQ(nWrong[t], 0u) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetPng, ::testing::Combine(::testing::ValuesIn(kSheets), ::testing::ValuesIn(kOptions)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
                         });

}  // namespace
