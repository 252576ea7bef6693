// Packing a PNG sprite sheet into a grid FLC file: the colour rules that turn the PNG's pixels
// into indices of one palette whose entry 255 is the transparent key, and the cutting of the
// sheet into frames, row by row and column by column, as `export` lays them out.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "flic/flic_file.h"
#include "formats/palette_file.h"
#include "formats/png_reader.h"
#include "formats/sheet_layout.h"
#include "platform/core/output_file.h"

// Pixels whose alpha is below this are transparent.
inline constexpr BYTE kOpaqueAlpha = 128;

struct CIndexedSheet {
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    CPixelBytes m_pixels;  // palette indices, row by row
    CPaletteEntries m_palette{};
    // With a given palette: the opaque pixels that had no exact colour there and took the nearest,
    // and those of the colour of its entry 255, the transparent key, which took the nearest other
    // entry (that colour's distance to it, in RGB).
    LONGLONG m_nRemapped = 0;
    LONGLONG m_nKeyColoured = 0;
    double m_dKeyColourDistance = 0;
    // Pixels of partial alpha: 1 to 127, made transparent, and 128 to 254, made opaque.
    LONGLONG m_nMadeTransparent = 0;
    LONGLONG m_nMadeOpaque = 0;
};

// The sheet in its own colours. A palette PNG keeps its palette and indices; its transparent
// entry (entry 255 when that one is, else the first) changes places with entry 255. Any other
// PNG: transparent pixels become entry 255, the opaque colours entries 0 to 254 in order of
// first appearance, and entry 255 takes the colour of the first transparent pixel (magenta when
// there is none). A known key (the colour the sheet's grid file had, which export writes down)
// is the colour of entry 255 and of every transparent palette entry instead. Either way the key's
// colour is changed when an opaque pixel shows it, since the viewer hides every pixel of the key's
// colour. More opaque colours than fit is a CFileError (tooManyColours) that says how many there
// are. A palette PNG's pixels move into the sheet.
CIndexedSheet IndexOwnColours(CPngImage png, const CString& strName, std::optional<DWORD> key = {});

// The sheet on a given palette: each opaque pixel takes its exact colour among entries 0 to 254
// (the lowest such entry), else the nearest one (squared RGB distance, ties to the lower entry);
// entries of the key's colour are never taken, as the viewer would hide them, so the key's colour
// itself takes the nearest other entry. Transparent pixels become entry 255. With bStrict, a pixel
// without its exact colour there is a CFileError (colourNotInPalette) naming it and its colour.
CIndexedSheet IndexToPalette(const CPngImage& png, const CString& strName, const CPaletteEntries& palette,
                             const CString& strPaletteName, bool bStrict);

// Indexes an RGBA sheet row by row as ReadPngFile reads it, so that only the indices are held:
// in its own colours, as IndexOwnColours does, or on a given palette, as IndexToPalette does.
// Finish gives the sheet, or throws what those would; until then nothing is refused, so that the
// file's own faults are told first.
class CRgbaSheetIndexer final : public CPngRowSink {
public:
    explicit CRgbaSheetIndexer(const CString& strName);
    CRgbaSheetIndexer(const CString& strName, const CPaletteEntries& palette, const CString& strPaletteName,
                      bool bStrict);
    ~CRgbaSheetIndexer() override;
    CRgbaSheetIndexer(const CRgbaSheetIndexer&) = delete;
    CRgbaSheetIndexer& operator=(const CRgbaSheetIndexer&) = delete;

    void BeginRows(LONG nWidth, LONG nHeight) override;
    void TakeRow(const BYTE* pRow, LONG y) override;
    // Every row of an RGBA image read whole.
    void TakeImage(const CPngImage& png);
    // Whether rows came (ReadPngFile reads an interlaced image whole instead).
    bool HasRows() const { return m_bBegun; }
    // The sheet, once, after the rows; the key as IndexOwnColours takes it (its own colours only).
    CIndexedSheet Finish(std::optional<DWORD> key = {});

private:
    struct CState;
    CString m_strName;
    CIndexedSheet m_sheet;
    std::unique_ptr<CState> m_pState;
    bool m_bBegun = false;
};

// Refuses (CFileError) a sheet of nWidth x nHeight pixels that nRows x nCols cells do not
// divide, or whose cells would be wider or higher than a frame can be.
void CheckGridFits(LONG nWidth, LONG nHeight, int nRows, int nCols, const CString& strName);

// The layout of a sheet that nRows x nCols cells divide (CheckGridFits), in the grid's order.
CSheetLayout GridLayout(LONG nWidth, LONG nHeight, int nRows, int nCols);

// Writes the sheet as a grid FLC file of the layout's groups (rows) of frames (columns), each
// frame cut from its cell (CFlicWriter, the smaller coding), the frames of a large sheet coded on
// up to nThreads threads. The sheet must be the layout's size.
void WriteGridFile(const CIndexedSheet& sheet, const CSheetLayout& layout, CByteSink& out, unsigned nThreads = 1);
