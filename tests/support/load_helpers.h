// Loading fixtures in tests: bytes through CMemFile and CArchive, and a reporter that records
// the unknown chunk types a load meets.
#pragma once

#include <string>
#include <vector>

#include "flic/flic_file.h"
#include "tests/support/flic_writer.h"

namespace testflic {

// Keeps every unknown chunk type reported, in the order of the reports.
class ChunkTypeRecorder : public CFlicLoadReporter {
public:
    void OnUnknownChunkType(WORD type) override { types.push_back(type); }

    std::vector<WORD> types;
};

// Reads the bytes into the file object as Load would, through a 4096-byte archive, telling
// pReporter what it skips.
void LoadBytes(CFlicFile& flic, const Bytes& bytes, CFlicLoadReporter* pReporter = nullptr);

// The message of the platform exception that loading the bytes raises, or "" if it loads.
std::string LoadFailure(CFlicFile& flic, const Bytes& bytes);

// The start of the message of a file whose frames are more than the load's limit, up to where the
// limit, which follows the machine, is named.
std::string LimitMessageStart(const std::string& file, const std::string& asks);
// Whether message is expected, or for an expected LimitMessageStart, begins with it.
bool MessageMatches(const std::string& message, const std::string& expected);

}  // namespace testflic
