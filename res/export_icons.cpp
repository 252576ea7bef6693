// Writes the desktop's copies of IDR_MAINFRAME (its 24-bit images) as PNG files:
//   kovalin-icon-export DIR   ->   DIR/kovalin-{16,32,48,256}.png
// The 256 px copy is the same picture drawn at that size, for desktops that want a large one.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "res/kovalin_resources.h"

namespace {

bool WritePng(const std::string& path, const CIconImage& image)
{
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (pFile == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(pFile);
        return false;
    }
    png_init_io(png, pFile);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.cx), static_cast<png_uint_32>(image.cy), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::vector<DWORD> argb = image.ToARGB();
    std::vector<png_byte> row(static_cast<std::size_t>(image.cx) * 4);
    for (int y = 0; y < image.cy; ++y) {
        for (int x = 0; x < image.cx; ++x) {
            const DWORD pixel = argb[static_cast<std::size_t>(y) * image.cx + x];
            png_byte* p = &row[static_cast<std::size_t>(x) * 4];
            p[0] = static_cast<png_byte>(pixel >> 16);
            p[1] = static_cast<png_byte>(pixel >> 8);
            p[2] = static_cast<png_byte>(pixel);
            p[3] = static_cast<png_byte>(pixel >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(pFile) == 0;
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
        if (!WritePng(path, image)) {
            std::fprintf(stderr, "kovalin-icon-export: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
