// kovalin-export-baseline FILE OUT.png: the export as kovalin-sheet did it before palette images
// and streamed rows, kept so that the benchmark measures "today's" export faithfully: the whole
// sheet built in memory (CSpriteSheet), then written as 8-bit RGBA with libpng's defaults (its
// adaptive row filter, deflate level 6). Benchmark only; it checks nothing and overwrites OUT.
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <png.h>

#include "flic/flic_file.h"
#include "platform/core/exception.h"
#include "sheet/sprite_sheet.h"

namespace {

// Nothing with a destructor lives in this frame, so libpng's jump back skips none.
bool WriteRgba(std::FILE* fp, const CSurface& sheet, DWORD keyPixel, png_bytep pRow)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const auto nWidth = static_cast<png_uint_32>(sheet.GetWidth());
    const auto nHeight = static_cast<png_uint_32>(sheet.GetHeight());
    png_init_io(png, fp);
    png_set_IHDR(png, info, nWidth, nHeight, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < nHeight; ++y) {
        const DWORD* pIn = sheet.GetRow(static_cast<int>(y));
        png_bytep pOut = pRow;
        for (png_uint_32 x = 0; x < nWidth; ++x) {
            const DWORD pixel = pIn[x];
            *pOut++ = static_cast<png_byte>(pixel >> 16);
            *pOut++ = static_cast<png_byte>(pixel >> 8);
            *pOut++ = static_cast<png_byte>(pixel);
            *pOut++ = (pixel & 0x00FFFFFF) == keyPixel ? 0 : 255;
        }
        png_write_row(png, pRow);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: kovalin-export-baseline FILE OUT.png\n", stderr);
        return 2;
    }
    CFlicFile flic;
    CSpriteSheet sheet;
    try {
        flic.Load(CString(argv[1]));
        sheet.Build(&flic);
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-export-baseline: %s\n", e.GetErrorMessage().GetString());
        return 1;
    }
    const CSurface* pSurface = sheet.GetSurface();
    if (pSurface == nullptr)
        return 1;
    std::vector<png_byte> row(static_cast<std::size_t>(pSurface->GetWidth()) * 4);
    std::FILE* fp = std::fopen(argv[2], "wb");
    if (fp == nullptr)
        return 1;
    const bool bWritten = WriteRgba(fp, *pSurface, PixelFromColorref(sheet.m_crTransparent), row.data());
    return std::fclose(fp) == 0 && bWritten ? 0 : 1;
}
