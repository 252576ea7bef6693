#include "tests/support/load_helpers.h"

#include "platform/core/exception.h"

namespace testflic {

void LoadBytes(CFlicFile& flic, const Bytes& bytes, CFlicLoadReporter* pReporter)
{
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    flic.Serialize(ar, pReporter);
}

std::string LoadFailure(CFlicFile& flic, const Bytes& bytes)
{
    try {
        LoadBytes(flic, bytes);
    } catch (const CException& e) {
        return e.GetErrorMessage().str();
    }
    return "";
}

}  // namespace testflic
