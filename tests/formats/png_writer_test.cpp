// Large pictures deflated in strips on several threads: libpng, Pillow and ImageMagick read
// every pixel back as written, and the file is hardly larger than libpng's own on one thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "formats/png_writer.h"
#include "tests/formats/external_readers.h"
#include "tests/support/case_name.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

struct PictureCase {
    const char* name;
    CPngColorType type;
    CPngFilter filter;
    UINT nWidth;
    UINT nHeight;
    // ImageMagick's default policy refuses pictures over 16K pixels wide.
    bool bMagickReads = true;
};

const PictureCase kPictures[] = {
    {"paletteUp", CPngColorType::palette, CPngFilter::up, 1024, 1024},
    {"paletteNone", CPngColorType::palette, CPngFilter::none, 1000, 1000},
    {"rgbaNone", CPngColorType::rgba, CPngFilter::none, 1100, 1000},
    {"rgbUp", CPngColorType::rgb, CPngFilter::up, 1003, 997},
    {"rgbaUpInStrips", CPngColorType::rgba, CPngFilter::upInStrips, 1000, 1001},
    // Rows longer than the 32 KiB each strip is seeded with.
    {"rowsWiderThanTheDictionary", CPngColorType::rgba, CPngFilter::up, 16000, 70},
    // Rows of 560,000 bytes: more than a strip.
    {"rowsWiderThanAStrip", CPngColorType::rgba, CPngFilter::up, 140000, 8, false},
};

// A pure function of (x, y), as the rows must be when threads ask for them: tiles repeating
// across and down the picture, with noise in some of them.
BYTE ByteAt(std::size_t x, UINT y)
{
    const std::size_t tile = (x / 48) * 7 + y / 40;
    unsigned v = static_cast<unsigned>(tile * 37 + (x % 48) / 3);
    if (tile % 5 == 0)
        v ^= static_cast<unsigned>((x * 2654435761u) ^ (y * 40503u)) >> 13;
    return static_cast<BYTE>(v);
}

CPngFormat FormatOf(const PictureCase& c, int nThreads)
{
    CPngFormat format;
    format.nWidth = c.nWidth;
    format.nHeight = c.nHeight;
    format.type = c.type;
    format.filter = c.filter;
    format.nThreads = nThreads;
    if (c.type == CPngColorType::palette) {
        for (int i = 0; i < 256; ++i)
            format.palette.insert(format.palette.end(), {BYTE(i), BYTE(255 - i), BYTE(i * 7)});
        format.transparency = {0, 128, 255, 0};
    }
    return format;
}

std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("kovalin-png-writer-" + std::to_string(::getpid()) + "-" + name)).string();
}

class PngWriterStrips : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PngWriterStrips, ReadBackAsWrittenByEveryReader)
{
    const PictureCase& c = GetParam();
    const std::size_t nRowBytes = FormatOf(c, 1).GetRowBytes();
    const CPngRowSource source = [nRowBytes](UINT y, BYTE* pRow) {
        for (std::size_t x = 0; x < nRowBytes; ++x)
            pRow[x] = ByteAt(x, y);
    };
    const std::string single = TempPath(std::string(c.name) + "-1.png");
    const std::string threaded = TempPath(std::string(c.name) + "-6.png");
    WritePngFile(single, FormatOf(c, 1), source);
    WritePngFile(threaded, FormatOf(c, 6), source);

    const testpng::PngFile one = testpng::ReadPngFile(single);
    const testpng::PngFile six = testpng::ReadPngFile(threaded);
    ASSERT_EQ(one.error, "");
    ASSERT_EQ(six.error, "");
    EXPECT_EQ(six.width, c.nWidth);
    EXPECT_EQ(six.height, c.nHeight);
    EXPECT_EQ(six.colorType, one.colorType);
    EXPECT_EQ(six.palette, one.palette);
    EXPECT_EQ(six.transparency, one.transparency);
    int wrong = 0;
    for (UINT y = 0; y < c.nHeight && wrong < 5; ++y)
        for (std::size_t x = 0; x < nRowBytes; ++x)
            if (six.raw[y * nRowBytes + x] != ByteAt(x, y) && ++wrong <= 5)
                ADD_FAILURE() << "byte " << x << " of row " << y;
    EXPECT_TRUE(six.rgba == one.rgba);

    const testreaders::PillowImage pillow = testreaders::PillowRead(threaded);
    ASSERT_EQ(pillow.frames.size(), 1u);
    EXPECT_TRUE(pillow.frames[0] == six.rgba) << "Pillow reads other pixels";
    if (c.bMagickReads) {
        EXPECT_TRUE(testreaders::MagickRgba(threaded) == six.rgba) << "ImageMagick reads other pixels";
    }

    const auto nSingle = static_cast<double>(fs::file_size(single));
    const auto nThreaded = static_cast<double>(fs::file_size(threaded));
    EXPECT_LE(nThreaded, 1.02 * nSingle) << "strips " << nThreaded << " bytes, one thread " << nSingle;
    fs::remove(single);
    fs::remove(threaded);
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngWriterStrips, ::testing::ValuesIn(kPictures), testflic::CaseName());

}  // namespace
