// What an exported sheet says about itself, in a PNG text chunk of keyword "kovalin", so that pack
// can put it back together without being told the grid: the animation's grid and cell size, how
// the cells are laid out (cells to a sheet row, the padding and extrusion around them, whether the
// frames were trimmed or packed), the transparent key's colour, the frame delay and the file the
// sheet came from. The text is one line of JSON, in ASCII (the source name escaped),
// as a tEXt chunk holds Latin-1 only.
#pragma once

#include <optional>
#include <string>

#include "formats/sheet_layout.h"

inline constexpr const char* kSheetRecordKeyword = "kovalin";

struct CSheetRecord {
    CSheetLayout layout;
    std::optional<DWORD> key;  // a grid file's key colour, red | green << 8 | blue << 16
    int nDelayMs = 40;
    std::string source;  // the animation's file name
};

std::string FormatSheetRecord(const CSheetRecord& record);
// The record in a chunk's text; raises CFileError naming strName when the text is not one
// this version wrote or reads.
CSheetRecord ParseSheetRecord(const std::string& text, const CString& strName);
