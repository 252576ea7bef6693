// The sample writer's files through the real loader: every frame decodes to the picture the
// writer drew, in the writer's palette.
#include <gtest/gtest.h>

#include <sstream>

#include "flic/flic_file.h"
#include "tests/support/load_helpers.h"
#include "tools/sample_writer/sample.h"

namespace {

using sample::Pattern;
using sample::SampleOptions;

// Compares palette and pixels with what the writer drew. The assertions leave only this helper
// when they fail, so the calling loop still goes on to its next variant.
void ExpectFramesAsDrawn(const CFlicFile& flic, const SampleOptions& options)
{
    // Checked first because the loops below use frame indexes up to rows * columns - 1.
    ASSERT_EQ(flic.GetFrameCount(), options.rows * options.columns);
    const sample::Palette& palette = sample::SamplePalette();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(flic.GetFramePalette(0)[i], palette[static_cast<std::size_t>(i)]) << i;
    // One byte per pixel, rows packed with no padding: a 33 x 17 frame is 561 bytes.
    const std::size_t n = static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height);
    for (int row = 0; row < options.rows; ++row)
        for (int col = 0; col < options.columns; ++col) {
            const BYTE* p = flic.GetFramePixels(row * options.columns + col);
            ASSERT_EQ(sample::Bytes(p, p + n), sample::RenderFrame(options, row, col)) << row << "," << col;
        }
}

TEST(SampleLoads, BundledSample)
{
    CFlicFile flic;
    flic.Load(KOVALIN_SAMPLE);
    // The bundled file has to match the default options, so changing those defaults means writing
    // the sample again.
    ExpectFramesAsDrawn(flic, SampleOptions());
}

TEST(SampleLoads, BenchmarkVariants)
{
    // The widths 33 and 31 are not multiples of four, so padding at the ends of rows would show as
    // wrong pixels.
    const SampleOptions variants[] = {
        {.width = 33, .height = 17, .rows = 2, .columns = 5, .encoding = CFlicWriter::encodeDelta, .pattern = Pattern::noise},
        {.width = 40, .height = 24, .rows = 3, .columns = 4, .encoding = CFlicWriter::encodeDelta, .pattern = Pattern::sprite},
        {.width = 31, .height = 9, .rows = 1, .columns = 3, .encoding = CFlicWriter::encodeByteRun, .pattern = Pattern::noise},
    };
    for (const SampleOptions& options : variants) {
        CMemorySink file;
        sample::WriteSample(options, file);
        CFlicFile flic;
        testflic::LoadBytes(flic, file.m_bytes);
        ExpectFramesAsDrawn(flic, options);
    }
}

}  // namespace
