// The program's resources, handed to the window layer at start-up.
#pragma once

#include <vector>

#include "platform/ui/resources.h"

const CResourceModule& KovalinResources();

// The nine images of IDR_MAINFRAME: 48, 32 and 16 pixels, each at 4, 8 and 24 bits.
std::vector<CIconImage> MakeMainIconImages();
// The picture itself at a size, as ARGB words, before it is reduced to an image's colours.
std::vector<DWORD> DrawMainIcon(int nSize);
