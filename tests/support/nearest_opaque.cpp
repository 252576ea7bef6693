/*
 * Replaces each transparent pixel's index by that of a nearby opaque one through a plain search,
 * with no shortcuts.
 */
#include "tests/support/nearest_opaque.h"

#include <algorithm>

namespace testflic {

std::vector<BYTE> NearestOpaqueIndices(int w, int h, const BYTE* pPixels, const std::vector<bool>& opaque)
{
    const auto isOpaque = [&](int x, int y) { return opaque[pPixels[y * w + x]]; };
    const long nOpaque = std::count_if(pPixels, pPixels + w * h, [&](BYTE i) { return opaque[i]; });
    // The ring search below stops only on finding an opaque pixel, so a frame without one has to
    // leave here.
    if (nOpaque == 0 || nOpaque == static_cast<long>(w) * h)
        return {};
    // Results go to a copy while the search reads pPixels, so a filled pixel never serves as a
    // source for another.
    std::vector<BYTE> bled(pPixels, pPixels + w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isOpaque(x, y))
                continue;
            // Tested only between rings: a ring is scanned to its end after a first hit, which
            // lets the lowest index win.
            int best = -1;
            // The ring of pixels d steps away: its top and bottom rows whole, the rows between at
            // its two ends.
            for (int d = 1; best < 0; ++d)
                for (int v = y - d; v <= y + d; ++v)
                    for (int u = x - d; u <= x + d; u += v == y - d || v == y + d ? 1 : 2 * d)
                        if (u >= 0 && v >= 0 && u < w && v < h && isOpaque(u, v) &&
                            (best < 0 || pPixels[v * w + u] < best))
                            best = pPixels[v * w + u];
            bled[static_cast<std::size_t>(y * w + x)] = static_cast<BYTE>(best);
        }
    return bled;
}

}  // namespace testflic
