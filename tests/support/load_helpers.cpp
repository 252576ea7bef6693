/*
 * Runs fixture bytes through CFlicFile's Serialize and turns a failure into text that a test can
 * compare.
 */
#include "tests/support/load_helpers.h"

#include "platform/core/exception.h"

namespace testflic {

void LoadBytes(CFlicFile& flic, const Bytes& bytes, CFlicLoadReporter* pReporter)
{
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    flic.Serialize(ar, pReporter);
}

std::string LimitMessageStart(const std::string& file, const std::string& asks)
{
    return file + " asks for " + asks + ", more than Kovalin loads (";
}

bool MessageMatches(const std::string& message, const std::string& expected)
{
    const std::string limit = "more than Kovalin loads (";
    // An expectation that ends in the limit phrase is compared as a prefix, plus the closing
    // words; any other must be equal in full.
    if (expected.size() < limit.size() || expected.compare(expected.size() - limit.size(), limit.size(), limit) != 0)
        return message == expected;
    return message.compare(0, expected.size(), expected) == 0 && message.ends_with(" on this machine).");
}

std::string LoadFailure(CFlicFile& flic, const Bytes& bytes)
{
    try {
        LoadBytes(flic, bytes);
    } catch (const CException& e) {
        // Only CException becomes text; other exceptions pass through to the test.
        return e.GetErrorMessage().str();
    }
    return "";
}

}  // namespace testflic
