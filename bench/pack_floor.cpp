// kovalin-pack-floor: the floor of `kovalin-sheet pack` on a PNG sheet. It reads the PNG with libpng
// into fresh memory of the kind pack's buffers are (AfxAllocZeroedBytes: a large one on huge
// pages), its rows as stored (one index or four bytes a pixel, as pack holds them), and writes as
// many bytes as the packed file has.
//   kovalin-pack-floor SHEET.png OUT BYTES
// Exit codes: 0 done, 1 a failure, 2 a usage error.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <png.h>

#include "platform/core/memory.h"

namespace {

// The libpng calls, with setjmp: nothing here has a destructor. The pixels, or nullptr.
unsigned char* ReadRows(std::FILE* in, std::size_t& nBytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    unsigned char* volatile pPixels = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (pPixels != nullptr)
            CZeroedBytesDeleter{nBytes}(pPixels);
        return nullptr;
    }
    png_init_io(png, in);
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    nBytes = rowBytes * height;
    pPixels = AfxAllocZeroedBytes(static_cast<LONGLONG>(nBytes)).release();
    for (png_uint_32 y = 0; y < height; ++y)
        png_read_row(png, pPixels + y * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pPixels;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: kovalin-pack-floor SHEET.png OUT BYTES\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (in == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::size_t nBytes = 0;
    unsigned char* pPixels = ReadRows(in, nBytes);
    std::fclose(in);
    if (pPixels == nullptr) {
        std::fprintf(stderr, "kovalin-pack-floor: libpng cannot read %s\n", argv[1]);
        return 1;
    }
    const std::size_t nOut = std::strtoull(argv[3], nullptr, 10);
    std::FILE* out = std::fopen(argv[2], "wb");
    bool ok = out != nullptr;
    for (std::size_t at = 0; ok && at < nOut;) {
        const std::size_t n = nOut - at < nBytes ? nOut - at : nBytes;
        ok = n > 0 && std::fwrite(pPixels, 1, n, out) == n;
        at += n;
    }
    ok = out != nullptr && std::fclose(out) == 0 && ok;
    CZeroedBytesDeleter{nBytes}(pPixels);
    return ok ? 0 : 1;
}
