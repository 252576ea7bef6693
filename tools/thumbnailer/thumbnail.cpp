#include "tools/thumbnailer/thumbnail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flic/compass.h"
#include "flic/flic_file.h"
#include "formats/animation.h"
#include "formats/png_writer.h"
#include "platform/core/file_error.h"
#include "platform/core/output_file.h"
#include "tools/output_names.h"

namespace {

constexpr DWORD kOpaque = 0xFF000000;
constexpr DWORD kColourBits = 0x00FFFFFF;

int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

// The source coordinate shown at destination coordinate d of nDest: the nearest neighbour of the
// destination pixel's centre.
int SourceOf(int d, int nDest, int nSource)
{
    return static_cast<int>((LONGLONG{2} * d + 1) * nSource / (LONGLONG{2} * nDest));
}

// Writes the finished PNG into the existing file itself. Tumbler (Thunar's thumbnail service)
// makes the output file, runs the thumbnailer and then reads the file through the handle it still
// holds, so a new file renamed over that name would never be seen.
void FillInPlace(const CMemorySink& png)
{
    const std::string& output = png.GetName();
    const int fd = ::open(output.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        png.Fail(std::strerror(errno));
    std::string failure;
    for (std::size_t nDone = 0; nDone < png.m_bytes.size() && failure.empty();) {
        const ssize_t n = ::write(fd, png.m_bytes.data() + nDone, png.m_bytes.size() - nDone);
        if (n > 0)
            nDone += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            failure = n == 0 ? "nothing more could be written" : std::strerror(errno);
    }
    if (::close(fd) != 0 && failure.empty())
        failure = std::strerror(errno);
    if (failure.empty())
        return;
    // A partial picture would be read as a damaged thumbnail: the file is left empty, as it came.
    if (::truncate(output.c_str(), 0) != 0)
        failure += "; the part written could not be removed";
    png.Fail(failure);
}

}  // namespace

CThumbnailSize FitThumbnail(int nWidth, int nHeight, int nSize)
{
    const int nLonger = std::max(nWidth, nHeight);
    if (nLonger <= nSize) {
        const int nFactor = nSize / nLonger;
        return {nWidth * nFactor, nHeight * nFactor};
    }
    // Rounded to the nearest pixel; the longer side comes out as nSize exactly.
    const auto Scale = [&](int n) {
        return std::max(1, static_cast<int>((LONGLONG{n} * nSize + nLonger / 2) / nLonger));
    };
    return {Scale(nWidth), Scale(nHeight)};
}

std::string PathFromArgument(const std::string& argument)
{
    const std::string scheme = "file://";
    if (argument.compare(0, scheme.size(), scheme) != 0)
        return argument;
    // file:///path or file://localhost/path; any other host is not on this machine.
    std::string rest = argument.substr(scheme.size());
    const std::string localhost = "localhost";
    if (rest.compare(0, localhost.size(), localhost) == 0)
        rest.erase(0, localhost.size());
    if (rest.empty() || rest[0] != '/')
        throw CFileError(argument, "%1 names a file on another machine; only local files are read.");
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        const int nHigh = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
        const int nLow = nHigh >= 0 ? HexDigit(rest[i + 2]) : -1;
        if (nLow < 0 || (nHigh == 0 && nLow == 0))
            throw CFileError(argument, "%1 is not a valid file URI.");
        path += static_cast<char>(nHigh * 16 + nLow);
        i += 2;
    }
    return path;
}

void WriteThumbnail(const std::string& input, const std::string& output, int nSize)
{
    CheckDerivedOutputPath(output, {input}, true);
    CFlicFile flic;
    flic.Load(CString(input));
    const int nAnimations = AnimationCount(flic);
    if (nAnimations <= 0)
        throw CFileError(input, "%1 holds no picture to show.");
    // An ordinary file is one animation; a grid's rows are its directions, and the south row
    // faces the viewer.
    const int nRow = std::min(CompassRowFromName("S"), nAnimations - 1);
    const CAnimation anim = AnimationFromFlic(flic, nRow);
    const CAnimationFrame& cell = anim.frames.front();

    DWORD rgba[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i)
        rgba[i] = (cell.pPalette[i] & kColourBits) | (i == anim.nTransparentIndex ? 0 : kOpaque);

    const CThumbnailSize size = FitThumbnail(anim.nWidth, anim.nHeight, nSize);
    CPngFormat format;
    format.nWidth = static_cast<UINT>(size.nWidth);
    format.nHeight = static_cast<UINT>(size.nHeight);
    format.type = CPngColorType::rgba;
    format.filter = CPngFilter::adaptive;
    format.nDeflateLevel = 9;
    std::vector<int> columns(static_cast<std::size_t>(size.nWidth));
    for (int x = 0; x < size.nWidth; ++x)
        columns[static_cast<std::size_t>(x)] = SourceOf(x, size.nWidth, anim.nWidth);
    // Made whole in memory (a thumbnail is small) before any of it reaches the output.
    CMemorySink png(output);
    WritePng(png, format, [&](UINT y, BYTE* pRow) {
        const int nSourceRow = SourceOf(static_cast<int>(y), size.nHeight, anim.nHeight);
        const BYTE* pIn = cell.pPixels + static_cast<std::size_t>(nSourceRow) * static_cast<std::size_t>(anim.nWidth);
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const DWORD pixel = rgba[pIn[columns[x]]];
            pRow[4 * x] = static_cast<BYTE>(pixel);
            pRow[4 * x + 1] = static_cast<BYTE>(pixel >> 8);
            pRow[4 * x + 2] = static_cast<BYTE>(pixel >> 16);
            pRow[4 * x + 3] = static_cast<BYTE>(pixel >> 24);
        }
    });

    // A file manager that hands over an empty file reads that file; one that names a file to be
    // made gets it whole under its name or not at all.
    struct stat existing {};
    if (::lstat(output.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        FillInPlace(png);
        return;
    }
    COutputFile file(output);
    file.Write(png.m_bytes.data(), png.m_bytes.size());
    file.Commit();
}
