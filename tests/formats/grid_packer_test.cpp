// The colour rules of pack on sheets built pixel by pixel, the grid's fit, and the written file
// read back by the loader and by the strict reference decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flic/flic_writer.h"
#include "formats/grid_packer.h"
#include "platform/core/file_error.h"
#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"
#include "tests/support/png_fixture.h"
#include "tests/support/reference_decoder.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Plain(const CPixelBytes& pixels)
{
    return Bytes(pixels.begin(), pixels.end());
}

constexpr DWORD kMagenta = 0xFF00FF;

DWORD Rgb(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}

struct Pixel {
    DWORD colour;
    BYTE alpha;
};

CPngImage Rgba(const std::vector<Pixel>& pixels)
{
    CPngImage png;
    png.m_nWidth = static_cast<LONG>(pixels.size());
    png.m_nHeight = 1;
    for (const Pixel& p : pixels)
        png.m_pixels.insert(png.m_pixels.end(), {static_cast<BYTE>(p.colour), static_cast<BYTE>(p.colour >> 8),
                                                 static_cast<BYTE>(p.colour >> 16), p.alpha});
    return png;
}

struct Entry {
    DWORD colour;
    BYTE alpha;
};

// A palette PNG of one row; entries not listed are black and opaque, as a short PLTE leaves them.
CPngImage Indexed(const Bytes& indices, const std::vector<Entry>& entries)
{
    CPngImage png;
    png.m_nWidth = static_cast<LONG>(indices.size());
    png.m_nHeight = 1;
    png.m_bPalette = true;
    png.m_pixels.assign(indices.begin(), indices.end());
    for (BYTE i : indices)
        png.m_used[i] = true;  // as the reader marks them
    for (const Entry& e : entries) {
        png.m_palette.push_back(e.colour);
        png.m_alpha.push_back(e.alpha);
    }
    return png;
}

// A 256-entry palette: the given entries, black elsewhere.
CPaletteEntries Palette(const std::vector<std::pair<int, DWORD>>& entries)
{
    CPaletteEntries p{};
    for (const auto& [i, colour] : entries)
        p[static_cast<std::size_t>(i)] = colour;
    return p;
}

const DWORD A = Rgb(10, 20, 30), B = Rgb(200, 100, 0), C = Rgb(1, 2, 3), K = Rgb(9, 8, 7), X = Rgb(60, 70, 80);

struct OwnCase {
    const char* name;
    CPngImage png;
    Bytes indices;
    CPaletteEntries palette;
};

std::vector<Entry> Opaque(int n, DWORD colour)
{
    return std::vector<Entry>(static_cast<std::size_t>(n), Entry{colour, 255});
}

std::vector<Entry> With(std::vector<Entry> entries, int i, Entry e)
{
    if (entries.size() <= static_cast<std::size_t>(i))
        entries.resize(static_cast<std::size_t>(i) + 1, Entry{0, 255});
    entries[static_cast<std::size_t>(i)] = e;
    return entries;
}

// Entries 0..255 all distinct and opaque: 0 is A, 255 is X, the others grey.
std::vector<Entry> FullPalette()
{
    std::vector<Entry> e;
    for (unsigned i = 0; i < 256; ++i)
        e.push_back({Rgb(i, i, i), 255});
    e[0] = {A, 255};
    e[255] = {X, 255};
    return e;
}

CPaletteEntries FullEntries()
{
    CPaletteEntries p{};
    const std::vector<Entry> e = FullPalette();
    for (std::size_t i = 0; i < 256; ++i)
        p[i] = e[i].colour;
    return p;
}

const OwnCase kOwnCases[] = {
    // Any other PNG: opaque colours in order of first appearance, the key from the first
    // transparent pixel.
    {"RgbaInOrderOfFirstAppearance", Rgba({{A, 255}, {B, 255}, {K, 0}, {A, 255}, {C, 200}, {X, 10}}),
     {0, 1, 255, 0, 2, 255}, Palette({{0, A}, {1, B}, {2, C}, {255, K}})},
    {"RgbaAlphaBelow128IsTransparent", Rgba({{A, 128}, {B, 127}}), {0, 255}, Palette({{0, A}, {255, B}})},
    {"RgbaWithoutTransparencyKeyIsMagenta", Rgba({{A, 255}, {B, 255}}), {0, 1}, Palette({{0, A}, {1, B}, {255, kMagenta}})},
    // The viewer hides every pixel of the key's colour: an opaque pixel of it moves the key.
    {"RgbaKeyColourShownOpaque", Rgba({{K, 0}, {K, 255}}), {255, 0}, Palette({{0, K}, {255, kMagenta}})},
    {"RgbaMagentaShownOpaque", Rgba({{kMagenta, 255}}), {0}, Palette({{0, kMagenta}, {255, Rgb(255, 0, 254)}})},
    // A palette PNG keeps its palette and indices.
    {"PaletteWithTransparentEntry255", Indexed({0, 1, 255, 1}, With({{A, 255}, {B, 255}}, 255, {K, 0})),
     {0, 1, 255, 1}, Palette({{0, A}, {1, B}, {255, K}})},
    {"PaletteTransparentEntrySwappedWith255", Indexed({0, 1, 255}, With({{K, 0}, {B, 255}}, 255, {X, 255})),
     {255, 1, 0}, Palette({{0, X}, {1, B}, {255, K}})},
    // Transparent entries of the key's colour stay (export marks every such entry); one of
    // another colour would show in the viewer, so its pixels take the key.
    {"PaletteSeveralTransparentEntries",
     Indexed({3, 7, 9, 1}, With(With(With(Opaque(3, B), 3, {K, 0}), 7, {K, 0}), 9, {X, 0})), {255, 7, 255, 1},
     Palette({{0, B}, {1, B}, {2, B}, {7, K}, {9, X}, {255, K}})},
    {"PaletteAlphaBelow128IsTransparent", Indexed({0, 1}, {{A, 127}, {B, 128}}), {255, 1},
     Palette({{0, 0}, {1, B}, {255, A}})},
    {"PaletteWithoutTransparencyEntry255Unused", Indexed({0, 1}, With({{A, 255}, {B, 255}}, 255, {X, 255})), {0, 1},
     Palette({{0, A}, {1, B}, {255, X}})},
    {"PaletteOpaqueEntry255MovesToAFreeEntry",
     [] {
         Bytes indices;
         for (int i = 0; i < 256; ++i)
             if (i != 4)
                 indices.push_back(static_cast<BYTE>(i));
         return Indexed(indices, FullPalette());
     }(),
     [] {
         Bytes indices;
         for (int i = 0; i < 256; ++i)
             if (i != 4)
                 indices.push_back(static_cast<BYTE>(i == 255 ? 4 : i));
         return indices;
     }(),
     [] {
         CPaletteEntries p = FullEntries();
         p[4] = X;
         p[255] = Rgb(4, 4, 4);  // the free entry's colour, which no pixel shows, is the key's
         return p;
     }()},
    // A short PLTE leaves entry 255 black: an opaque black pixel must not vanish with it.
    {"ShortPaletteWithOpaqueBlack", Indexed({0, 1}, {{0, 255}, {A, 255}}), {0, 1},
     Palette({{0, 0}, {1, A}, {255, kMagenta}})},
};

class OwnColours : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnColours, FollowTheRules)
{
    const OwnCase& c = GetParam();
    const CIndexedSheet sheet = IndexOwnColours(c.png, "sheet.png");
    EXPECT_EQ(sheet.m_nWidth, c.png.m_nWidth);
    EXPECT_EQ(Plain(sheet.m_pixels), c.indices);
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(sheet.m_palette[i], c.palette[i]) << "entry " << i;
}

INSTANTIATE_TEST_SUITE_P(Sheets, OwnColours, testing::ValuesIn(kOwnCases), testflic::CaseName());

struct RefusedCase {
    const char* name;
    CPngImage png;
    std::string message;
};

CPngImage Colours(unsigned n)
{
    std::vector<Pixel> pixels;
    for (unsigned i = 0; i < n; ++i)
        pixels.push_back({i * 977, 255});
    pixels.push_back({0, 0});  // transparent pixels are not counted
    return Rgba(pixels);
}

const RefusedCase kRefusedCases[] = {
    {"Rgba256Colours", Colours(256),
     "sheet.png has 256 colours; a grid file holds at most 255 besides the transparent one."},
    {"RgbaManyColoursCountedExactly", Colours(70000),
     "sheet.png has 70000 colours; a grid file holds at most 255 besides the transparent one."},
    {"PaletteEveryEntryOpaqueAndUsed",
     [] {
         Bytes all;
         for (int i = 0; i < 256; ++i)
             all.push_back(static_cast<BYTE>(i));
         return Indexed(all, FullPalette());
     }(),
     "sheet.png has 256 opaque palette entries in use; a grid file holds at most 255 besides the transparent one."},
};

class RefusedColours : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedColours, SayHowManyThereAre)
{
    try {
        IndexOwnColours(GetParam().png, "sheet.png");
        ADD_FAILURE() << "indexed";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.GetErrorMessage().str(), GetParam().message);
        EXPECT_EQ(e.m_cause, CFileError::tooManyColours) << "the command's advice hangs on it";
    }
}

INSTANTIATE_TEST_SUITE_P(Sheets, RefusedColours, testing::ValuesIn(kRefusedCases), testflic::CaseName());

TEST(OwnColours, Exactly255OpaqueColoursFit)
{
    const CIndexedSheet sheet = IndexOwnColours(Colours(255), "sheet.png");
    EXPECT_EQ(sheet.m_pixels.back(), kKeyIndex);
    EXPECT_EQ(sheet.m_pixels[254], 254);
}

// ---- onto a given palette ----

// 0 dark blue, 1 grey, 2 the key's colour, 3 and 4 as near as each other to (5, 5, 0), the rest
// far away; 255 the key, magenta.
CPaletteEntries GamePalette()
{
    CPaletteEntries p{};
    for (unsigned i = 5; i < 255; ++i)
        p[i] = Rgb(i, 255, 255);
    p[0] = Rgb(0, 0, 40);
    p[1] = Rgb(100, 100, 100);
    p[2] = kMagenta;
    p[3] = Rgb(10, 0, 0);
    p[4] = Rgb(0, 10, 0);
    p[255] = kMagenta;
    return p;
}

TEST(GivenPalette, ExactColoursThenNearestNeverTheKeysColour)
{
    const CPngImage png = Rgba({{Rgb(0, 0, 40), 255},
                                {Rgb(100, 100, 100), 255},
                                {kMagenta, 255},  // the key's colour shown opaque: its nearest other entry
                                {Rgb(5, 5, 0), 255},  // a tie: the lower entry
                                {Rgb(99, 100, 100), 255},
                                {X, 0}});
    const CIndexedSheet sheet = IndexToPalette(png, "sheet.png", GamePalette(), "game.act", false);
    EXPECT_EQ(Plain(sheet.m_pixels), (Bytes{0, 1, 1, 3, 1, 255}));
    EXPECT_EQ(sheet.m_nRemapped, 2);
    // The key's colour is counted apart, with how far it moved: magenta to entry 1's grey.
    EXPECT_EQ(sheet.m_nKeyColoured, 1);
    EXPECT_NEAR(sheet.m_dKeyColourDistance, std::sqrt(155.0 * 155 + 100 * 100 + 155 * 155), 1e-9);
    EXPECT_EQ(sheet.m_palette, GamePalette());
}

TEST(GivenPalette, StrictSaysTheKeysColourIsTheKey)
{
    try {
        IndexToPalette(Rgba({{Rgb(100, 100, 100), 255}, {kMagenta, 255}}), "sheet.png", GamePalette(), "game.act",
                       true);
        ADD_FAILURE() << "indexed";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strMessage, "sheet.png has the colour #FF00FF at pixel (1, 0); in game.act #FF00FF is entry 255, "
                                  "the transparent key, and no other entry holds it.");
        EXPECT_EQ(e.m_cause, CFileError::colourNotInPalette);
    }
}

// Alpha below 128 is transparent, the rest opaque; the pixels between the two ends are counted,
// in RGBA sheets and through a palette's transparency, whichever palette they take.
TEST(PartialAlpha, IsCountedEachWay)
{
    // Runs of one pixel count each of their pixels.
    const std::vector<Pixel> alphas = {{X, 0},   {A, 1},   {A, 1},   {A, 1},   {A, 127}, {A, 128},
                                       {A, 254}, {A, 255}, {A, 200}, {A, 200}, {A, 200}};
    const CPngImage indexed =
        Indexed({0, 1, 1, 1, 2, 3, 4, 5, 4, 4, 4}, {{X, 0}, {A, 1}, {A, 127}, {A, 128}, {A, 254}, {A, 255}});
    const CPngImage rgba = Rgba(alphas);
    const struct {
        const char* name;
        CIndexedSheet sheet;
    } cases[] = {
        {"ownColoursRgba", IndexOwnColours(rgba, "sheet.png")},
        {"ownColoursPalette", IndexOwnColours(indexed, "sheet.png")},
        {"givenPaletteRgba", IndexToPalette(rgba, "sheet.png", GamePalette(), "game.act", false)},
        {"givenPalettePalette", IndexToPalette(indexed, "sheet.png", GamePalette(), "game.act", false)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.sheet.m_nMadeTransparent, 4) << c.name;
        EXPECT_EQ(c.sheet.m_nMadeOpaque, 5) << c.name;
    }
}

TEST(GivenPalette, PalettePngPixelsAreTakenByTheirColours)
{
    const CPngImage png = Indexed({0, 1, 2}, {{Rgb(100, 100, 100), 255}, {Rgb(0, 0, 40), 255}, {Rgb(3, 3, 3), 0}});
    const CIndexedSheet sheet = IndexToPalette(png, "sheet.png", GamePalette(), "game.act", false);
    EXPECT_EQ(Plain(sheet.m_pixels), (Bytes{1, 0, 255}));
    EXPECT_EQ(sheet.m_nRemapped, 0);
}

TEST(GivenPalette, StrictNamesTheFirstPixelWithoutItsColour)
{
    CPngImage png = Rgba({{Rgb(0, 0, 40), 255}, {Rgb(1, 2, 3), 0}, {Rgb(0, 0, 40), 255}, {Rgb(100, 100, 100), 255},
                          {Rgb(0x12, 0xAB, 0x34), 255}, {Rgb(1, 1, 1), 255}});
    png.m_nWidth = 3;
    png.m_nHeight = 2;
    try {
        IndexToPalette(png, "sheet.png", GamePalette(), "game.act", true);
        ADD_FAILURE() << "indexed";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.GetErrorMessage().str(),
                  "sheet.png has the colour #12AB34 at pixel (1, 1), which game.act does not hold.");
        EXPECT_EQ(e.m_cause, CFileError::colourNotInPalette);
    }
    // Every colour exact: strict or not, the same.
    const CPngImage exact = Rgba({{Rgb(100, 100, 100), 255}, {X, 0}});
    EXPECT_EQ(Plain(IndexToPalette(exact, "sheet.png", GamePalette(), "game.act", true).m_pixels), (Bytes{1, 255}));
}

TEST(GivenPalette, WithNothingButTheKeysColourIsRefused)
{
    CPaletteEntries p;
    p.fill(kMagenta);
    try {
        IndexToPalette(Rgba({{A, 255}}), "sheet.png", p, "game.act", false);
        ADD_FAILURE() << "indexed";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.GetErrorMessage().str(), "game.act has no colour besides the transparent one (entry 255).");
    }
}

// ---- RGBA rows indexed as they are read ----

// 7 x 5 pixels with runs that go on across rows, partial alpha, a transparent first pixel whose
// colour becomes the key, colours outside the game palette and the game palette's key colour.
CPngImage RowsSheet()
{
    std::vector<Pixel> pixels;
    const Pixel cycle[] = {{K, 0},   {A, 255}, {A, 255},          {A, 200},         {B, 255},
                           {X, 255}, {X, 90},  {kMagenta, 255},   {Rgb(0, 0, 40), 255}, {C, 255},
                           {C, 255}, {C, 255}, {Rgb(100, 100, 100), 255}};
    for (int i = 0; i < 35; ++i)
        pixels.push_back(cycle[(i / 2) % std::size(cycle)]);
    CPngImage png = Rgba(pixels);
    png.m_nWidth = 7;
    png.m_nHeight = 5;
    return png;
}

testpng::Bytes AsPng(const CPngImage& png)
{
    return testpng::WriteRgba(png.m_nWidth, png.m_nHeight, testpng::Bytes(png.m_pixels.begin(), png.m_pixels.end()));
}

void ExpectSameSheet(const CIndexedSheet& got, const CIndexedSheet& want)
{
    EXPECT_EQ(got.m_nWidth, want.m_nWidth);
    EXPECT_EQ(got.m_nHeight, want.m_nHeight);
    EXPECT_EQ(Plain(got.m_pixels), Plain(want.m_pixels));
    EXPECT_EQ(got.m_palette, want.m_palette);
    EXPECT_EQ(got.m_nRemapped, want.m_nRemapped);
    EXPECT_EQ(got.m_nKeyColoured, want.m_nKeyColoured);
    EXPECT_EQ(got.m_dKeyColourDistance, want.m_dKeyColourDistance);
    EXPECT_EQ(got.m_nMadeTransparent, want.m_nMadeTransparent);
    EXPECT_EQ(got.m_nMadeOpaque, want.m_nMadeOpaque);
}

TEST(RgbaRows, IndexAsTheWholeImageDoes)
{
    const CPngImage png = RowsSheet();
    const testpng::Bytes file = AsPng(png);
    for (const std::optional<DWORD> key : {std::optional<DWORD>{}, std::optional<DWORD>{Rgb(1, 1, 1)}}) {
        CRgbaSheetIndexer rows("sheet.png");
        EXPECT_TRUE(ReadPngBytes(file.data(), file.size(), "sheet.png", 1 << 20, &rows).m_pixels.empty());
        ASSERT_TRUE(rows.HasRows());
        ExpectSameSheet(rows.Finish(key), IndexOwnColours(png, "sheet.png", key));
    }
    CRgbaSheetIndexer rows("sheet.png", GamePalette(), "game.act", false);
    ReadPngBytes(file.data(), file.size(), "sheet.png", 1 << 20, &rows);
    const CIndexedSheet given = IndexToPalette(png, "sheet.png", GamePalette(), "game.act", false);
    EXPECT_GT(given.m_nRemapped, 0);
    EXPECT_GT(given.m_nKeyColoured, 0);
    ExpectSameSheet(rows.Finish(), given);
}

TEST(RgbaRows, StrictNamesTheFirstPixelOfALaterRow)
{
    CPngImage png = RowsSheet();
    for (std::size_t i = 0; i < png.m_pixels.size(); i += 4)
        std::memcpy(&png.m_pixels[i], "\x64\x64\x64\xFF", 4);  // (100, 100, 100), entry 1
    std::memcpy(&png.m_pixels[4 * (2 * 7 + 5)], "\x12\xAB\x34\xFF", 4);
    std::memcpy(&png.m_pixels[4 * (3 * 7 + 1)], "\x01\x01\x01\xFF", 4);
    const testpng::Bytes file = AsPng(png);
    CRgbaSheetIndexer rows("sheet.png", GamePalette(), "game.act", true);
    ReadPngBytes(file.data(), file.size(), "sheet.png", 1 << 20, &rows);
    try {
        rows.Finish();
        ADD_FAILURE() << "indexed";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.GetErrorMessage().str(),
                  "sheet.png has the colour #12AB34 at pixel (5, 2), which game.act does not hold.");
        EXPECT_EQ(e.m_cause, CFileError::colourNotInPalette);
    }
}

// The colours are refused only once the file is read: a file cut short says so, as when it was
// read whole before its colours were looked at.
TEST(RgbaRows, RefuseColoursOnlyAfterTheFileIsRead)
{
    const CPngImage many = Colours(300);
    testpng::Bytes file = AsPng(many);
    file.resize(file.size() - 12);  // no end chunk
    CPaletteEntries keyOnly;
    keyOnly.fill(kMagenta);
    struct Indexer {
        const char* name;
        std::unique_ptr<CRgbaSheetIndexer> rows;
    };
    Indexer indexers[] = {
        {"ownColours", std::make_unique<CRgbaSheetIndexer>("sheet.png")},
        {"strict", std::make_unique<CRgbaSheetIndexer>("sheet.png", GamePalette(), "game.act", true)},
        {"paletteOfTheKeyOnly", std::make_unique<CRgbaSheetIndexer>("sheet.png", keyOnly, "game.act", false)},
    };
    for (Indexer& indexer : indexers) {
        try {
            ReadPngBytes(file.data(), file.size(), "sheet.png", 1 << 20, indexer.rows.get());
            ADD_FAILURE() << indexer.name << ": read";
        } catch (const CFileError& e) {
            EXPECT_EQ(e.GetErrorMessage().str(), "sheet.png is truncated: it ends before its image data does.")
                << indexer.name;
        }
    }
}

// ---- the grid ----

TEST(GridFit, RefusesAGridThatDoesNotDivideOrCellsTooLarge)
{
    EXPECT_NO_THROW(CheckGridFits(66, 64, 8, 11, "sheet.png"));
    const struct {
        LONG width, height;
        int rows, cols;
        const char* message;
    } cases[] = {
        {100, 64, 8, 3,
         "sheet.png is 100 x 64 pixels, which a grid of 8 rows and 3 columns does not divide: its width must be a "
         "multiple of 3 and its height a multiple of 8."},
        {99, 60, 8, 3,
         "sheet.png is 99 x 60 pixels, which a grid of 8 rows and 3 columns does not divide: its width must be a "
         "multiple of 3 and its height a multiple of 8."},
        {32768, 2, 1, 1, "sheet.png would have cells of 32768 x 2 pixels; a grid file's frames are at most 32767 pixels "
                         "each way."},
    };
    for (const auto& c : cases) {
        try {
            CheckGridFits(c.width, c.height, c.rows, c.cols, "sheet.png");
            ADD_FAILURE() << c.message;
        } catch (const CFileError& e) {
            EXPECT_EQ(e.GetErrorMessage().str(), c.message);
        }
    }
}

TEST(GridFile, HoldsTheCellsRowByRowUnderEitherDeltaStart)
{
    // 2 rows x 3 columns of 3 x 2 cells; each cell's pixels are (cell, x, y) mixed.
    constexpr int kRows = 2, kCols = 3, kW = 3, kH = 2;
    CIndexedSheet sheet;
    sheet.m_nWidth = kCols * kW;
    sheet.m_nHeight = kRows * kH;
    for (int y = 0; y < sheet.m_nHeight; ++y)
        for (int x = 0; x < sheet.m_nWidth; ++x)
            sheet.m_pixels.push_back(static_cast<BYTE>((y / kH * kCols + x / kW) * 16 + y % kH * kW + x % kW));
    for (std::size_t i = 0; i < 256; ++i)
        sheet.m_palette[i] = static_cast<DWORD>(i * 0x010203) & 0xFFFFFF;
    CMemorySink out;
    WriteGridFile(sheet, GridLayout(sheet.m_nWidth, sheet.m_nHeight, kRows, kCols), out);
    const Bytes& file = out.m_bytes;

    auto cell = [&](int k) {
        Bytes b;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                b.push_back(static_cast<BYTE>(k * 16 + y * kW + x));
        return b;
    };
    for (auto start : {reference::DeltaStart::fill, reference::DeltaStart::copy}) {
        const reference::File decoded = reference::Decode(file, start);
        ASSERT_EQ(decoded.rows, kRows);
        ASSERT_EQ(decoded.columns, kCols);
        ASSERT_EQ(decoded.width, kW);
        for (int k = 0; k < kRows * kCols; ++k)
            EXPECT_EQ(decoded.frames[static_cast<std::size_t>(k)].pixels, cell(k)) << "frame " << k;
    }
    CFlicFile flic;
    testflic::LoadBytes(flic, file);
    for (int k = 0; k < kRows * kCols; ++k) {
        const BYTE* p = flic.GetFramePixels(k);
        EXPECT_EQ(Bytes(p, p + kW * kH), cell(k)) << "frame " << k;
    }
    for (std::size_t i = 0; i < 256; ++i)
        EXPECT_EQ(flic.GetFramePalette(0)[i], sheet.m_palette[i]);
}

// A sheet large enough to be coded on several threads: 8 x 11 cells of 121 x 97 (an odd width,
// for last-pixel words), a sprite that moves on a background, every fifth frame noise (coded
// whole) and every seventh the frame before (an empty delta).
CIndexedSheet ThreadedSheet(int nRows, int nCols, int nW, int nH)
{
    CIndexedSheet sheet;
    sheet.m_nWidth = nCols * nW;
    sheet.m_nHeight = nRows * nH;
    sheet.m_pixels.resize(static_cast<std::size_t>(sheet.m_nWidth) * static_cast<std::size_t>(sheet.m_nHeight));
    std::uint32_t noise = 12345;
    for (int k = 0; k < nRows * nCols; ++k) {
        const int shown = k % 7 == 6 ? k - 1 : k;
        for (int y = 0; y < nH; ++y)
            for (int x = 0; x < nW; ++x) {
                noise = noise * 1103515245u + 12345u;
                const bool sprite = std::abs(x - (shown * 5) % nW) < 20 && std::abs(y - (shown * 3) % nH) < 30;
                const BYTE value = shown % 5 == 4 ? static_cast<BYTE>(noise >> 24)
                                   : sprite       ? static_cast<BYTE>(1 + (x + y + shown) % 9)
                                                  : BYTE{kKeyIndex};
                const auto row = static_cast<std::size_t>(k / nCols * nH + y);
                sheet.m_pixels[row * static_cast<std::size_t>(sheet.m_nWidth) + static_cast<std::size_t>(k % nCols * nW + x)] =
                    value;
            }
    }
    for (std::size_t i = 0; i < 256; ++i)
        sheet.m_palette[i] = static_cast<DWORD>(i * 0x030507) & 0xFFFFFF;
    return sheet;
}

TEST(GridFile, ALargeSheetCodedOnThreadsIsTheFileCodedFrameByFrame)
{
    constexpr int kRows = 8, kCols = 11, kW = 121, kH = 97;
    static_assert(ULONGLONG{kRows} * kCols * kW * kH >= CFlicWriter::kThreadedPixels);
    const CIndexedSheet sheet = ThreadedSheet(kRows, kCols, kW, kH);
    const CSheetLayout layout = GridLayout(sheet.m_nWidth, sheet.m_nHeight, kRows, kCols);

    // Each frame copied out of the sheet and given to the writer on its own.
    CMemorySink expected;
    CFlicWriter writer(expected, kW, kH, kRows, kCols, sheet.m_palette.data());
    for (int k = 0; k < kRows * kCols; ++k) {
        Bytes frame;
        for (int y = 0; y < kH; ++y) {
            const BYTE* line = sheet.m_pixels.data() +
                               static_cast<std::size_t>(k / kCols * kH + y) * static_cast<std::size_t>(sheet.m_nWidth) +
                               static_cast<std::size_t>(k % kCols * kW);
            frame.insert(frame.end(), line, line + kW);
        }
        writer.WriteFrame(frame.data());
    }
    writer.Close();
    // The fixture has frames of both codings.
    ASSERT_GT(writer.GetDeltaFrameCount(), 0);
    ASSERT_LT(writer.GetDeltaFrameCount(), kRows * kCols - 20);

    for (unsigned nThreads : {1u, 3u, 8u}) {
        CMemorySink out;
        WriteGridFile(sheet, layout, out, nThreads);
        EXPECT_TRUE(out.m_bytes == expected.m_bytes) << nThreads << " threads";
    }
}

TEST(GridFile, AFailingSinkStopsTheThreads)
{
    const CIndexedSheet sheet = ThreadedSheet(8, 11, 121, 97);
    // Takes the header and a few frames, then fails.
    struct Failing : CMemorySink {
        int nWrites = 0;
        void Write(const void* pData, std::size_t nBytes) override
        {
            if (++nWrites > 5)
                Fail("disk full");
            CMemorySink::Write(pData, nBytes);
        }
    } out;
    try {
        WriteGridFile(sheet, GridLayout(sheet.m_nWidth, sheet.m_nHeight, 8, 11), out, 4);
        ADD_FAILURE() << "no failure raised";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strMessage, "An error occurred while writing memory: disk full.");
    }
    EXPECT_EQ(out.nWrites, 6);
}

}  // namespace
