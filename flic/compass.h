// The compass names of a grid's rows. A grid file holds its directions counter-clockwise from
// south-west: row 0 SW, 1 S, 2 SE, 3 E, 4 NE, 5 N, 6 NW, 7 W. Rows past the eighth have no compass
// name and are called row8, row9, ...
#pragma once

#include <array>
#include <string>
#include <string_view>

inline constexpr std::array<std::string_view, 8> kCompassRowNames = {"SW", "S", "SE", "E", "NE", "N", "NW", "W"};

// The name of row nRow (0 or more).
inline std::string CompassRowName(int nRow)
{
    if (nRow >= 0 && nRow < static_cast<int>(kCompassRowNames.size()))
        return std::string(kCompassRowNames[static_cast<std::size_t>(nRow)]);
    return "row" + std::to_string(nRow);
}

// The row a compass name (any case) stands for, or -1.
constexpr int CompassRowFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kCompassRowNames.size(); ++i) {
        const std::string_view known = kCompassRowNames[i];
        if (known.size() != name.size())
            continue;
        bool bSame = true;
        for (std::size_t c = 0; c < known.size(); ++c) {
            const char ch = name[c] >= 'a' && name[c] <= 'z' ? static_cast<char>(name[c] - 'a' + 'A') : name[c];
            bSame = bSame && ch == known[c];
        }
        if (bSame)
            return static_cast<int>(i);
    }
    return -1;
}
