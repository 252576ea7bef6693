/*
 * Reads a PNG in two passes over the same path: ReadRaw takes the chunks and rows as stored
 * through libpng's low-level interface, then the simplified interface decodes the picture to RGBA.
 * A failure in either pass sets error, and fields filled before it keep their values, so a test
 * has to look at error first.
 */
#include "tests/support/png_file.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <png.h>

namespace testpng {

namespace {

// The stored form through libpng's low-level reader, with no transformation.
bool ReadRaw(std::FILE* fp, PngFile& file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Lifts libpng's default limits on width and height, which would refuse very large pictures.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // libpng reports an error by jumping back here, so a failure in the calls below ends in this
    // branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, fp);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    file.width = png_get_image_width(png, info);
    file.height = png_get_image_height(png, info);
    file.colorType = png_get_color_type(png, info);
    file.bitDepth = png_get_bit_depth(png, info);
    png_colorp palette = nullptr;
    int nPalette = 0;
    if (png_get_PLTE(png, info, &palette, &nPalette) != 0)
        for (int i = 0; i < nPalette; ++i)
            file.palette.insert(file.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    png_bytep trans = nullptr;
    int nTrans = 0;
    // Collects the alpha entries of a palette picture; the single transparent colour of a grey or
    // RGB picture is not recorded.
    if (png_get_tRNS(png, info, &trans, &nTrans, nullptr) != 0 && trans != nullptr)
        file.transparency.assign(trans, trans + nTrans);
    png_textp texts = nullptr;
    const int nTexts = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < nTexts; ++i)
        file.texts.emplace_back(texts[i].key, std::string(texts[i].text, texts[i].text_length));
    // Pixels below 8 bits stay packed: a row of 10 one-bit pixels takes 2 bytes.
    const png_size_t rowBytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    for (unsigned y = 0; y < file.height; ++y)
        file.raw.insert(file.raw.end(), rows[y], rows[y] + rowBytes);
    // Frees the palette, texts and rows that libpng handed out, so they must have been copied by
    // now.
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::size_t PngFile::RawBytesPerPixel() const
{
    // Assumes 8-bit samples and a palette, RGB or RGBA picture; whatever is neither palette nor
    // RGB counts as 4 bytes.
    return colorType == PNG_COLOR_TYPE_PALETTE ? 1 : colorType == PNG_COLOR_TYPE_RGB ? 3 : 4;
}

unsigned long PngFile::RgbaAt(unsigned x, unsigned y) const
{
    // Needs a successful read and a position inside the picture. Bytes 10 20 30 FF give
    // 0x102030FF.
    const BYTE* p = &rgba[(std::size_t{y} * width + x) * 4];
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

PngFile ReadPngFile(const std::string& path)
{
    PngFile file;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!fp || !ReadRaw(fp.get(), file)) {
        file.error = path + ": libpng cannot read it";
        return file;
    }
    png_image image{};
    // The simplified interface requires the version to be set and the rest to be zero before its
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        file.error = path + ": " + image.message;
        return file;
    }
    image.format = PNG_FORMAT_RGBA;
    file.rgba.resize(PNG_IMAGE_SIZE(image));
    // The row stride of 0 asks for rows packed without gaps, matching the size given to rgba.
    if (!png_image_finish_read(&image, nullptr, file.rgba.data(), 0, nullptr))
        file.error = path + ": " + image.message;
    return file;
}

}  // namespace testpng
