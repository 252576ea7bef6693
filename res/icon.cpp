// IDR_MAINFRAME: a sprite sheet in a rounded frame, three by three cells with the playing cell
// lit. Drawn here at each size and reduced to the colours of each depth.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "res/kovalin_resources.h"

namespace {

// Draws the program's icon from geometry and packs it into icon images. Picture gives the colour
// at a point of the unit square, DrawMainIcon samples it once at the centre of each pixel, and
// MakeMainIconImages turns the samples into colours or palette indices plus a mask. Colours are
// 0xRRGGBB words throughout; DrawMainIcon adds an alpha of 255 inside the picture and leaves 0
// outside, with nothing between.
constexpr DWORD kFrame = 0x23395B;
constexpr DWORD kFrameEdge = 0x14223A;
constexpr DWORD kCell = 0x7FB3D5;
constexpr DWORD kLitCell = 0xF4A259;

// Measures the distance from the point to the square shrunk by the radius, which rounds the
// corners and keeps the edges straight. The corner (0.03, 0.03) with radius 0.18 clamps to (0.21,
// 0.21), and 0.0324 + 0.0324 exceeds 0.0324, so it is outside. The clamps need lo + radius <= hi -
// radius.
bool InRoundedSquare(double u, double v, double lo, double hi, double radius)
{
    if (u < lo || u > hi || v < lo || v > hi)
        return false;
    const double cu = std::clamp(u, lo + radius, hi - radius);
    const double cv = std::clamp(v, lo + radius, hi - radius);
    return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

// The colour of the picture at a point of the unit square, or -1 outside it.
long long Picture(double u, double v)
{
    if (!InRoundedSquare(u, v, 0.03, 0.97, 0.18))
        return -1;
    if (!InRoundedSquare(u, v, 0.09, 0.91, 0.13))
        return kFrameEdge;
    constexpr double kGridLo = 0.17;
    // A step is 0.22 and a cell 0.17 wide once the gap is taken from both sides. The middle cell
    // spans 0.415 to 0.585, which at 16 pixels holds the centres of pixels 7 and 8.
    constexpr double kStep = (0.83 - kGridLo) / 3;
    constexpr double kGap = 0.025;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const double left = kGridLo + col * kStep + kGap;
            const double top = kGridLo + row * kStep + kGap;
            if (u >= left && u <= left + kStep - 2 * kGap && v >= top && v <= top + kStep - 2 * kGap)
                return row == 1 && col == 1 ? kLitCell : kCell;
        }
    }
    return kFrame;
}

int Distance(DWORD a, DWORD b)
{
    // The channels become int before the subtraction, since unsigned differences would wrap.
    const int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
    const int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
    const int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

std::vector<DWORD> Palette(int nBits)
{
    if (nBits == 4) {
        // The sixteen colours of the standard 4-bit palette.
        return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    }
    // A 6 x 6 x 6 colour cube and forty greys.
    std::vector<DWORD> palette;
    for (DWORD r = 0; r < 6; ++r)
        for (DWORD g = 0; g < 6; ++g)
            for (DWORD b = 0; b < 6; ++b)
                palette.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
    for (DWORD i = 0; i < 40; ++i) {
        // The greys run from 6 to 248, as the cube already has black and white; 216 + 40 fills the
        // 256 values of an 8-bit index.
        const DWORD grey = (i + 1) * 255 / 41;
        palette.push_back(grey << 16 | grey << 8 | grey);
    }
    return palette;
}

DWORD Nearest(const std::vector<DWORD>& palette, DWORD colour)
{
    DWORD best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const int d = Distance(palette[i], colour);
        // Strictly less, so the lowest index wins a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<DWORD>(i);
        }
    }
    return best;
}

}  // namespace

std::vector<DWORD> DrawMainIcon(int nSize)
{
    std::vector<DWORD> argb(static_cast<std::size_t>(nSize) * nSize, 0);
    for (int y = 0; y < nSize; ++y) {
        for (int x = 0; x < nSize; ++x) {
            const long long colour = Picture((x + 0.5) / nSize, (y + 0.5) / nSize);
            if (colour >= 0)
                argb[static_cast<std::size_t>(y) * nSize + x] = 0xFF000000 | static_cast<DWORD>(colour);
        }
    }
    return argb;
}

std::vector<CIconImage> MakeMainIconImages()
{
    std::vector<CIconImage> images;
    for (int nSize : {48, 32, 16}) {
        const std::vector<DWORD> argb = DrawMainIcon(nSize);
        for (int nBits : {4, 8, 24}) {
            CIconImage image;
            image.cx = nSize;
            image.cy = nSize;
            image.nBitsPerPixel = nBits;
            if (nBits != 24)
                image.palette = Palette(nBits);
            for (DWORD pixel : argb) {
                const DWORD colour = pixel & 0x00FFFFFF;
                // A pixel outside the picture is masked and black, which is index 0 in both
                // palettes; in an icon, black under a set mask bit leaves the background
                // unchanged.
                image.mask.push_back((pixel >> 24) < 128 ? 1 : 0);
                image.pixels.push_back(nBits == 24 ? colour : Nearest(image.palette, colour));
            }
            images.push_back(std::move(image));
        }
    }
    return images;
}
