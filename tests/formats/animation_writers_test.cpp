// The GIF and WebP writers: each written animation is played back by its format's own library
// and compared, frame by frame, with the sprite sheet's cells or the frames that were meant; the
// GIFs by Pillow too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "formats/animation.h"
#include "formats/gif_writer.h"
#include "formats/webp_writer.h"
#include "flic/compass.h"
#include "sheet/sprite_sheet.h"
#include "tests/formats/animation_readers.h"
#include "tests/formats/external_readers.h"
#include "tests/support/load_helpers.h"

namespace {

using testanim::kClear;
using testanim::Picture;
using testanim::Shown;

struct Format {
    const char* name;
    void (*write)(const CAnimation&, CByteSink&);
    Shown (*show)(const std::vector<BYTE>&);
    int msPerDelayUnit;
    // How often the frames come round in what show gives: a GIF is played twice over without
    // clearing, so that the loop's restart is checked too.
    int passes;
};

void PrintTo(const Format& format, std::ostream* os)
{
    *os << format.name;
}

Shown ShowGifTwice(const std::vector<BYTE>& bytes)
{
    return testanim::ShowGif(bytes, 2);
}

// The GIF as Pillow plays it, once: its frames composed, transparent where alpha is 0.
Shown ShowGifInPillow(const std::vector<BYTE>& bytes)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kovalin-gif-" + std::to_string(::getpid()) + ".gif")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    const testreaders::PillowImage image = testreaders::PillowRead(path);
    std::filesystem::remove(path);
    Shown shown;
    if (image.frames.empty()) {
        shown.error = "Pillow cannot read it";
        return shown;
    }
    shown.loopCount = image.loop;
    for (std::size_t k = 0; k < image.frames.size(); ++k) {
        const testreaders::Bytes& rgba = image.frames[k];
        Picture picture;
        for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4)
            picture.push_back(rgba[i + 3] == 0 ? kClear : DWORD{rgba[i]} | DWORD{rgba[i + 1]} << 8 | DWORD{rgba[i + 2]} << 16);
        shown.frames.push_back(std::move(picture));
        shown.delays.push_back(image.durationsMs[k] / 10);
    }
    return shown;
}

const Format kFormats[] = {
    {"gif", WriteGif, ShowGifTwice, 10, 2},
    {"gifInPillow", WriteGif, ShowGifInPillow, 10, 1},
    {"webp", WriteWebP, testanim::ShowWebP, 1, 1},
};

std::vector<BYTE> Encode(const Format& format, const CAnimation& anim)
{
    CMemorySink out;
    format.write(anim, out);
    EXPECT_FALSE(out.m_bytes.empty()) << format.name;
    return out.m_bytes;
}

// Every shown frame is the expected one, the loop and the delays as meant (delayMs as the
// format can hold it: a GIF's frames start within 5 ms of their times). A single frame is a
// still picture: it has no delay.
void ExpectShows(const Format& format, const std::vector<BYTE>& bytes, const std::vector<Picture>& expected,
                 int width, int delayMs)
{
    const Shown shown = format.show(bytes);
    ASSERT_EQ(shown.error, "");
    if (expected.size() == 1) {
        ASSERT_FALSE(shown.frames.empty());
        for (const Picture& frame : shown.frames)
            EXPECT_EQ(testanim::FirstDifference(frame, expected[0], width), "");
        return;
    }
    EXPECT_EQ(shown.loopCount, 0) << "loops for ever";
    // libwebp's encoder folds a frame that repeats the one before into it, a longer one: what
    // shows in the middle of each frame's time is compared.
    // Each pass of a GIF ends within 5 ms of its time.
    const int tolerance = format.msPerDelayUnit == 1 ? 0 : 5 * format.passes;
    std::vector<long> ends;
    long now = 0;
    for (std::size_t k = 0; k < shown.frames.size(); ++k) {
        const long ms = long{shown.delays[k]} * format.msPerDelayUnit;
        EXPECT_GT(ms, 0) << "frame " << k;
        now += ms;
        ends.push_back(now);
    }
    const std::size_t nTicks = expected.size() * static_cast<std::size_t>(format.passes);
    ASSERT_LE(std::labs(now - static_cast<long>(nTicks) * delayMs), tolerance) << "the loop lasts " << now << " ms";
    std::size_t shownFrame = 0;
    for (std::size_t k = 0; k < nTicks; ++k) {
        const long middle = static_cast<long>(k) * delayMs + delayMs / 2;
        while (shownFrame + 1 < ends.size() && ends[shownFrame] <= middle)
            ++shownFrame;
        EXPECT_EQ(testanim::FirstDifference(shown.frames[shownFrame], expected[k % expected.size()], width), "")
            << "tick " << k;
    }
}

// What each format makes of a frame's time (pinned by DelaysAsTheFormatCanHoldThem): at least
// 20 ms, a GIF's in whole centiseconds that add up to the file's time.
int ShownDelayMs(const Format&, int ms)
{
    return std::max(ms, 20);
}

CFlicFile& Sample()
{
    static CFlicFile flic;
    if (flic.GetFrameCount() == 0)
        flic.Load(KOVALIN_SAMPLE);
    return flic;
}

const CSpriteSheet& SampleSheet()
{
    static CSpriteSheet sheet;
    if (sheet.GetSurface() == nullptr)
        sheet.Build(&Sample());
    return sheet;
}

// Each row of the sample, in each format, shows exactly the sheet's cells of that row.
class SampleRows : public ::testing::TestWithParam<std::tuple<Format, int>> {};

TEST_P(SampleRows, ShowTheSheetsCells)
{
    const auto& [format, row] = GetParam();
    ASSERT_EQ(AnimationCount(Sample()), 8);
    const CAnimation anim = AnimationFromFlic(Sample(), row);
    ExpectShows(format, Encode(format, anim), testanim::SheetRow(SampleSheet(), row), anim.nWidth, 40);
}

INSTANTIATE_TEST_SUITE_P(, SampleRows, ::testing::Combine(::testing::ValuesIn(kFormats), ::testing::Range(0, 8)),
                         [](const ::testing::TestParamInfo<std::tuple<Format, int>>& test) {
                             return std::string(std::get<0>(test.param).name) + "_" +
                                    CompassRowName(std::get<1>(test.param));
                         });

// A grid row of 4 x 2 frames whose key (entry 255) is not grey, with index 7 of the key's colour
// and index 3 the key with red and blue swapped. Between frames pixels turn clear (by index 255
// and by index 7), turn opaque, stay the same for a whole frame, and the last frame is opaque
// where the first is clear.
constexpr unsigned long kKey = 0x102030;
const testflic::Bytes kKeyFramesPixels[] = {
    {1, 2, 7, 255, 3, 1, 2, 255},
    {255, 2, 1, 255, 3, 7, 2, 255},
    {255, 2, 1, 255, 3, 7, 2, 255},
    {1, 1, 1, 1, 2, 2, 2, 2},
};

testflic::Bytes KeyFile()
{
    using namespace testflic;
    std::vector<unsigned long> palette(256);
    for (unsigned p = 0; p < 256; ++p)
        palette[p] = 0x010101UL * p;
    palette[1] = 0xFF0000;
    palette[2] = 0x00FF00;
    palette[3] = 0x302010;
    palette[7] = kKey;
    palette[255] = kKey;
    std::vector<Bytes> frames;
    for (const Bytes& pixels : kKeyFramesPixels) {
        const Bytes picture = Chunk(15, ByteRunLiteral(4, 2, pixels));
        frames.push_back(frames.empty() ? Frame({Chunk(4, Color256(0, palette)), picture}) : Frame({picture}));
    }
    return File({.width = 4, .height = 2, .rows = 1, .lastColumn = 3}, frames);
}

class Formats : public ::testing::TestWithParam<Format> {};

TEST_P(Formats, ShowClearExactlyWhereTheSheetDoes)
{
    CFlicFile flic;
    testflic::LoadBytes(flic, KeyFile());
    CSpriteSheet sheet;
    sheet.Build(&flic);
    const std::vector<Picture> cells = testanim::SheetRow(sheet, 0);
    ASSERT_EQ(cells[0][2], kClear) << "index 7 has the key's colour";
    ASSERT_NE(cells[0][4], kClear) << "index 3 is the key with red and blue swapped";

    const CAnimation anim = AnimationFromFlic(flic, 0);
    ExpectShows(GetParam(), Encode(GetParam(), anim), cells, 4, 40);
}

// Frames in palettes of their own, opaque: a palette change alone changes the picture.
TEST_P(Formats, ShowEachFrameInItsOwnPalette)
{
    DWORD first[kPaletteSize] = {};
    DWORD second[kPaletteSize] = {};
    for (int p = 0; p < kPaletteSize; ++p) {
        first[p] = static_cast<DWORD>(p);             // reds
        second[p] = static_cast<DWORD>(255 - p) << 16;  // blues
    }
    const std::vector<BYTE> pixelsA = {0, 1, 2, 255, 254, 253};
    const std::vector<BYTE> pixelsB = {0, 1, 9, 255, 254, 253};
    CAnimation anim;
    anim.nWidth = 3;
    anim.nHeight = 2;
    anim.nDelayMs = 70;
    anim.frames = {{pixelsA.data(), first}, {pixelsA.data(), second}, {pixelsB.data(), second},
                   {pixelsB.data(), first}};
    std::vector<Picture> expected;
    for (const CAnimationFrame& frame : anim.frames) {
        Picture picture;
        for (int p = 0; p < 6; ++p)
            picture.push_back(frame.pPalette[frame.pPixels[p]]);
        expected.push_back(picture);
    }
    ExpectShows(GetParam(), Encode(GetParam(), anim), expected, 3, 70);
}

// Delays: GIF counts centiseconds (rounded, at least 2 as browsers play shorter ones slowly,
// at most 16 bits); WebP milliseconds, at least 20.
TEST_P(Formats, DelaysAsTheFormatCanHoldThem)
{
    const struct {
        int ms;
        int gifCentiseconds;
        int webpMs;
    } cases[] = {
        {40, 4, 40}, {70, 7, 70}, {66, 7, 66}, {65, 7, 65}, {64, 6, 64},
        {15, 2, 20}, {0, 2, 20},  {-5, 2, 20}, {1000000, 65535, 1000000},
    };
    const Format& format = GetParam();
    // Two frames: libwebp writes a single one as a still picture.
    const std::vector<BYTE> pixels = {0, 1};
    const DWORD palette[kPaletteSize] = {0x123456, 0x654321};
    for (const auto& c : cases) {
        CAnimation anim;
        anim.nWidth = 1;
        anim.nHeight = 1;
        anim.nDelayMs = c.ms;
        anim.frames = {{pixels.data(), palette}, {pixels.data() + 1, palette}};
        const Shown shown = format.show(Encode(format, anim));
        ASSERT_EQ(shown.error, "") << c.ms;
        ASSERT_FALSE(shown.delays.empty()) << c.ms;
        EXPECT_EQ(shown.delays[0], format.msPerDelayUnit == 1 ? c.webpMs : c.gifCentiseconds) << c.ms << " ms";
    }
}

// A GIF's centiseconds add up: frame k starts within 5 ms of k times the file's delay, however
// many frames there are (61 frames of 66 ms, test.flc's, last 4026 ms, not 61 x 70).
TEST(GifWriter, DelaysAddUpToTheFilesTime)
{
    const std::vector<BYTE> pixels = {0, 1};
    const DWORD palette[kPaletteSize] = {0x123456, 0x654321};
    for (const int ms : {66, 40, 33, 171, 25, 21, 1234}) {
        CAnimation anim;
        anim.nWidth = 1;
        anim.nHeight = 1;
        anim.nDelayMs = ms;
        for (int k = 0; k < 61; ++k)
            anim.frames.push_back({pixels.data() + k % 2, palette});
        CMemorySink out;
        WriteGif(anim, out);
        const Shown shown = testanim::ShowGif(out.m_bytes, 1);
        ASSERT_EQ(shown.error, "");
        ASSERT_EQ(shown.delays.size(), 61u) << ms;
        long start = 0;
        for (int k = 0; k < 61; ++k) {
            EXPECT_LE(std::labs(start - long{k} * ms), 5) << ms << " ms: frame " << k << " starts at " << start;
            EXPECT_GE(shown.delays[static_cast<std::size_t>(k)], 2);
            start += 10L * shown.delays[static_cast<std::size_t>(k)];
        }
        EXPECT_LE(std::labs(start - 61L * ms), 5) << ms << " ms: the loop lasts " << start;
    }
}

INSTANTIATE_TEST_SUITE_P(, Formats, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& test) { return std::string(test.param.name); });

// An ordinary FLC of 3 x 2 frames at 171 ms: a palette change alone (frame 1), then new pixels
// (frame 2); entry 255 is no key here.
testflic::Bytes OrdinaryFile()
{
    using namespace testflic;
    std::vector<unsigned long> palette(256);
    for (unsigned p = 0; p < 256; ++p)
        palette[p] = 0x010101UL * p;
    return File({.width = 3, .height = 2, .rows = 0, .lastColumn = 0, .frames = 3, .speed = 171},
                {Frame({Chunk(4, Color256(0, palette)), Chunk(15, ByteRunLiteral(3, 2, {0, 1, 2, 255, 254, 1}))}),
                 Frame({Chunk(4, Color256(1, {0xFF0000, 0x00FF00}))}),
                 Frame({Chunk(15, ByteRunLiteral(3, 2, {2, 2, 2, 255, 1, 0}))})});
}

TEST_P(Formats, ShowAnOrdinaryFilesFramesInTheirPalettesAtItsSpeed)
{
    CFlicFile flic;
    testflic::LoadBytes(flic, OrdinaryFile());
    ASSERT_TRUE(flic.IsOrdinary());
    ASSERT_EQ(AnimationCount(flic), 1);
    const std::vector<Picture> expected = {
        {0x000000, 0x010101, 0x020202, 0xFFFFFF, 0xFEFEFE, 0x010101},
        {0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF, 0xFEFEFE, 0x0000FF},
        {0x00FF00, 0x00FF00, 0x00FF00, 0xFFFFFF, 0x0000FF, 0x000000},
    };
    ExpectShows(GetParam(), Encode(GetParam(), AnimationFromFlic(flic, 0)), expected, 3,
                ShownDelayMs(GetParam(), 171));
}

// Every ordinary animation of the corpus (other encoders' files: palette fades, FLI and FLC,
// one frame or hundreds, 5 ms a frame) as its frames show in their own palettes.
TEST_P(Formats, ShowTheCorpusFilesFrames)
{
    int nFiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KOVALIN_TEST_DATA "/corpus/real")) {
        CFlicFile flic;
        try {
            flic.Load(entry.path().c_str());
        } catch (...) {
            continue;  // the files that are not animations are the loader's tests
        }
        ASSERT_TRUE(flic.IsOrdinary()) << entry.path();
        SCOPED_TRACE(entry.path().filename().string());
        ExpectShows(GetParam(), Encode(GetParam(), AnimationFromFlic(flic, 0)), testanim::OwnPaletteFrames(flic),
                    flic.GetWidth(), ShownDelayMs(GetParam(), flic.GetFrameDelayMs()));
        ++nFiles;
    }
    EXPECT_GE(nFiles, 10);
}

// What the GIF stores, beyond what it shows: the sheet's palette as the one global table, index
// 255 transparent and no index moved, and only the changed rectangle after the first frame.
TEST(GifWriter, KeepsThePaletteAndIndicesAndStoresChangedRectangles)
{
    const CFlicFile& flic = Sample();
    const DWORD* palette = flic.GetFramePalette(0);
    const int columns = flic.GetColumns();
    const int width = flic.GetWidth();
    const int height = flic.GetHeight();
    for (int row = 0; row < AnimationCount(flic); ++row) {
        CMemorySink out;
        WriteGif(AnimationFromFlic(flic, row), out);
        const testanim::SlurpedGif file(out.m_bytes);
        ASSERT_NE(file.gif, nullptr) << file.error;
        const GifFileType* gif = file.gif;
        EXPECT_EQ(gif->SBackGroundColor, 255) << "disposed rectangles clear";
        ASSERT_NE(gif->SColorMap, nullptr);
        ASSERT_EQ(gif->SColorMap->ColorCount, kPaletteSize);
        for (int p = 0; p < kPaletteSize; ++p) {
            const GifColorType c = gif->SColorMap->Colors[p];
            EXPECT_EQ(DWORD{c.Red} | DWORD{c.Green} << 8 | DWORD{c.Blue} << 16, palette[p] & 0xFFFFFF) << p;
        }
        ASSERT_EQ(gif->ImageCount, columns);
        for (int k = 0; k < columns; ++k) {
            const SavedImage& image = gif->SavedImages[k];
            const GifImageDesc& d = image.ImageDesc;
            EXPECT_EQ(d.ColorMap, nullptr) << "frame " << k;
            EXPECT_EQ(file.Control(k).TransparentColor, 255) << "frame " << k;
            if (k == 0) {
                EXPECT_EQ(d.Width * d.Height, width * height);
            } else {
                EXPECT_LT(d.Width * d.Height, width * height) << "frame " << k;
            }
            const BYTE* cell = flic.GetFramePixels(row * columns + k);
            for (int y = 0; y < d.Height; ++y) {
                for (int x = 0; x < d.Width; ++x) {
                    const BYTE written = image.RasterBits[y * d.Width + x];
                    const BYTE meant = cell[(d.Top + y) * width + d.Left + x];
                    if (written != 255) {
                        ASSERT_EQ(written, meant) << "frame " << k << " (" << d.Left + x << ", " << d.Top + y << ")";
                    }
                }
            }
        }
    }
}

// Ordinary frames: a frame whose palette is the first's uses the global table, any other
// carries its own, both in the same places, as few entries as the used indices need; no pixel
// drawn is transparent.
TEST(GifWriter, LocalTablesOnlyWhereThePaletteDiffers)
{
    DWORD first[kPaletteSize] = {};
    DWORD second[kPaletteSize] = {};
    for (int p = 0; p < kPaletteSize; ++p) {
        first[p] = static_cast<DWORD>(p) << 8;
        second[p] = static_cast<DWORD>(p) << 8 | 1;
    }
    const std::vector<BYTE> pixels = {5, 6};
    CAnimation anim;
    anim.nWidth = 2;
    anim.nHeight = 1;
    anim.nDelayMs = 100;
    anim.frames = {{pixels.data(), first}, {pixels.data(), second}, {pixels.data(), first}};
    CMemorySink out;
    WriteGif(anim, out);
    const testanim::SlurpedGif file(out.m_bytes);
    ASSERT_NE(file.gif, nullptr) << file.error;
    ASSERT_EQ(file.gif->ImageCount, 3);
    ASSERT_NE(file.gif->SColorMap, nullptr);
    EXPECT_EQ(file.gif->SColorMap->ColorCount, 4) << "two indices used, one to spare";
    EXPECT_EQ(file.gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
    const SavedImage& image1 = file.gif->SavedImages[1];
    const ColorMapObject* local = image1.ImageDesc.ColorMap;
    ASSERT_NE(local, nullptr);
    ASSERT_EQ(image1.ImageDesc.Width * image1.ImageDesc.Height, 2);
    EXPECT_EQ(local->ColorCount, file.gif->SColorMap->ColorCount);
    const GifColorType six = local->Colors[image1.RasterBits[1]];
    EXPECT_EQ(six.Red, 1);
    EXPECT_EQ(six.Green, 6);
    EXPECT_EQ(file.gif->SavedImages[2].ImageDesc.ColorMap, nullptr);
    for (int k = 0; k < 3; ++k) {
        const SavedImage& image = file.gif->SavedImages[k];
        for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i)
            EXPECT_NE(image.RasterBits[i], file.Control(k).TransparentColor) << "image " << k << ", pixel " << i;
    }
}

// Within an opaque frame's changed rectangle, a run of pixels the canvas already shows keeps its
// colour where it continues the colour written before it, or runs up to a changed pixel of its
// colour (background a sprite uncovers, beside background that stays), and is transparent
// elsewhere; the frames still show exactly. Letters are colours, '.' the transparent index, in
// the second frame's image, whose rectangle is what changed.
TEST(GifWriter, UnchangedRunsKeepTheirColourWhereItLengthensARun)
{
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* written;
    };
    const Case cases[] = {
        {"continuesTheRunBefore", "BSSBBBB", "BBBBSSB", "BBBSS"},
        {"runsUpToItsColour", "STTBBS", "TTTBBB", "TTTBBB"},
        {"betweenOtherColours", "SBBBS", "TBBBT", "T...T"},
        {"spriteThatStays", "BSSSSTB", "TSSSSBB", "T....B"},
    };
    DWORD palette[kPaletteSize] = {};
    const std::string letters = "BST";
    for (std::size_t i = 0; i < letters.size(); ++i)
        palette[i + 1] = 0x102030 * static_cast<DWORD>(i + 1);
    auto colourOf = [&](char letter) { return palette[letters.find(letter) + 1]; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> first, second;
        for (const char* p = c.first; *p != 0; ++p)
            first.push_back(static_cast<BYTE>(letters.find(*p) + 1));
        for (const char* p = c.second; *p != 0; ++p)
            second.push_back(static_cast<BYTE>(letters.find(*p) + 1));
        CAnimation anim;
        anim.nWidth = static_cast<int>(first.size());
        anim.nHeight = 1;
        anim.nDelayMs = 100;
        anim.frames = {{first.data(), palette}, {second.data(), palette}};
        CMemorySink out;
        WriteGif(anim, out);

        const testanim::SlurpedGif file(out.m_bytes);
        ASSERT_NE(file.gif, nullptr) << file.error;
        ASSERT_EQ(file.gif->ImageCount, 2);
        const SavedImage& image = file.gif->SavedImages[1];
        const int nSkip = file.Control(1).TransparentColor;
        std::string written;
        for (int i = 0; i < image.ImageDesc.Width * image.ImageDesc.Height; ++i) {
            const BYTE index = image.RasterBits[i];
            const GifColorType g = file.gif->SColorMap->Colors[index];
            const DWORD colour = DWORD{g.Red} | DWORD{g.Green} << 8 | DWORD{g.Blue} << 16;
            char letter = '?';
            for (char l : letters)
                if (colourOf(l) == colour)
                    letter = l;
            written += index == nSkip ? '.' : letter;
        }
        EXPECT_EQ(written, c.written);

        const Shown shown = testanim::ShowGif(out.m_bytes, 2);
        ASSERT_EQ(shown.error, "");
        ASSERT_EQ(shown.frames.size(), 4u);
        for (std::size_t k = 0; k < shown.frames.size(); ++k) {
            const std::vector<BYTE>& meant = k % 2 == 0 ? first : second;
            for (std::size_t x = 0; x < meant.size(); ++x)
                EXPECT_EQ(shown.frames[k][x], palette[meant[x]]) << "frame " << k << ", pixel " << x;
        }
    }
}

// An opaque GIF's table holds only the indices the frames use: one that only a later frame uses,
// in a run of pixels the frame before shares all but one of, or past the last whole eight, still
// has its entry and shows in its colour.
TEST(GifWriter, IndicesOnlyALaterFrameUsesKeepTheirColours)
{
    DWORD palette[kPaletteSize] = {};
    for (int p = 0; p < kPaletteSize; ++p)
        palette[p] = static_cast<DWORD>(p) * 0x010101;
    const std::vector<BYTE> first(11, 1);
    std::vector<BYTE> second = first;
    second[3] = 40;
    std::vector<BYTE> third = second;
    third[10] = 90;
    CAnimation anim;
    anim.nWidth = 11;
    anim.nHeight = 1;
    anim.nDelayMs = 100;
    anim.frames = {{first.data(), palette}, {second.data(), palette}, {third.data(), palette}};
    CMemorySink out;
    WriteGif(anim, out);
    const testanim::SlurpedGif file(out.m_bytes);
    ASSERT_NE(file.gif, nullptr) << file.error;
    EXPECT_EQ(file.gif->SColorMap->ColorCount, 4) << "three indices used, one to spare";
    const Shown shown = testanim::ShowGif(out.m_bytes, 1);
    ASSERT_EQ(shown.error, "");
    ASSERT_EQ(shown.frames.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t x = 0; x < 11; ++x)
            EXPECT_EQ(shown.frames[k][x], palette[anim.frames[k].pPixels[x]]) << "frame " << k << ", pixel " << x;
}

TEST(AnimationWriters, RefuseWhatTheFormatCannotHold)
{
    const DWORD palette[kPaletteSize] = {};
    const std::vector<BYTE> wide(70000);
    const struct {
        const char* name;
        int width;
        int height;
        bool bFrame;
        std::string gifFailure;
        std::string webpFailure;
    } cases[] = {
        {"noFrames", 1, 1, false, "the animation has no frames", "the animation has no frames"},
        {"tooWideForWebP", 16384, 1, true, "", "a WebP holds 1 to 16383 pixels a side, not 16384 x 1"},
        {"tooWideForGif", 70000, 1, true, "a GIF holds 1 to 65535 pixels a side, not 70000 x 1",
         "a WebP holds 1 to 16383 pixels a side, not 70000 x 1"},
        {"empty", 0, 1, true, "a GIF holds 1 to 65535 pixels a side, not 0 x 1",
         "a WebP holds 1 to 16383 pixels a side, not 0 x 1"},
    };
    for (const auto& c : cases) {
        CAnimation anim;
        anim.nWidth = c.width;
        anim.nHeight = c.height;
        anim.nDelayMs = 40;
        if (c.bFrame)
            anim.frames = {{wide.data(), palette}};
        for (const auto& [write, failure] : {std::pair{&WriteGif, c.gifFailure}, {&WriteWebP, c.webpFailure}}) {
            CMemorySink out("out");
            std::string message;
            try {
                write(anim, out);
            } catch (const CFileError& e) {
                message = e.m_strMessage;
            }
            EXPECT_EQ(message, failure.empty() ? "" : "An error occurred while writing out: " + failure + ".")
                << c.name;
        }
    }
}

}  // namespace
