/*
 * Makes PNG files in memory with libpng, and can then alter one of their fields or move them to
 * and from disk. WritePng, WriteRgba and WriteIndexed lay the pixels out as byte rows and share
 * Encode, which makes the libpng calls and collects the output through OnWrite. PatchChunk works
 * on finished bytes and renews the checksum, so that a reader gets as far as the altered value. A
 * libpng error ends the test program, while a wrong sample count or a failed write throws.
 */
#include "tests/support/png_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

namespace testpng {

namespace {

void OnWrite(png_structp png, png_bytep data, png_size_t length)
{
    // The pointer is the Bytes that Encode registered; libpng calls this repeatedly, and each
    // piece is appended.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here, but the function has to exist: given none, libpng would flush the
// output pointer as if it were a FILE.
void OnFlush(png_structp)
{
}

// A fixture libpng refuses is a fault of the test itself.
[[noreturn]] void OnError(png_structp, png_const_charp message)
{
    // libpng does not allow an error handler to return. Aborting also spares Encode a setjmp.
    std::fprintf(stderr, "png fixture: libpng: %s\n", message);
    std::abort();
}

int Channels(int colorType)
{
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Writes the PNG of the picture's header, palette and tRNS with the given rows, as libpng takes them
// (which it reads and does not change).
Bytes Encode(const PngDescription& picture, const std::vector<png_bytep>& rows)
{
    // libpng keeps the address of this buffer until the write struct is destroyed.
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, OnWrite, OnFlush);
    png_set_compression_level(png, 1);  // fixtures are written often and read once
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                 picture.bitDepth, picture.colorType, picture.bInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> plte;
    for (const Rgb& c : picture.palette)
        plte.push_back({c.r, c.g, c.b});
    if (!plte.empty())
        png_set_PLTE(png, info, plte.data(), static_cast<int>(plte.size()));
    png_color_16 trnsColour{};
    if (picture.trnsColour) {
        const std::vector<unsigned>& v = *picture.trnsColour;
        // One value is a grey level; otherwise the vector must hold red, green and blue.
        if (v.size() == 1) {
            trnsColour.gray = static_cast<png_uint_16>(v[0]);
        } else {
            trnsColour.red = static_cast<png_uint_16>(v[0]);
            trnsColour.green = static_cast<png_uint_16>(v[1]);
            trnsColour.blue = static_cast<png_uint_16>(v[2]);
        }
    }
    if (!picture.trnsAlpha.empty() || picture.trnsColour)
        png_set_tRNS(png, info, picture.trnsAlpha.empty() ? nullptr : picture.trnsAlpha.data(),
                     static_cast<int>(picture.trnsAlpha.size()), picture.trnsColour ? &trnsColour : nullptr);
    // Writes what comes before the image data, so the header, palette and tRNS must be set by now.
    png_write_info(png, info);
    // The rows hold one sample a byte; packing makes libpng squeeze them, eight 1-bit samples to a
    // byte. As a write transformation, it is set after png_write_info.
    if (picture.bitDepth < 8)
        png_set_packing(png);
    // For an interlaced picture libpng draws all the Adam7 passes from these same full rows.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Rows of bytes per pixel each, pointing into pixels.
std::vector<png_bytep> RowsOf(const Bytes& pixels, int width, int height, int bytesPerPixel)
{
    // Only pointers are stored, so pixels must neither go away nor be resized before Encode is
    // done. With width 3 and 4 bytes a pixel, row 2 starts at byte 24.
    std::vector<png_bytep> rows;
    for (int y = 0; y < height; ++y)
        rows.push_back(const_cast<png_bytep>(pixels.data()) + static_cast<std::size_t>(y) * width * bytesPerPixel);
    return rows;
}

}  // namespace

Bytes WritePng(const PngDescription& picture)
{
    const int channels = Channels(picture.colorType);
    // The rows are addressed by width and height alone, so too few samples would have libpng read
    // past the buffer.
    if (picture.samples.size() != static_cast<std::size_t>(picture.width) * picture.height * channels)
        throw std::invalid_argument("sample count does not match the PNG's size");
    // One byte a sample below 16 bits (packed by libpng), two big-endian bytes at 16.
    const int bytesPerSample = picture.bitDepth == 16 ? 2 : 1;
    Bytes pixels;
    // At 16 bits 0x1234 becomes 12 34; at lower depths only the low byte is kept.
    for (unsigned v : picture.samples) {
        if (bytesPerSample == 2)
            pixels.push_back(static_cast<BYTE>(v >> 8));
        pixels.push_back(static_cast<BYTE>(v));
    }
    return Encode(picture, RowsOf(pixels, picture.width, picture.height, channels * bytesPerSample));
}

Bytes WriteRgba(int width, int height, const Bytes& rgba)
{
    PngDescription picture;
    picture.width = width;
    picture.height = height;
    // The description's defaults already say 8-bit RGBA. The buffer must hold width x height x 4
    // bytes.
    return Encode(picture, RowsOf(rgba, width, height, 4));
}

Bytes WriteIndexed(int width, int height, const Bytes& indices, const std::vector<Rgb>& palette, const Bytes& alpha)
{
    PngDescription picture;
    picture.width = width;
    picture.height = height;
    picture.colorType = PNG_COLOR_TYPE_PALETTE;
    picture.palette = palette;
    // May be shorter than the palette: PNG treats entries without an alpha value as opaque.
    picture.trnsAlpha = alpha;
    return Encode(picture, RowsOf(indices, width, height, 1));
}

void PatchChunk(Bytes& png, std::size_t chunkOffset, std::size_t fieldOffset, unsigned long value)
{
    // The 8 bytes skipped are the chunk's length and type. With IHDR at offset 8, field offset 0
    // is byte 16, the width.
    const std::size_t at = chunkOffset + 8 + fieldOffset;
    for (int k = 0; k < 4; ++k)
        png[at + k] = static_cast<BYTE>(value >> (24 - 8 * k));
    // The length is read from the chunk itself and tells where the CRC lies: for IHDR at offset 8,
    // with 13 bytes of data, at 8 + 8 + 13 = 29.
    const unsigned long length = static_cast<unsigned long>(png[chunkOffset]) << 24 | png[chunkOffset + 1] << 16 |
                                 png[chunkOffset + 2] << 8 | png[chunkOffset + 3];
    // The CRC covers the chunk's type and data.
    const uLong crc = crc32(0L, png.data() + chunkOffset + 4, static_cast<uInt>(4 + length));
    const std::size_t crcAt = chunkOffset + 8 + length;
    for (int k = 0; k < 4; ++k)
        png[crcAt + k] = static_cast<BYTE>(crc >> (24 - 8 * k));
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing first brings out an error that the stream's buffer would otherwise hide until it
    // closes.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty result, not an exception.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testpng
