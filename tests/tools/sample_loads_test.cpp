// The sample writer's files through the real loader: every frame decodes to the picture the
// writer drew, in the writer's palette.
#include <gtest/gtest.h>

#include <sstream>

#include "flic/flic_file.h"
#include "tests/support/load_helpers.h"
#include "tools/sample_writer/flc_encoder.h"

namespace {

using flc_encoder::Encoding;
using flc_encoder::Pattern;
using flc_encoder::SampleOptions;

void ExpectFramesAsDrawn(const CFlicFile& flic, const SampleOptions& options)
{
    ASSERT_EQ(flic.GetFrameCount(), options.rows * options.columns);
    const flc_encoder::Palette& palette = flc_encoder::SamplePalette();
    for (int i = 0; i < 256; ++i) {
        const flc_encoder::Rgb c = palette[static_cast<std::size_t>(i)];
        ASSERT_EQ(flic.m_pFrames[0].m_palette[i], DWORD{c.r} | DWORD{c.g} << 8 | DWORD{c.b} << 16) << i;
    }
    const std::size_t n = static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
    for (int row = 0; row < options.rows; ++row)
        for (int col = 0; col < options.columns; ++col) {
            const BYTE* p = flic.m_pFrames[row * options.columns + col].m_pPixels;
            ASSERT_EQ(flc_encoder::Bytes(p, p + n), flc_encoder::RenderFrame(options, row, col)) << row << "," << col;
        }
}

TEST(SampleLoads, BundledSample)
{
    CFlicFile flic;
    flic.Load(KOVALIN_SAMPLE);
    ExpectFramesAsDrawn(flic, SampleOptions());
}

TEST(SampleLoads, BenchmarkVariants)
{
    const SampleOptions variants[] = {
        {.width = 33, .height = 17, .rows = 2, .columns = 5, .encoding = Encoding::delta, .pattern = Pattern::noise},
        {.width = 40, .height = 24, .rows = 3, .columns = 4, .encoding = Encoding::delta, .pattern = Pattern::sprite},
        {.width = 31, .height = 9, .rows = 1, .columns = 3, .encoding = Encoding::byterun, .pattern = Pattern::noise},
    };
    for (const SampleOptions& options : variants) {
        std::stringstream file;
        flc_encoder::WriteSample(options, file);
        const std::string s = file.str();
        CFlicFile flic;
        testflic::LoadBytes(flic, testflic::Bytes(s.begin(), s.end()));
        ExpectFramesAsDrawn(flic, options);
    }
}

}  // namespace
