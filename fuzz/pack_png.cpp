// The fuzz entry point of pack's PNG side: any bytes read as a PNG sheet, its colours indexed
// (its own, and onto a fixed palette), cut into a grid and written as a grid file, which the
// loader must read back to the same cells. A hostile PNG may fail only with one of the program's
// own exceptions carrying a message; anything else (a crash, a sanitizer report, a std::bad_alloc
// the pixel limit missed, a packed file that does not show its sheet) is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flic/flic_file.h"
#include "formats/grid_packer.h"
#include "formats/png_reader.h"
#include "platform/core/archive.h"
#include "platform/core/exception.h"
#include "platform/core/file.h"

namespace {

// Far below what pack allows, so that an input runs in milliseconds.
constexpr LONGLONG kFuzzMaxPixels = LONGLONG{1} << 18;

// A grid that divides the sheet: 2 rows when its height is even, 3 columns when its width allows.
void PackAndCheck(const CIndexedSheet& sheet)
{
    const int rows = sheet.m_nHeight % 2 == 0 ? 2 : 1;
    const int cols = sheet.m_nWidth % 3 == 0 ? 3 : 1;
    CheckGridFits(sheet.m_nWidth, sheet.m_nHeight, rows, cols, "fuzz.png");
    CMemorySink out;
    WriteGridFile(sheet, GridLayout(sheet.m_nWidth, sheet.m_nHeight, rows, cols), out);
    const std::vector<BYTE>& file = out.m_bytes;

    CMemFile memory(file.data(), file.size());
    CFlicFile flic;
    {
        CArchive ar(&memory, CArchive::load, 4096);
        flic.Serialize(ar);
    }
    const LONG w = sheet.m_nWidth / cols, h = sheet.m_nHeight / rows;
    for (int k = 0; k < rows * cols; ++k) {
        const BYTE* cell = sheet.m_pixels.data() + static_cast<std::size_t>(k / cols) * h * sheet.m_nWidth +
                           static_cast<std::size_t>(k % cols) * w;
        for (LONG y = 0; y < h; ++y)
            if (std::memcmp(flic.GetFramePixels(k) + static_cast<std::size_t>(y) * w,
                            cell + static_cast<std::size_t>(y) * sheet.m_nWidth, static_cast<std::size_t>(w)) != 0)
                std::abort();  // the packed file does not show the sheet
    }
    if (std::memcmp(flic.GetFramePalette(0), sheet.m_palette.data(), kPaletteSize * sizeof(DWORD)) != 0)
        std::abort();
}

CPaletteEntries FixedPalette()
{
    CPaletteEntries p{};
    for (DWORD i = 0; i < 256; ++i)
        p[i] = (i * 37 % 256) | (i * 101 % 256) << 8 | (255 - i) << 16;
    return p;
}

void Expect(const CException& e)
{
    // Every failure the user sees must say what went wrong.
    if (e.GetErrorMessage().IsEmpty())
        std::abort();
}

// The sheet, or the message that refused it.
template <typename Index>
std::string Outcome(Index index)
{
    try {
        const CIndexedSheet sheet = index();
        return std::string(sheet.m_pixels.begin(), sheet.m_pixels.end()) +
               std::string(reinterpret_cast<const char*>(sheet.m_palette.data()), sizeof sheet.m_palette);
    } catch (const CException& e) {
        return e.GetErrorMessage().str();
    }
}

// An RGBA sheet's rows indexed as they are read give what the whole image gives.
void CheckRowsAsRead(const std::uint8_t* data, std::size_t size, const CPngImage& png)
{
    CRgbaSheetIndexer rows("fuzz.png");
    ReadPngBytes(data, size, "fuzz.png", kFuzzMaxPixels, &rows);
    if (rows.HasRows() &&
        Outcome([&] { return rows.Finish(); }) != Outcome([&] { return IndexOwnColours(png, "fuzz.png"); }))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CPngImage png;
    try {
        png = ReadPngBytes(data, size, "fuzz.png", kFuzzMaxPixels);
    } catch (const CException& e) {
        Expect(e);
        return 0;
    }
    CheckRowsAsRead(data, size, png);
    try {
        PackAndCheck(IndexOwnColours(png, "fuzz.png"));
    } catch (const CException& e) {
        Expect(e);
    }
    try {
        static const CPaletteEntries palette = FixedPalette();
        PackAndCheck(IndexToPalette(png, "fuzz.png", palette, "palette.act", size % 2 == 0));
    } catch (const CException& e) {
        Expect(e);
    }
    return 0;
}
