#include "formats/grid_packer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "flic/flic_writer.h"
#include "platform/core/file_error.h"

namespace {

constexpr DWORD kMagenta = 0xFF00FF;  // red 255, green 0, blue 255

std::string Hex(DWORD colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return text;
}

// One bit for each of the 2^24 colours: counts every distinct colour of a sheet exactly in
// 2 MiB, however many there are.
class CColourSet {
public:
    CColourSet() : m_bits(std::size_t{1} << 18, 0) {}
    // True when the colour was not in the set yet.
    bool Insert(DWORD colour)
    {
        std::uint64_t& word = m_bits[colour >> 6];
        const std::uint64_t bit = std::uint64_t{1} << (colour & 63);
        const bool fresh = (word & bit) == 0;
        word |= bit;
        return fresh;
    }
    bool Contains(DWORD colour) const { return (m_bits[colour >> 6] >> (colour & 63) & 1) != 0; }

private:
    std::vector<std::uint64_t> m_bits;
};

// A colour no opaque pixel shows, for the key: magenta when it is free.
DWORD FreeKeyColour(const CColourSet& opaque)
{
    for (DWORD blue = 255;; --blue)  // at most 255 opaque colours: one of 256 candidates is free
        if (!opaque.Contains(0xFF | blue << 16))
            return 0xFF | blue << 16;
}

DWORD Rgb(const BYTE* p)
{
    return DWORD{p[0]} | DWORD{p[1]} << 8 | DWORD{p[2]} << 16;
}

CIndexedSheet Blank(const CPngImage& png)
{
    CIndexedSheet sheet;
    sheet.m_nWidth = png.m_nWidth;
    sheet.m_nHeight = png.m_nHeight;
    sheet.m_pixels.resize(static_cast<std::size_t>(png.m_nWidth) * static_cast<std::size_t>(png.m_nHeight));
    return sheet;
}

// Partial alpha: 1 to 127 is made transparent, 128 to 254 opaque.
bool MadeTransparent(BYTE alpha)
{
    return static_cast<BYTE>(alpha - 1) < kOpaqueAlpha - 1;
}

bool MadeOpaque(BYTE alpha)
{
    return static_cast<BYTE>(alpha - kOpaqueAlpha) < 255 - kOpaqueAlpha;
}

// Counts the pixels of partial alpha, which become transparent below kOpaqueAlpha and opaque
// from it on.
void CountPartialAlpha(const CPngImage& png, CIndexedSheet& sheet)
{
    // Local counters without branches: the loop over every pixel's alpha then vectorises, which
    // it cannot while each count is a store that the pixel bytes might alias.
    std::size_t nTransparent = 0;
    std::size_t nOpaque = 0;
    auto count = [&](BYTE alpha) {
        nTransparent += MadeTransparent(alpha);
        nOpaque += MadeOpaque(alpha);
    };
    if (png.m_bPalette) {
        // Most palettes are opaque or fully transparent entry by entry (export writes them so):
        // then no pixel has partial alpha.
        if (std::none_of(png.m_alpha.begin(), png.m_alpha.end(), [](BYTE a) { return a > 0 && a < 255; }))
            return;
        for (BYTE index : png.m_pixels)
            count(index < png.m_alpha.size() ? png.m_alpha[index] : BYTE{255});
    } else {
        const BYTE* p = png.m_pixels.data();
        const std::size_t n = png.m_pixels.size();
        for (std::size_t i = 3; i < n; i += 4)
            count(p[i]);
    }
    sheet.m_nMadeTransparent = static_cast<LONGLONG>(nTransparent);
    sheet.m_nMadeOpaque = static_cast<LONGLONG>(nOpaque);
}

[[noreturn]] void TooManyColours(const CString& name, std::size_t n, const char* what)
{
    throw CFileError(name.str(),
                     "%1 has " + std::to_string(n) + " " + what +
                         "; a grid file holds at most 255 besides the transparent one.",
                     CFileError::tooManyColours);
}

CIndexedSheet IndexRgba(const CPngImage& png, const CString& name, std::optional<DWORD> knownKey)
{
    CIndexedSheet sheet = Blank(png);
    CColourSet opaque;
    std::unordered_map<DWORD, BYTE> index;
    std::size_t nColours = 0;
    bool bKey = knownKey.has_value();
    DWORD key = knownKey.value_or(kMagenta);
    DWORD lastColour = 0;
    BYTE lastIndex = 0;
    bool bLast = false;
    std::size_t nTransparent = 0;
    std::size_t nOpaque = 0;
    const BYTE* p = png.m_pixels.data();
    BYTE* out = sheet.m_pixels.data();
    const std::size_t n = sheet.m_pixels.size();
    // Sheets are mostly runs: each run of pixels of the same four bytes is looked at once, its
    // length found two pixels at a time once the next pixel repeats.
    for (std::size_t i = 0; i < n;) {
        const BYTE* pixel = p + 4 * i;
        std::uint32_t value;
        std::memcpy(&value, pixel, 4);
        const std::uint64_t pair = std::uint64_t{value} << 32 | value;
        std::size_t end = i + 1;
        for (std::uint32_t one; end < n && (std::memcpy(&one, p + 4 * end, 4), one == value);) {
            ++end;
            for (std::uint64_t two; end + 2 <= n && (std::memcpy(&two, p + 4 * end, 8), two == pair);)
                end += 2;
        }
        const std::size_t first = i, run = end - i;
        i = end;

        const BYTE alpha = pixel[3];
        nTransparent += MadeTransparent(alpha) ? run : 0;
        nOpaque += MadeOpaque(alpha) ? run : 0;
        const DWORD colour = Rgb(pixel);
        BYTE entry;
        if (alpha < kOpaqueAlpha) {
            entry = kKeyIndex;
            if (!bKey)
                bKey = true, key = colour;
        } else if (bLast && colour == lastColour) {
            entry = lastIndex;
        } else {
            if (opaque.Insert(colour) && ++nColours <= kKeyIndex) {
                index.emplace(colour, static_cast<BYTE>(nColours - 1));
                sheet.m_palette[nColours - 1] = colour;
            }
            if (nColours > kKeyIndex)
                continue;  // only counting now
            entry = lastIndex = index.at(colour);
            lastColour = colour;
            bLast = true;
        }
        if (run == 1)
            out[first] = entry;  // noise: no call for one pixel
        else
            std::memset(out + first, entry, run);
    }
    if (nColours > kKeyIndex)
        TooManyColours(name, nColours, "colours");
    sheet.m_palette[kKeyIndex] = opaque.Contains(key) ? FreeKeyColour(opaque) : key;
    sheet.m_nMadeTransparent = static_cast<LONGLONG>(nTransparent);
    sheet.m_nMadeOpaque = static_cast<LONGLONG>(nOpaque);
    return sheet;
}

// A palette PNG's entries padded to 256: black and opaque past its PLTE.
void PaddedPalette(const CPngImage& png, CPaletteEntries& palette, BYTE (&alpha)[256])
{
    palette.fill(0);
    std::fill(std::begin(alpha), std::end(alpha), BYTE{255});
    std::copy(png.m_palette.begin(), png.m_palette.end(), palette.begin());
    std::copy(png.m_alpha.begin(), png.m_alpha.end(), alpha);
}

CIndexedSheet IndexPalette(CPngImage png, const CString& name, std::optional<DWORD> knownKey)
{
    CPaletteEntries old;
    BYTE alpha[256];
    PaddedPalette(png, old, alpha);
    const bool* used = png.m_used.data();
    auto transparent = [&](int i) { return alpha[i] < kOpaqueAlpha; };
    // export clears the colour of transparent entries; the file's key had one.
    if (knownKey)
        for (int i = 0; i < 256; ++i)
            if (transparent(i))
                old[i] = *knownKey;
    CColourSet opaque;
    for (int i = 0; i < 256; ++i)
        if (used[i] && !transparent(i))
            opaque.Insert(old[i]);

    CIndexedSheet sheet;
    sheet.m_nWidth = png.m_nWidth;
    sheet.m_nHeight = png.m_nHeight;
    CPaletteEntries& palette = sheet.m_palette;
    palette = old;
    BYTE index[256];  // the new index of each entry
    for (int i = 0; i < 256; ++i)
        index[i] = static_cast<BYTE>(i);
    auto swapWithKey = [&](int i) {
        std::swap(palette[i], palette[kKeyIndex]);
        std::swap(index[i], index[kKeyIndex]);
    };

    // The key: entry 255 when it is transparent, else the first transparent entry.
    int key = transparent(kKeyIndex) ? kKeyIndex : -1;
    for (int i = 0; i < kKeyIndex && key == -1; ++i)
        if (transparent(i))
            key = i;
    if (key >= 0 && key != kKeyIndex) {
        swapWithKey(key);
    } else if (key == -1 && used[kKeyIndex]) {
        // No entry is transparent and opaque pixels use entry 255, the key of a grid file: they
        // move to an entry no pixel uses.
        const int free = static_cast<int>(std::find(used, used + kKeyIndex, false) - used);
        if (free == kKeyIndex)
            TooManyColours(name, 256, "opaque palette entries in use");
        swapWithKey(free);
    }
    if (opaque.Contains(palette[kKeyIndex]))
        palette[kKeyIndex] = FreeKeyColour(opaque);
    // Other transparent entries stay where they are when they show the key's colour (as
    // `export` marks them); any other one would show in the viewer, so its pixels take the key.
    for (int i = 0; i < 256; ++i)
        if (i != key && transparent(i) && old[i] != palette[kKeyIndex])
            index[i] = kKeyIndex;

    // A palette PNG that export wrote moves no entry: its indices are the sheet's as they are.
    sheet.m_pixels = std::move(png.m_pixels);
    bool bIdentity = true;
    for (int i = 0; i < 256; ++i)
        bIdentity = bIdentity && (index[i] == i || !used[i]);
    if (!bIdentity)
        for (BYTE& i : sheet.m_pixels)
            i = index[i];
    return sheet;
}

}  // namespace

CIndexedSheet IndexOwnColours(CPngImage png, const CString& strName, std::optional<DWORD> key)
{
    if (!png.m_bPalette)
        return IndexRgba(png, strName, key);
    // Counted first: a palette PNG's pixels move into the sheet.
    CIndexedSheet counts;
    CountPartialAlpha(png, counts);
    CIndexedSheet sheet = IndexPalette(std::move(png), strName, key);
    sheet.m_nMadeTransparent = counts.m_nMadeTransparent;
    sheet.m_nMadeOpaque = counts.m_nMadeOpaque;
    return sheet;
}

namespace {

// The entry of the given palette that an opaque colour takes: its exact colour among the
// entries that are not the key's colour, else the nearest of them. Answers are remembered: a
// sheet has few colours and many pixels.
class CPaletteMatcher {
public:
    CPaletteMatcher(const CPaletteEntries& palette, const CString& paletteName) : m_palette(palette)
    {
        for (int i = 0; i < kKeyIndex; ++i)
            if (palette[i] != palette[kKeyIndex]) {
                m_candidates.push_back(static_cast<BYTE>(i));
                m_exact.emplace(palette[i], static_cast<BYTE>(i));  // keeps the lowest entry
            }
        if (m_candidates.empty())
            throw CFileError(paletteName.str(), "%1 has no colour besides the transparent one (entry 255).");
    }

    // The entry for the colour and whether it is exact.
    std::pair<BYTE, bool> Match(DWORD colour)
    {
        if (const auto it = m_exact.find(colour); it != m_exact.end())
            return {it->second, true};
        if (const auto it = m_nearest.find(colour); it != m_nearest.end())
            return {it->second, false};
        BYTE best = m_candidates.front();
        long bestDistance = -1;
        for (BYTE i : m_candidates) {
            const long d = Distance(colour, m_palette[i]);
            if (bestDistance < 0 || d < bestDistance)  // the first of equals is the lower entry
                best = i, bestDistance = d;
        }
        m_nearest.emplace(colour, best);
        return {best, false};
    }

    // The squared RGB distance.
    static long Distance(DWORD a, DWORD b)
    {
        long sum = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
            sum += d * d;
        }
        return sum;
    }

private:
    const CPaletteEntries& m_palette;
    std::vector<BYTE> m_candidates;
    std::unordered_map<DWORD, BYTE> m_exact;
    std::unordered_map<DWORD, BYTE> m_nearest;
};

}  // namespace

CIndexedSheet IndexToPalette(const CPngImage& png, const CString& strName, const CPaletteEntries& palette,
                             const CString& strPaletteName, bool bStrict)
{
    CPaletteMatcher matcher(palette, strPaletteName);
    CIndexedSheet sheet = Blank(png);
    sheet.m_palette = palette;

    // A palette PNG's colours, entry by entry.
    CPaletteEntries pngPalette;
    BYTE pngAlpha[256];
    if (png.m_bPalette)
        PaddedPalette(png, pngPalette, pngAlpha);

    CountPartialAlpha(png, sheet);
    const std::size_t nPixels = sheet.m_pixels.size();
    for (std::size_t i = 0; i < nPixels; ++i) {
        DWORD colour;
        bool transparent;
        if (png.m_bPalette) {
            const BYTE entry = png.m_pixels[i];
            colour = pngPalette[entry];
            transparent = pngAlpha[entry] < kOpaqueAlpha;
        } else {
            const BYTE* p = png.m_pixels.data() + 4 * i;
            colour = Rgb(p);
            transparent = p[3] < kOpaqueAlpha;
        }
        if (transparent) {
            sheet.m_pixels[i] = kKeyIndex;
            continue;
        }
        const auto [entry, exact] = matcher.Match(colour);
        // The key's colour is the palette's, but a pixel of it would show transparent.
        const bool bKeyColour = !exact && colour == palette[kKeyIndex];
        if (!exact && bStrict) {
            const std::size_t width = static_cast<std::size_t>(png.m_nWidth);
            std::string pixel(1, '(');
            pixel += std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
            throw CFileError(strName.str(),
                             bKeyColour ? "%1 has the colour " + Hex(colour) + " at pixel " + pixel + "; in " +
                                              strPaletteName.str() + " " + Hex(colour) +
                                              " is entry 255, the transparent key, and no other entry holds it."
                                        : "%1 has the colour " + Hex(colour) + " at pixel " + pixel + ", which " +
                                              strPaletteName.str() + " does not hold.",
                             CFileError::colourNotInPalette);
        }
        if (bKeyColour) {
            ++sheet.m_nKeyColoured;
            sheet.m_dKeyColourDistance =
                std::sqrt(static_cast<double>(CPaletteMatcher::Distance(colour, palette[entry])));
        } else if (!exact) {
            ++sheet.m_nRemapped;
        }
        sheet.m_pixels[i] = entry;
    }
    return sheet;
}

void CheckGridFits(LONG nWidth, LONG nHeight, int nRows, int nCols, const CString& strName)
{
    if (nWidth % nCols != 0 || nHeight % nRows != 0)
        throw CFileError(strName.str(), "%1 is " + std::to_string(nWidth) + " x " + std::to_string(nHeight) +
                                            " pixels, which a grid of " + std::to_string(nRows) + " rows and " +
                                            std::to_string(nCols) +
                                            " columns does not divide: its width must be a multiple of " +
                                            std::to_string(nCols) + " and its height a multiple of " +
                                            std::to_string(nRows) + ".");
    const LONG cellWidth = nWidth / nCols, cellHeight = nHeight / nRows;
    if (cellWidth > CFlicWriter::kMaxSide || cellHeight > CFlicWriter::kMaxSide)
        throw CFileError(strName.str(), "%1 would have cells of " + std::to_string(cellWidth) + " x " +
                                            std::to_string(cellHeight) + " pixels; a grid file's frames are at most " +
                                            std::to_string(CFlicWriter::kMaxSide) + " pixels each way.");
}

CSheetLayout GridLayout(LONG nWidth, LONG nHeight, int nRows, int nCols)
{
    return CSheetLayout::Make(nWidth / nCols, nHeight / nRows, nRows, nCols, nCols, false);
}

void WriteGridFile(const CIndexedSheet& sheet, const CSheetLayout& layout, CByteSink& out)
{
    const auto sheetWidth = static_cast<std::size_t>(sheet.m_nWidth);
    CFlicWriter writer(out, layout.nCellWidth, layout.nCellHeight, static_cast<int>(layout.nGroups),
                       static_cast<int>(layout.nGroupLength), sheet.m_palette.data());
    // The frames are coded where they lie in the sheet, which stays as it is until the end.
    for (LONGLONG k = 0; k < layout.nFrames; ++k) {
        const BYTE* cell = sheet.m_pixels.data() + static_cast<std::size_t>(layout.GetCellY(k)) * sheetWidth +
                           static_cast<std::size_t>(layout.GetCellX(k));
        writer.WriteFrameInPlace({cell, sheetWidth});
    }
    writer.Close();
}
