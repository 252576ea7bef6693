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

// Local counters without branches: a loop over every pixel's alpha then vectorises, which it
// cannot while each count is a store that the pixel bytes might alias.
struct CPartialAlpha {
    std::size_t nTransparent = 0;
    std::size_t nOpaque = 0;
    void Count(BYTE alpha)
    {
        nTransparent += MadeTransparent(alpha);
        nOpaque += MadeOpaque(alpha);
    }
    void CountRgba(const BYTE* p, std::size_t nPixels)
    {
        for (std::size_t i = 0; i < nPixels; ++i)
            Count(p[4 * i + 3]);
    }
    void AddTo(CIndexedSheet& sheet) const
    {
        sheet.m_nMadeTransparent += static_cast<LONGLONG>(nTransparent);
        sheet.m_nMadeOpaque += static_cast<LONGLONG>(nOpaque);
    }
};

// Counts a palette PNG's pixels of partial alpha, which become transparent below kOpaqueAlpha and
// opaque from it on.
void CountPartialAlpha(const CPngImage& png, CIndexedSheet& sheet)
{
    // Most palettes are opaque or fully transparent entry by entry (export writes them so): then
    // no pixel has partial alpha.
    if (std::none_of(png.m_alpha.begin(), png.m_alpha.end(), [](BYTE a) { return a > 0 && a < 255; }))
        return;
    CPartialAlpha counts;
    for (BYTE index : png.m_pixels)
        counts.Count(index < png.m_alpha.size() ? png.m_alpha[index] : BYTE{255});
    counts.AddTo(sheet);
}

[[noreturn]] void TooManyColours(const CString& name, std::size_t n, const char* what)
{
    throw CFileError(name.str(),
                     "%1 has " + std::to_string(n) + " " + what +
                         "; a grid file holds at most 255 besides the transparent one.",
                     CFileError::tooManyColours);
}

// The own-colour indexing of RGBA rows: opaque colours take entries in order of first
// appearance, transparent pixels the key, and the first transparent pixel's colour is kept for
// the key. Sheets are mostly runs: each run of pixels of the same four bytes is looked at once,
// its length found two pixels at a time once the next pixel repeats.
class COwnColourRows {
public:
    void Row(const BYTE* p, std::size_t n, BYTE* out, CIndexedSheet& sheet)
    {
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
            m_nTransparent += MadeTransparent(alpha) ? run : 0;
            m_nOpaque += MadeOpaque(alpha) ? run : 0;
            const DWORD colour = Rgb(pixel);
            BYTE entry;
            if (alpha < kOpaqueAlpha) {
                entry = kKeyIndex;
                if (!m_firstTransparent)
                    m_firstTransparent = colour;
            } else if (m_bLast && colour == m_lastColour) {
                entry = m_lastIndex;
            } else {
                if (m_opaque.Insert(colour) && ++m_nColours <= kKeyIndex) {
                    m_index.emplace(colour, static_cast<BYTE>(m_nColours - 1));
                    sheet.m_palette[m_nColours - 1] = colour;
                }
                if (m_nColours > kKeyIndex)
                    continue;  // only counting now
                entry = m_lastIndex = m_index.at(colour);
                m_lastColour = colour;
                m_bLast = true;
            }
            if (run == 1)
                out[first] = entry;  // noise: no call for one pixel
            else
                std::memset(out + first, entry, run);
        }
    }

    void Finish(CIndexedSheet& sheet, const CString& name, std::optional<DWORD> knownKey) const
    {
        if (m_nColours > kKeyIndex)
            TooManyColours(name, m_nColours, "colours");
        const DWORD key = knownKey.value_or(m_firstTransparent.value_or(kMagenta));
        sheet.m_palette[kKeyIndex] = m_opaque.Contains(key) ? FreeKeyColour(m_opaque) : key;
        sheet.m_nMadeTransparent = static_cast<LONGLONG>(m_nTransparent);
        sheet.m_nMadeOpaque = static_cast<LONGLONG>(m_nOpaque);
    }

private:
    CColourSet m_opaque;
    std::unordered_map<DWORD, BYTE> m_index;
    std::size_t m_nColours = 0;
    std::optional<DWORD> m_firstTransparent;
    DWORD m_lastColour = 0;
    BYTE m_lastIndex = 0;
    bool m_bLast = false;
    std::size_t m_nTransparent = 0;
    std::size_t m_nOpaque = 0;
};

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
    if (!png.m_bPalette) {
        CRgbaSheetIndexer indexer(strName);
        indexer.TakeImage(png);
        return indexer.Finish(key);
    }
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
    explicit CPaletteMatcher(const CPaletteEntries& palette) : m_palette(palette)
    {
        for (int i = 0; i < kKeyIndex; ++i)
            if (palette[i] != palette[kKeyIndex]) {
                m_candidates.push_back(static_cast<BYTE>(i));
                m_exact.emplace(palette[i], static_cast<BYTE>(i));  // keeps the lowest entry
            }
    }

    // Whether any entry can be taken; Match needs one.
    bool HasCandidates() const { return !m_candidates.empty(); }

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

// The matching of pixels to a given palette. A refusal (a palette with no colour to take, or
// with bStrict the first pixel without its exact colour) waits for Finish, so that the file's
// other faults, found later in reading it, are told first.
class CPaletteRows {
public:
    CPaletteRows(const CPaletteEntries& palette, const CString& paletteName, bool bStrict)
        : m_palette(palette), m_matcher(m_palette), m_paletteName(paletteName), m_bStrict(bStrict)
    {
    }

    // The entry of pixel i (counted row by row), counting the pixels that took another colour.
    BYTE Take(DWORD colour, bool transparent, std::size_t i, CIndexedSheet& sheet)
    {
        if (transparent || m_miss || !m_matcher.HasCandidates())
            return kKeyIndex;
        const auto [entry, exact] = m_matcher.Match(colour);
        // The key's colour is the palette's, but a pixel of it would show transparent.
        const bool bKeyColour = !exact && colour == m_palette[kKeyIndex];
        if (!exact && m_bStrict) {
            m_miss = Miss{i, colour, bKeyColour};
            return kKeyIndex;
        }
        if (bKeyColour) {
            ++sheet.m_nKeyColoured;
            sheet.m_dKeyColourDistance =
                std::sqrt(static_cast<double>(CPaletteMatcher::Distance(colour, m_palette[entry])));
        } else if (!exact) {
            ++sheet.m_nRemapped;
        }
        return entry;
    }

    void Finish(const CString& name, LONG nWidth) const
    {
        if (!m_matcher.HasCandidates())
            throw CFileError(m_paletteName.str(), "%1 has no colour besides the transparent one (entry 255).");
        if (!m_miss)
            return;
        const std::size_t width = static_cast<std::size_t>(nWidth);
        const std::string colour = Hex(m_miss->colour);
        std::string pixel(1, '(');
        pixel += std::to_string(m_miss->i % width) + ", " + std::to_string(m_miss->i / width) + ")";
        throw CFileError(name.str(),
                         m_miss->bKeyColour ? "%1 has the colour " + colour + " at pixel " + pixel + "; in " +
                                                  m_paletteName.str() + " " + colour +
                                                  " is entry 255, the transparent key, and no other entry holds it."
                                            : "%1 has the colour " + colour + " at pixel " + pixel + ", which " +
                                                  m_paletteName.str() + " does not hold.",
                         CFileError::colourNotInPalette);
    }

private:
    struct Miss {
        std::size_t i;
        DWORD colour;
        bool bKeyColour;
    };
    CPaletteEntries m_palette;
    CPaletteMatcher m_matcher;  // on m_palette
    CString m_paletteName;
    bool m_bStrict;
    std::optional<Miss> m_miss;
};

}  // namespace

struct CRgbaSheetIndexer::CState {
    std::optional<COwnColourRows> own;  // made with the first row: its colour set is 2 MiB
    std::optional<CPaletteRows> toPalette;
};

CRgbaSheetIndexer::CRgbaSheetIndexer(const CString& strName) : m_strName(strName), m_pState(std::make_unique<CState>())
{
}

CRgbaSheetIndexer::CRgbaSheetIndexer(const CString& strName, const CPaletteEntries& palette,
                                     const CString& strPaletteName, bool bStrict)
    : m_strName(strName), m_pState(std::make_unique<CState>())
{
    m_sheet.m_palette = palette;
    m_pState->toPalette.emplace(m_sheet.m_palette, strPaletteName, bStrict);
}

CRgbaSheetIndexer::~CRgbaSheetIndexer() = default;

void CRgbaSheetIndexer::BeginRows(LONG nWidth, LONG nHeight)
{
    m_sheet.m_nWidth = nWidth;
    m_sheet.m_nHeight = nHeight;
    m_sheet.m_pixels.resize(static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight));
    if (!m_pState->toPalette)
        m_pState->own.emplace();
    m_bBegun = true;
}

void CRgbaSheetIndexer::TakeRow(const BYTE* pRow, LONG y)
{
    const auto width = static_cast<std::size_t>(m_sheet.m_nWidth);
    const std::size_t first = static_cast<std::size_t>(y) * width;
    BYTE* out = m_sheet.m_pixels.data() + first;
    if (m_pState->own) {
        m_pState->own->Row(pRow, width, out, m_sheet);
        return;
    }
    CPartialAlpha counts;
    counts.CountRgba(pRow, width);
    counts.AddTo(m_sheet);
    for (std::size_t x = 0; x < width; ++x) {
        const BYTE* p = pRow + 4 * x;
        out[x] = m_pState->toPalette->Take(Rgb(p), p[3] < kOpaqueAlpha, first + x, m_sheet);
    }
}

void CRgbaSheetIndexer::TakeImage(const CPngImage& png)
{
    BeginRows(png.m_nWidth, png.m_nHeight);
    const std::size_t rowBytes = 4 * static_cast<std::size_t>(png.m_nWidth);
    for (LONG y = 0; y < png.m_nHeight; ++y)
        TakeRow(png.m_pixels.data() + static_cast<std::size_t>(y) * rowBytes, y);
}

CIndexedSheet CRgbaSheetIndexer::Finish(std::optional<DWORD> key)
{
    if (!m_pState->toPalette)
        m_pState->own->Finish(m_sheet, m_strName, key);
    else
        m_pState->toPalette->Finish(m_strName, m_sheet.m_nWidth);
    return std::move(m_sheet);
}

CIndexedSheet IndexToPalette(const CPngImage& png, const CString& strName, const CPaletteEntries& palette,
                             const CString& strPaletteName, bool bStrict)
{
    if (!png.m_bPalette) {
        CRgbaSheetIndexer indexer(strName, palette, strPaletteName, bStrict);
        indexer.TakeImage(png);
        return indexer.Finish();
    }
    CIndexedSheet sheet = Blank(png);
    sheet.m_palette = palette;
    CPaletteRows rows(palette, strPaletteName, bStrict);
    // A palette PNG's colours, entry by entry.
    CPaletteEntries pngPalette;
    BYTE pngAlpha[256];
    PaddedPalette(png, pngPalette, pngAlpha);
    CountPartialAlpha(png, sheet);
    const std::size_t nPixels = sheet.m_pixels.size();
    for (std::size_t i = 0; i < nPixels; ++i) {
        const BYTE entry = png.m_pixels[i];
        sheet.m_pixels[i] = rows.Take(pngPalette[entry], pngAlpha[entry] < kOpaqueAlpha, i, sheet);
    }
    rows.Finish(strName, png.m_nWidth);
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

void WriteGridFile(const CIndexedSheet& sheet, const CSheetLayout& layout, CByteSink& out, unsigned nThreads)
{
    const auto sheetWidth = static_cast<std::size_t>(sheet.m_nWidth);
    CFlicWriter writer(out, layout.nCellWidth, layout.nCellHeight, static_cast<int>(layout.nGroups),
                       static_cast<int>(layout.nGroupLength), sheet.m_palette.data());
    // The frames are coded where they lie in the sheet, which stays as it is until the end.
    std::vector<CFlicWriter::CFrameLines> frames;
    frames.reserve(static_cast<std::size_t>(layout.nFrames));
    for (LONGLONG k = 0; k < layout.nFrames; ++k)
        frames.push_back({sheet.m_pixels.data() + static_cast<std::size_t>(layout.GetCellY(k)) * sheetWidth +
                              static_cast<std::size_t>(layout.GetCellX(k)),
                          sheetWidth});
    writer.WriteFramesInPlace(frames, nThreads);
    writer.Close();
}
