// kovalin-sheet export: the sprite sheet of an animation as a PNG file.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <png.h>

#include "flic/flic_file.h"
#include "formats/output_file.h"
#include "sheet/sprite_sheet.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

struct ExportOptions {
    std::vector<std::string> paths;
    bool bNoAlpha = false;
    bool bForce = false;
};

const COutputKind kSheetOutput{"export", {".png"}};

// libpng reports failures by jumping back to setjmp, so the function that calls it holds
// nothing that needs destroying; rows are converted into the caller's buffer.
struct PngJob {
    std::FILE* fp;
    const CSurface* pSheet;
    DWORD keyPixel;
    bool bAlpha;
    png_bytep pRow;
    char szError[256];
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* pJob = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(pJob->szError, sizeof pJob->szError, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp)
{
}

bool WritePng(PngJob& job)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnPngError, OnPngWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const CSurface& sheet = *job.pSheet;
    const auto nWidth = static_cast<png_uint_32>(sheet.GetWidth());
    const auto nHeight = static_cast<png_uint_32>(sheet.GetHeight());
    png_init_io(png, job.fp);
    png_set_IHDR(png, info, nWidth, nHeight, 8, job.bAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < nHeight; ++y) {
        const DWORD* pIn = sheet.GetRow(static_cast<int>(y));
        png_bytep pOut = job.pRow;
        for (png_uint_32 x = 0; x < nWidth; ++x) {
            const DWORD pixel = pIn[x];
            *pOut++ = static_cast<png_byte>(pixel >> 16);
            *pOut++ = static_cast<png_byte>(pixel >> 8);
            *pOut++ = static_cast<png_byte>(pixel);
            if (job.bAlpha)
                *pOut++ = (pixel & 0x00FFFFFF) == job.keyPixel ? 0 : 255;
        }
        png_write_row(png, job.pRow);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void WriteSheetPng(const CSpriteSheet& sheet, const std::string& path, bool bAlpha)
{
    const CSurface* pSurface = sheet.GetSurface();
    const LONGLONG nRowBytes = LONGLONG{pSurface->GetWidth()} * (bAlpha ? 4 : 3);
    std::vector<png_byte> row(static_cast<std::size_t>(nRowBytes));
    COutputFile out(path);
    PngJob job{out.GetStream(), pSurface, PixelFromColorref(sheet.m_crTransparent), bAlpha, row.data(), {}};
    if (!WritePng(job))
        out.Fail(job.szError[0] != '\0' ? job.szError : "libpng failed");
    out.Commit();
}

int RunExport(const ExportOptions& options)
{
    if (options.paths.size() != 2)
        throw CUsageError("give the animation FILE and OUT.png");
    const std::string& input = options.paths[0];
    const std::string& output = options.paths[1];
    CheckOutputPath(output, {input}, kSheetOutput, options.bForce);

    CFlicFile flic;
    LoadForCommand(flic, input);
    CSpriteSheet sheet;
    sheet.Build(&flic);
    if (sheet.GetSurface() == nullptr)
        throw COutputException(input + " makes an empty sheet: " + std::to_string(sheet.m_nRows) + " x " +
                               std::to_string(sheet.m_nCols) + " cells of " + std::to_string(sheet.m_nWidth) + " x " +
                               std::to_string(sheet.m_nHeight) + " pixels.");
    WriteSheetPng(sheet, output, !options.bNoAlpha);
    return 0;
}

}  // namespace

CSheetCommand AddExportCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(program, "export", {"kovalin-sheet export FILE OUT.png [OPTIONS]"},
                                     "Write the sprite sheet as a PNG file",
                                     "Writes the sprite sheet of FILE to OUT.png: rows by columns of cells, fully "
                                     "transparent\nwhere a pixel has the sheet's transparent colour.");
    auto options = std::make_shared<ExportOptions>();
    pApp->add_option("FILE OUT.png", options->paths, "The animation file and the PNG file to write")
        ->required()
        ->type_name("");
    pApp->add_flag("--no-alpha", options->bNoAlpha, "Write an RGB image with no alpha channel");
    pApp->add_flag("--force", options->bForce, "Overwrite OUT.png if it exists (never the input file)");
    return {pApp, [options] { return RunExport(*options); }};
}
