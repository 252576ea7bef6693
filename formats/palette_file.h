// Palette files, for mapping a sheet's colours onto a game's palette: a FLC or FLI file (its
// first frame's palette, through the loader), a palette PNG (its PLTE), a GIMP palette (.gpl), a
// JASC palette (.pal) or an Adobe colour table (.act: 768 bytes, or 772 with Photoshop's count).
// The kind is told by the file's first bytes; an .act file, which has no signature, by its name.
#pragma once

#include <array>

#include "platform/core/string.h"
#include "platform/core/types.h"

// 256 entries, red | green << 8 | blue << 16, as the loader holds them; entries that the file
// does not give are black.
using CPaletteEntries = std::array<DWORD, 256>;

// Reads the palette of the file at strPath. Every failure is an exception of the platform: a
// CFileError naming the file and what is wrong with it (not a palette file, the wrong
// size, a line that is not a colour, more than 256 colours), a CFileException when it cannot be
// read, or one of the loader's for a FLIC file.
CPaletteEntries ReadPaletteFile(const CString& strPath);
