// kovalin-sheet's load reporter: gathers the unknown chunk types of a load and prints them in
// one line once the load is over.
#pragma once

#include <string>
#include <vector>

#include "flic/flic_file.h"

class CUnknownChunkList : public CFlicLoadReporter {
public:
    void OnUnknownChunkType(WORD type) override { m_types.push_back(type); }
    // "kovalin-sheet: FILE: unknown chunk types skipped: 11, 12" on standard error, if any.
    void Print(const std::string& file) const;

private:
    std::vector<WORD> m_types;
};
