/*
 * Turns the chunk types gathered during a load into one sorted line on standard error, or prints
 * nothing when there were none.
 */
#include "tools/sheet_tool/unknown_chunks.h"

#include <algorithm>
#include <cstdio>

void CUnknownChunkList::Print(const std::string& file) const
{
    if (m_types.empty())
        return;
    // Print is const, so it sorts a copy.
    std::vector<WORD> types = m_types;
    std::sort(types.begin(), types.end());
    std::string line = "kovalin-sheet: " + file + ": unknown chunk types skipped: ";
    for (std::size_t i = 0; i < types.size(); ++i)
        line += (i > 0 ? ", " : "") + std::to_string(types[i]);
    std::fprintf(stderr, "%s\n", line.c_str());
}
