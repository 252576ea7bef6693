// Writes the desktop's copies of IDR_MAINFRAME (its 24-bit images) as PNG files:
//   kovalin-icon-export DIR   ->   DIR/kovalin-{16,32,48,256}.png
// The 256 px copy is the same picture drawn at that size, for desktops that want a large one.
#include <cstdio>
#include <string>
#include <vector>

#include "formats/png_writer.h"
#include "platform/core/exception.h"
#include "res/kovalin_resources.h"

namespace {

// Returns "" or the reason the file could not be written.
std::string WritePng(const std::string& path, const CIconImage& image)
{
    CPngFormat format;
    format.nWidth = static_cast<UINT>(image.cx);
    format.nHeight = static_cast<UINT>(image.cy);
    format.type = CPngColorType::rgba;
    format.filter = CPngFilter::adaptive;  // small pictures, written once
    const std::vector<DWORD> argb = image.ToARGB();
    try {
        WritePngFile(path, format, [&](UINT y, BYTE* p) {
            for (int x = 0; x < image.cx; ++x, p += 4) {
                const DWORD pixel = argb[static_cast<std::size_t>(y) * image.cx + x];
                p[0] = static_cast<BYTE>(pixel >> 16);
                p[1] = static_cast<BYTE>(pixel >> 8);
                p[2] = static_cast<BYTE>(pixel);
                p[3] = static_cast<BYTE>(pixel >> 24);
            }
        });
    } catch (const CException& e) {
        return e.GetErrorMessage().str();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kovalin-icon-export DIR\n");
        return 2;
    }
    std::vector<CIconImage> images;
    for (CIconImage& image : MakeMainIconImages()) {
        if (image.nBitsPerPixel == 24)
            images.push_back(std::move(image));
    }
    CIconImage large;
    large.cx = large.cy = 256;
    large.nBitsPerPixel = 24;
    for (DWORD pixel : DrawMainIcon(256)) {
        large.pixels.push_back(pixel & 0x00FFFFFF);
        large.mask.push_back((pixel >> 24) < 128 ? 1 : 0);
    }
    images.push_back(std::move(large));
    for (const CIconImage& image : images) {
        const std::string path = std::string(argv[1]) + "/kovalin-" + std::to_string(image.cx) + ".png";
        if (const std::string failure = WritePng(path, image); !failure.empty()) {
            std::fprintf(stderr, "kovalin-icon-export: %s\n", failure.c_str());
            return 1;
        }
    }
    return 0;
}
