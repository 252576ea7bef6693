#include "formats/png_writer.h"

#include <csetjmp>
#include <cstdio>
#include <exception>

#include <png.h>

namespace {

struct CPngError {
    char szMessage[256] = {};
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* pError = static_cast<CPngError*>(png_get_error_ptr(png));
    std::snprintf(pError->szMessage, sizeof pError->szMessage, "%s", message);
    png_longjmp(png, 1);
}

// libpng's bytes go to the sink; what the sink raises waits until libpng has returned, as
// nothing may be thrown through C.
struct CPngOutput {
    CByteSink* pOut;
    std::exception_ptr failure;
};

void OnPngWrite(png_structp png, png_bytep pData, png_size_t nBytes)
{
    auto* pOutput = static_cast<CPngOutput*>(png_get_io_ptr(png));
    try {
        pOutput->pOut->Write(pData, nBytes);
    } catch (...) {
        pOutput->failure = std::current_exception();
        png_error(png, "the output failed");
    }
}

void OnPngFlush(png_structp)
{
}

void OnPngWarning(png_structp, png_const_charp)
{
}

// Owns libpng's structures, freed on every way out.
struct CPngWriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~CPngWriteStruct() { png_destroy_write_struct(&png, &info); }
};

int ToPngColorType(CPngColorType type)
{
    switch (type) {
    case CPngColorType::palette:
        return PNG_COLOR_TYPE_PALETTE;
    case CPngColorType::rgb:
        return PNG_COLOR_TYPE_RGB;
    case CPngColorType::rgba:
        break;
    }
    return PNG_COLOR_TYPE_RGBA;
}

}  // namespace

std::size_t CPngFormat::GetRowBytes() const
{
    const std::size_t nBytesPerPixel = type == CPngColorType::palette ? 1 : type == CPngColorType::rgb ? 3 : 4;
    return std::size_t{nWidth} * nBytesPerPixel;
}

namespace {

// The libpng calls, with setjmp: nothing in this function has a destructor, so a jump back from
// libpng skips none. False when libpng failed.
bool WriteWithLibpng(png_structp png, png_infop info, CPngOutput* pOutput, const CPngFormat& format,
                     png_colorp pPalette, png_textp pTexts, BYTE* pRow, const CPngRowSource& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, pOutput, OnPngWrite, OnPngFlush);
    // libpng refuses pictures over a million pixels wide unless told the format's own limit; an
    // ordinary animation's one-row sheet can be wider.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_IHDR(png, info, format.nWidth, format.nHeight, 8, ToPngColorType(format.type), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (format.type == CPngColorType::palette) {
        png_set_PLTE(png, info, pPalette, static_cast<int>(format.palette.size() / 3));
        if (!format.transparency.empty())
            png_set_tRNS(png, info, format.transparency.data(), static_cast<int>(format.transparency.size()), nullptr);
    }
    if (!format.texts.empty())
        png_set_text(png, info, pTexts, static_cast<int>(format.texts.size()));
    if (format.filter != CPngFilter::adaptive)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, format.filter == CPngFilter::up ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_level(png, format.nDeflateLevel);
    // Larger IDAT chunks: fewer calls and chunk headers for large sheets.
    png_set_compression_buffer_size(png, 1 << 17);
    png_write_info(png, info);
    for (UINT y = 0; y < format.nHeight; ++y) {
        rows(y, pRow);
        png_write_row(png, pRow);
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

void WritePng(CByteSink& out, const CPngFormat& format, const CPngRowSource& rows)
{
    std::vector<BYTE> row(format.GetRowBytes());
    std::vector<png_color> palette(format.palette.size() / 3);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {format.palette[3 * i], format.palette[3 * i + 1], format.palette[3 * i + 2]};
    std::vector<png_text> texts(format.texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i].compression = PNG_TEXT_COMPRESSION_NONE;
        texts[i].key = const_cast<char*>(format.texts[i].first.c_str());  // libpng copies, never writes
        texts[i].text = const_cast<char*>(format.texts[i].second.c_str());
        texts[i].text_length = format.texts[i].second.size();
    }
    CPngError error;
    CPngWriteStruct s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    s.info = s.png != nullptr ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr)
        out.Fail("libpng could not start");
    CPngOutput output{&out, nullptr};
    if (!WriteWithLibpng(s.png, s.info, &output, format, palette.data(), texts.data(), row.data(), rows)) {
        if (output.failure)
            std::rethrow_exception(output.failure);
        out.Fail(error.szMessage);
    }
}

void WritePngFile(const std::string& path, const CPngFormat& format, const CPngRowSource& rows)
{
    COutputFile out(path);
    WritePng(out, format, rows);
    out.Commit();
}
