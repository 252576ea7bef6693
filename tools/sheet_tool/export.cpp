// kovalin-sheet export: the sprite sheet of an animation as a PNG file.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flic/flic_file.h"
#include "platform/core/exception.h"
#include "platform/core/message_box.h"
#include "sheet/sprite_sheet.h"
#include "tools/sheet_tool/sheet_tool.h"
#include "tools/sheet_tool/unknown_chunks.h"

namespace {

constexpr LPCSTR kUsage = "usage: kovalin-sheet export FILE OUT.png [--no-alpha] [--force]\n";

struct ExportOptions {
    const char* pszInput = nullptr;
    const char* pszOutput = nullptr;
    bool bAlpha = true;
    bool bForce = false;
};

bool ParseOptions(int argc, char** argv, ExportOptions& options)
{
    std::vector<const char*> paths;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--no-alpha") == 0)
            options.bAlpha = false;
        else if (std::strcmp(arg, "--force") == 0)
            options.bForce = true;
        else if (arg[0] == '-' && arg[1] != '\0')
            return false;
        else
            paths.push_back(arg);
    }
    if (paths.size() != 2)
        return false;
    options.pszInput = paths[0];
    options.pszOutput = paths[1];
    return true;
}

void ReportError(const std::string& text)
{
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONSTOP);
}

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

// Writes the PNG to a temporary file beside the output and renames it into place at the end,
// so a failed export leaves no half-written file. Returns "" or the reason of the failure.
std::string WriteSheetPng(const CSpriteSheet& sheet, const ExportOptions& options)
{
    const CSurface* pSurface = sheet.GetSurface();
    const LONGLONG nRowBytes = LONGLONG{pSurface->GetWidth()} * (options.bAlpha ? 4 : 3);
    std::vector<png_byte> row(static_cast<std::size_t>(nRowBytes));
    const std::filesystem::path out(options.pszOutput);
    std::string hidden = out.filename().string();
    hidden.insert(0, 1, '.');
    hidden.append(".XXXXXX");
    std::string tempName = (out.parent_path() / hidden).string();
    const int fd = ::mkstemp(tempName.data());
    if (fd < 0)
        return std::strerror(errno);
    // A new file gets the permissions of any file the user creates, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    std::FILE* fp = ::fdopen(fd, "wb");
    if (fp == nullptr) {
        const std::string reason = std::strerror(errno);
        ::close(fd);
        ::unlink(tempName.c_str());
        return reason;
    }
    PngJob job{fp, pSurface, PixelFromColorref(sheet.m_crTransparent), options.bAlpha, row.data(), {}};
    bool bWritten = WritePng(job);
    errno = 0;
    bWritten = std::fflush(fp) == 0 && std::ferror(fp) == 0 && bWritten;
    const int nWriteErrno = errno;
    bWritten = std::fclose(fp) == 0 && bWritten;
    std::string reason;
    if (!bWritten)
        reason = job.szError[0] != '\0' ? job.szError : std::strerror(nWriteErrno != 0 ? nWriteErrno : EIO);
    else if (std::rename(tempName.c_str(), options.pszOutput) != 0)
        reason = std::strerror(errno);
    if (!reason.empty())
        ::unlink(tempName.c_str());
    return reason;
}

}  // namespace

int RunExport(int argc, char** argv)
{
    ExportOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::error_code ec;
    if (!options.bForce && std::filesystem::exists(std::filesystem::symlink_status(options.pszOutput, ec))) {
        ReportError(std::string(options.pszOutput) + " already exists; give --force to overwrite it.");
        return 1;
    }

    CFlicFile flic;
    CUnknownChunkList unknownChunks;
    flic.m_pReporter = &unknownChunks;
    CSpriteSheet sheet;
    try {
        flic.Load(options.pszInput);
        unknownChunks.Print(options.pszInput);
        sheet.Build(&flic);
    } catch (...) {
        AfxReportCurrentException();
        return 1;
    }
    if (sheet.GetSurface() == nullptr) {
        ReportError(std::string(options.pszInput) + " makes an empty sheet: " + std::to_string(sheet.m_nRows) + " x " +
                    std::to_string(sheet.m_nCols) + " cells of " + std::to_string(sheet.m_nWidth) + " x " +
                    std::to_string(sheet.m_nHeight) + " pixels.");
        return 1;
    }

    std::string reason;
    try {
        reason = WriteSheetPng(sheet, options);
    } catch (...) {
        AfxReportCurrentException();
        return 1;
    }
    if (!reason.empty()) {
        ReportError("An error occurred while writing " + std::string(options.pszOutput) + ": " + reason + ".");
        return 1;
    }
    return 0;
}
