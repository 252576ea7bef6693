// kovalin-png-seeds: writes small PNG sheets of every colour type and bit depth into a folder, the
// seeds of pack's fuzz target (written by libpng through the tests' PNG fixtures).
// Usage: kovalin-png-seeds OUT_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_fixture.h"

namespace {

using testpng::PngDescription;

// width x height x channels samples below 2^depth that vary from pixel to pixel.
std::vector<unsigned> Samples(int w, int h, int channels, int depth)
{
    std::vector<unsigned> v;
    const unsigned top = (1u << depth) - 1;
    // The samples run channel by channel within a pixel. With 3 channels of 8 bits the first pixel
    // is 0, 37, 74, and the next begins at 3 x 37 + 11 = 122.
    for (int i = 0; i < w * h * channels; ++i)
        v.push_back(static_cast<unsigned>(i * 37 + i / channels * 11) % (top + 1));
    return v;
}

// The channel count must suit PNG's colour type: 1 for types 0 (grey) and 3 (palette), 2 for 4
// (grey and alpha), 3 for 2 (RGB), 4 for 6 (RGBA). Interlacing, transparency and palette are left
// for main to add.
PngDescription Describe(int w, int h, int colorType, int depth, int channels)
{
    PngDescription s;
    s.width = w;
    s.height = h;
    s.colorType = colorType;
    s.bitDepth = depth;
    s.samples = Samples(w, h, channels, depth);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: kovalin-png-seeds OUT_DIR\n", stderr);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // Makes missing parent folders too, and accepts a folder that already exists.
    std::filesystem::create_directories(out);
    // The names do more than name files: the loop below searches them to decide on interlacing and
    // a transparent colour, so renaming a seed can change its contents.
    std::vector<std::pair<std::string, PngDescription>> seeds = {
        {"grey1-6x4", Describe(6, 4, 0, 1, 1)},
        {"grey2-6x4", Describe(6, 4, 0, 2, 1)},
        {"grey4-9x2", Describe(9, 2, 0, 4, 1)},
        {"grey8-6x4", Describe(6, 4, 0, 8, 1)},
        {"grey16-3x2", Describe(3, 2, 0, 16, 1)},
        {"greyalpha8-6x4", Describe(6, 4, 4, 8, 2)},
        {"greyalpha16-3x2", Describe(3, 2, 4, 16, 2)},
        {"rgb8-6x4", Describe(6, 4, 2, 8, 3)},
        {"rgb16-3x2", Describe(3, 2, 2, 16, 3)},
        {"rgba8-12x8", Describe(12, 8, 6, 8, 4)},
        {"rgba16-6x4", Describe(6, 4, 6, 16, 4)},
        {"rgba8-interlaced-9x9", Describe(9, 9, 6, 8, 4)},
        {"palette1-6x4", Describe(6, 4, 3, 1, 1)},
        {"palette2-6x4", Describe(6, 4, 3, 2, 1)},
        {"palette4-6x4", Describe(6, 4, 3, 4, 1)},
        {"palette8-12x8", Describe(12, 8, 3, 8, 1)},
        {"palette8-interlaced-9x9", Describe(9, 9, 3, 8, 1)},
    };
    for (auto& [name, picture] : seeds) {
        if (name.find("interlaced") != std::string::npos)
            picture.bInterlaced = true;
        // "greyalpha8" does not contain "grey8", so the alpha type, for which PNG forbids a
        // transparent colour, is passed over. Using the first sample makes sure that at least one
        // pixel matches.
        if (name.find("grey8") != std::string::npos)
            picture.trnsColour = std::vector<unsigned>{picture.samples[0]};
        // Likewise "rgba8" does not match "rgb8". The first three samples are the first pixel's
        // colour.
        if (name.find("rgb8") != std::string::npos)
            picture.trnsColour = std::vector<unsigned>{picture.samples[0], picture.samples[1], picture.samples[2]};
        if (picture.colorType == 3) {
            // One entry for each value the depth can hold, so no sample points past the palette.
            const unsigned entries = 1u << picture.bitDepth;
            // The casts wrap at 256: entry 100 is 44, 155, 188, from 300, 155 and 700.
            for (unsigned i = 0; i < entries; ++i)
                picture.palette.push_back({static_cast<BYTE>(i * 3), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7)});
            // Transparent, half and opaque; PNG takes the entries after these as opaque. A 1-bit
            // palette has two entries, so the list is cut to two, as it may not be longer than the
            // palette.
            picture.trnsAlpha = {0, 128, 255};
            picture.trnsAlpha.resize(std::min<std::size_t>(3, entries));
        }
        testpng::WriteFile((out / (name + ".png")).string(), testpng::WritePng(picture));
    }
    std::printf("kovalin-png-seeds: %zu seeds in %s\n", seeds.size(), out.string().c_str());
    return 0;
}
