// The reference for bleeding transparent pixels, independent of the code under test: each
// transparent pixel of a frame takes the index of an opaque pixel nearest to it (the fewest steps
// to any of the eight neighbours), of equals the lowest, found by searching outwards ring by ring.
#pragma once

#include <vector>

#include "platform/core/types.h"

namespace testflic {

// The bled indices of a w x h frame, row by row, opaque pixels keeping their own; empty when no
// pixel is opaque or none transparent (nothing to bleed). opaque: 256 entries.
std::vector<BYTE> NearestOpaqueIndices(int w, int h, const BYTE* pPixels, const std::vector<bool>& opaque);

}  // namespace testflic
