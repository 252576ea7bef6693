#include "formats/png_writer.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

#include "formats/strip_deflate.h"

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

// Pictures this large are worth deflating on several threads.
constexpr unsigned long long kStripPixels = 1000000;
// The filtered bytes of one strip: many strips keep the threads evenly busy, and each costs its
// 32 KiB dictionary and a flush.
constexpr std::size_t kStripBytes = 512 * 1024;
constexpr std::size_t kDictionaryBytes = 32768;

bool InStrips(const CPngFormat& format)
{
    return format.nThreads > 1 && format.filter != CPngFilter::adaptive &&
           static_cast<unsigned long long>(format.nWidth) * format.nHeight >= kStripPixels;
}

// The libpng calls, with setjmp: nothing in this function has a destructor, so a jump back from
// libpng skips none. With bHeaderOnly, stops before the picture's data. False when libpng failed.
bool WriteWithLibpng(png_structp png, png_infop info, CPngOutput* pOutput, const CPngFormat& format,
                     png_colorp pPalette, png_textp pTexts, BYTE* pRow, const CPngRowSource& rows,
                     bool bHeaderOnly)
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
    if (bHeaderOnly)
        return true;
    for (UINT y = 0; y < format.nHeight; ++y) {
        rows(y, pRow);
        png_write_row(png, pRow);
    }
    png_write_end(png, info);
    return true;
}

void PutBigEndian(BYTE* p, uLong n)
{
    p[0] = static_cast<BYTE>(n >> 24);
    p[1] = static_cast<BYTE>(n >> 16);
    p[2] = static_cast<BYTE>(n >> 8);
    p[3] = static_cast<BYTE>(n);
}

void WriteChunk(CByteSink& out, const char (&type)[5], const BYTE* pData, std::size_t nBytes)
{
    BYTE head[8];
    PutBigEndian(head, static_cast<uLong>(nBytes));
    std::memcpy(head + 4, type, 4);
    uLong nCrc = crc32(crc32(0, nullptr, 0), head + 4, 4);
    out.Write(head, sizeof head);
    if (nBytes > 0) {
        nCrc = crc32_z(nCrc, pData, nBytes);
        out.Write(pData, nBytes);
    }
    BYTE crc[4];
    PutBigEndian(crc, nCrc);
    out.Write(crc, sizeof crc);
}

// Rows y0 to y1 - 1 of a picture deflated in strips, each behind its filter byte.
void FilterRows(const CPngFormat& format, const CPngRowSource& rows, UINT y0, UINT y1, BYTE* pOut)
{
    const std::size_t nRowBytes = format.GetRowBytes();
    const bool bUp = format.filter == CPngFilter::up || format.filter == CPngFilter::upInStrips;
    std::vector<BYTE> above(bUp ? nRowBytes : 0);
    std::vector<BYTE> row(nRowBytes);
    if (bUp && y0 > 0)
        rows(y0 - 1, above.data());
    for (UINT y = y0; y < y1; ++y, pOut += nRowBytes + 1) {
        // The picture's first row has no row above: it goes unfiltered.
        if (!bUp || y == 0) {
            pOut[0] = 0;
            rows(y, pOut + 1);
            if (bUp)
                std::memcpy(above.data(), pOut + 1, nRowBytes);
            continue;
        }
        rows(y, row.data());
        pOut[0] = 2;  // UP
        BYTE* __restrict pFiltered = pOut + 1;
        const BYTE* __restrict pRow = row.data();
        const BYTE* __restrict pAbove = above.data();
        for (std::size_t x = 0; x < nRowBytes; ++x)
            pFiltered[x] = static_cast<BYTE>(pRow[x] - pAbove[x]);
        above.swap(row);
    }
}

// The picture's data after the header libpng wrote: its rows deflated in strips on several
// threads, in IDAT chunks, then IEND.
void WriteStrips(CByteSink& out, const CPngFormat& format, const CPngRowSource& rows)
{
    const std::size_t nLine = format.GetRowBytes() + 1;
    const UINT nStripRows = static_cast<UINT>(std::clamp<std::size_t>(kStripBytes / nLine, 1, format.nHeight));
    const UINT nDictionaryRows = static_cast<UINT>((kDictionaryBytes + nLine - 1) / nLine);
    const CStripDeflateOptions options{
        .nStrips = (format.nHeight + nStripRows - 1) / nStripRows,
        .nThreads = format.nThreads,
        .nLevel = format.nDeflateLevel,
        // libpng's choice: filtered rows deflate better with Z_FILTERED.
        .nStrategy = format.filter == CPngFilter::none ? Z_DEFAULT_STRATEGY : Z_FILTERED,
    };
    auto source = [&](std::size_t nStrip, CDeflateStrip& strip) {
        const UINT y0 = static_cast<UINT>(nStrip) * nStripRows;
        const UINT y1 = std::min(format.nHeight, y0 + nStripRows);
        const UINT d0 = y0 > nDictionaryRows ? y0 - nDictionaryRows : 0;
        strip.bytes.resize((y1 - d0) * nLine);
        strip.nDictionary = (y0 - d0) * nLine;
        FilterRows(format, rows, d0, y1, strip.bytes.data());
    };
    // Chunks of at least 1 MiB: few chunk headers, as libpng writes them.
    constexpr std::size_t kChunkBytes = 1 << 20;
    std::vector<BYTE> chunk;
    auto sink = [&](const BYTE* pData, std::size_t nBytes) {
        chunk.insert(chunk.end(), pData, pData + nBytes);
        if (chunk.size() >= kChunkBytes) {
            WriteChunk(out, "IDAT", chunk.data(), chunk.size());
            chunk.clear();
        }
    };
    DeflateInStrips(options, source, sink);
    if (!chunk.empty())
        WriteChunk(out, "IDAT", chunk.data(), chunk.size());
    WriteChunk(out, "IEND", nullptr, 0);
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
    const bool bStrips = InStrips(format);
    if (!WriteWithLibpng(s.png, s.info, &output, format, palette.data(), texts.data(), row.data(), rows, bStrips)) {
        if (output.failure)
            std::rethrow_exception(output.failure);
        out.Fail(error.szMessage);
    }
    if (!bStrips)
        return;
    try {
        WriteStrips(out, format, rows);
    } catch (const std::runtime_error& e) {
        out.Fail(e.what());
    }
}

void WritePngFile(const std::string& path, const CPngFormat& format, const CPngRowSource& rows)
{
    COutputFile out(path);
    WritePng(out, format, rows);
    out.Commit();
}
