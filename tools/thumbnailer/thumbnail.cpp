#include "tools/thumbnailer/thumbnail.h"

#include <algorithm>
#include <vector>

#include "flic/compass.h"
#include "flic/flic_file.h"
#include "formats/animation.h"
#include "formats/png_writer.h"
#include "platform/core/file_error.h"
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
    WritePngFile(output, format, [&](UINT y, BYTE* pRow) {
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
}
