#include "formats/sheet_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// The box of frame k's opaque pixels, or its top left pixel when it has none (engines take no
// frame of no pixels). A grid file's pixels of the key's colour are transparent, whether or not
// the sheet shows them so; an ordinary file's frames are opaque.
CSheetRect OpaqueBox(const CFlicFile& flic, LONGLONG k, const bool (&bTransparent)[kPaletteSize])
{
    const LONGLONG w = flic.GetWidth(), h = flic.GetHeight();
    const BYTE* pPixels = flic.GetFramePixels(k);
    LONGLONG left = w, right = -1, top = -1, bottom = -1;
    for (LONGLONG y = 0; y < h; ++y) {
        const BYTE* pRow = pPixels + y * w;
        LONGLONG x = 0;
        while (x < w && bTransparent[pRow[x]])
            ++x;
        if (x == w)
            continue;
        LONGLONG last = w - 1;
        while (bTransparent[pRow[last]])
            --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (bottom < 0)
        return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

struct CPacking {
    std::vector<CSheetRect> places;
    LONGLONG nWidth = 0;
    LONGLONG nHeight = 0;
};

// First fit decreasing height: the boxes, tallest first, each on the first shelf with room for it
// in a sheet nLimit wide, else on a new shelf below; the sheet as wide as its widest shelf. Each
// box takes its extrusion on every side and the padding after it, and the padding borders the
// sheet. order lists the frames tallest first.
CPacking PackShelves(const std::vector<CSheetRect>& boxes, const std::vector<LONGLONG>& order, LONGLONG nLimit,
                     LONGLONG nPadding, LONGLONG nExtrude)
{
    struct CShelf {
        LONGLONG y, h, x;  // x: where its next box would start
    };
    std::vector<CShelf> shelves;
    CPacking packing;
    packing.places.resize(boxes.size());
    LONGLONG nNextY = nPadding;
    for (const LONGLONG k : order) {
        const CSheetRect& box = boxes[static_cast<std::size_t>(k)];
        const LONGLONG w = box.w + 2 * nExtrude, h = box.h + 2 * nExtrude;
        auto shelf = std::find_if(shelves.begin(), shelves.end(),
                                  [&](const CShelf& s) { return s.x + w + nPadding <= nLimit; });
        if (shelf == shelves.end()) {
            shelves.push_back({nNextY, h, nPadding});
            nNextY += h + nPadding;
            shelf = shelves.end() - 1;
        }
        packing.places[static_cast<std::size_t>(k)] = {shelf->x + nExtrude, shelf->y + nExtrude, 0, 0};
        shelf->x += w + nPadding;
        packing.nWidth = std::max(packing.nWidth, shelf->x);
    }
    packing.nHeight = nNextY;
    return packing;
}

// A packing within nMaxSize either way, of sheets from about square to nMaxSize wide: of those
// within 3% of the least area, the squarest (the least longest side), as a long strip is awkward
// to look at and to edit; when none fits, the lowest one (nMaxSize wide, or as wide as the widest
// box needs).
CPacking Pack(const std::vector<CSheetRect>& boxes, LONGLONG nMaxSize, LONGLONG nPadding, LONGLONG nExtrude)
{
    std::vector<LONGLONG> order(boxes.size());
    std::iota(order.begin(), order.end(), LONGLONG{0});
    std::stable_sort(order.begin(), order.end(), [&](LONGLONG a, LONGLONG b) {
        const CSheetRect& p = boxes[static_cast<std::size_t>(a)];
        const CSheetRect& q = boxes[static_cast<std::size_t>(b)];
        return p.h != q.h ? p.h > q.h : p.w > q.w;
    });
    LONGLONG nWidest = 0;
    double area = 0;
    for (const CSheetRect& box : boxes) {
        nWidest = std::max(nWidest, box.w + 2 * nExtrude);
        area += static_cast<double>(box.w + 2 * nExtrude + nPadding) * static_cast<double>(box.h + 2 * nExtrude + nPadding);
    }
    const LONGLONG nLeast = nWidest + 2 * nPadding;
    CPacking widest = PackShelves(boxes, order, std::max(nLeast, nMaxSize), nPadding, nExtrude);
    if (widest.nWidth > nMaxSize || widest.nHeight > nMaxSize)
        return widest;
    // Widths from the square's side up, 5% apart: a few dozen passes, of which only the sizes are
    // kept; the one chosen is packed again.
    struct CTry {
        LONGLONG nLimit, nWidth, nHeight;
    };
    std::vector<CTry> tries{{std::max(nLeast, nMaxSize), widest.nWidth, widest.nHeight}};
    for (double limit = std::max(static_cast<double>(nLeast), std::sqrt(area) + static_cast<double>(nPadding));
         limit < static_cast<double>(nMaxSize); limit *= 1.05) {
        const CPacking packing = PackShelves(boxes, order, static_cast<LONGLONG>(limit), nPadding, nExtrude);
        if (packing.nHeight <= nMaxSize)
            tries.push_back({static_cast<LONGLONG>(limit), packing.nWidth, packing.nHeight});
    }
    LONGLONG nLeastArea = tries[0].nWidth * tries[0].nHeight;
    for (const CTry& t : tries)
        nLeastArea = std::min(nLeastArea, t.nWidth * t.nHeight);
    const CTry* pBest = nullptr;
    for (const CTry& t : tries) {
        const LONGLONG nArea = t.nWidth * t.nHeight;
        if (nArea * 100 > nLeastArea * 103)
            continue;
        const LONGLONG nSide = std::max(t.nWidth, t.nHeight);
        if (pBest == nullptr || nSide < std::max(pBest->nWidth, pBest->nHeight) ||
            (nSide == std::max(pBest->nWidth, pBest->nHeight) && nArea < pBest->nWidth * pBest->nHeight))
            pBest = &t;
    }
    return pBest->nLimit == tries[0].nLimit ? widest : PackShelves(boxes, order, pBest->nLimit, nPadding, nExtrude);
}

}  // namespace

CSheetLayout CSheetLayout::Make(LONG nCellWidth, LONG nCellHeight, LONGLONG nGroups, LONGLONG nGroupLength,
                                LONGLONG nColumns, bool bOrdinary)
{
    CSheetLayout layout;
    layout.nCellWidth = layout.nFrameWidth = nCellWidth;
    layout.nCellHeight = layout.nFrameHeight = nCellHeight;
    layout.bOrdinary = bOrdinary;
    if (nGroups <= 0 || nGroupLength <= 0 || nColumns <= 0)
        return layout;
    layout.nGroups = nGroups;
    layout.nGroupLength = nGroupLength;
    layout.nFrames = nGroups * nGroupLength;
    layout.nColumns = nColumns;
    layout.nRowsPerGroup = (nGroupLength + nColumns - 1) / nColumns;
    layout.nRows = nGroups * layout.nRowsPerGroup;
    return layout;
}

CSheetLayout CSheetLayout::Of(const CFlicFile& flic, const CSheetLayoutOptions& options)
{
    const LONG w = flic.GetWidth();
    const LONG h = flic.GetHeight();
    const LONGLONG nFrames = flic.GetFrameCount();
    const bool bOrdinary = flic.IsOrdinary();
    const LONGLONG nGroups = bOrdinary ? (nFrames > 0 ? 1 : 0) : flic.GetRows();
    const LONGLONG nGroupLength = bOrdinary ? nFrames : flic.GetColumns();

    std::vector<CSheetRect> boxes;
    LONG nCellWidth = w, nCellHeight = h;
    if (options.bTrim && w > 0 && h > 0 && nFrames > 0) {
        bool bTransparent[kPaletteSize] = {};
        for (int i = 0; i < kPaletteSize && !bOrdinary; ++i)
            bTransparent[i] = flic.IsKeyColour(flic.GetFramePalette(0)[i]);
        nCellWidth = nCellHeight = 0;
        for (LONGLONG k = 0; k < nFrames; ++k) {
            boxes.push_back(OpaqueBox(flic, k, bTransparent));
            nCellWidth = std::max(nCellWidth, static_cast<LONG>(boxes.back().w));
            nCellHeight = std::max(nCellHeight, static_cast<LONG>(boxes.back().h));
        }
    }

    const LONGLONG nPitch = LONGLONG{nCellWidth} + 2 * LONGLONG{options.nExtrude} + options.nPadding;
    LONGLONG nColumns = options.nColumns;
    if (nColumns <= 0)
        nColumns = nPitch > 0 ? std::clamp((options.nMaxSize - options.nPadding) / nPitch, LONGLONG{1},
                                           std::max(nGroupLength, LONGLONG{1}))
                              : 1;
    CSheetLayout layout = Make(nCellWidth, nCellHeight, nGroups, nGroupLength, nColumns, bOrdinary);
    layout.nFrameWidth = w;
    layout.nFrameHeight = h;
    layout.nPadding = options.nPadding;
    layout.nExtrude = options.nExtrude;
    layout.bTrimmed = !boxes.empty();
    layout.boxes = std::move(boxes);
    if (options.bPacked && !layout.IsEmpty()) {
        layout.bPacked = true;
        std::vector<CSheetRect> sources;
        for (LONGLONG k = 0; k < layout.nFrames; ++k)
            sources.push_back(layout.GetSourceRect(k));
        CPacking packing = Pack(sources, options.nMaxSize, options.nPadding, options.nExtrude);
        layout.nPackedWidth = packing.nWidth;
        layout.nPackedHeight = packing.nHeight;
        layout.places = std::move(packing.places);
        layout.byTop.resize(static_cast<std::size_t>(layout.nFrames));
        std::iota(layout.byTop.begin(), layout.byTop.end(), LONGLONG{0});
        std::stable_sort(layout.byTop.begin(), layout.byTop.end(), [&](LONGLONG a, LONGLONG b) {
            return layout.places[static_cast<std::size_t>(a)].y < layout.places[static_cast<std::size_t>(b)].y;
        });
        layout.nTallest = nCellHeight;
    }
    return layout;
}

LONGLONG CSheetLayout::GetFrameAt(LONGLONG nRow, LONGLONG nColumn) const
{
    const LONGLONG nStep = nRow % nRowsPerGroup * nColumns + nColumn;
    return nStep < nGroupLength ? nRow / nRowsPerGroup * nGroupLength + nStep : -1;
}

std::string CSheetLayout::CheckFits(LONGLONG nMaxSize) const
{
    if (GetWidth() <= nMaxSize && GetHeight() <= nMaxSize)
        return {};
    const std::string size = "makes a sheet of " + std::to_string(GetWidth()) + " x " + std::to_string(GetHeight()) + " pixels (";
    const std::string cells = std::to_string(nCellWidth) + " x " + std::to_string(nCellHeight);
    if (bPacked)
        return size + std::to_string(nFrames) + " frames of up to " + cells +
               " packed), more than --max-size " + std::to_string(nMaxSize) + " allows either way";
    return size + std::to_string(nRows) + " rows of " + std::to_string(nColumns) + " cells of " + cells +
           "), more than --max-size " + std::to_string(nMaxSize) + " allows either way";
}
