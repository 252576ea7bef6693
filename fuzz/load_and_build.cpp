// The fuzz entry point: any bytes, read as an animation file and turned into a sheet. A hostile
// file may fail only with one of the program's own exceptions; anything else escaping (a
// std::bad_alloc from a size the budget missed, a crash, a sanitizer report) is a find.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "flic/flic_file.h"
#include "platform/core/exception.h"
#include "platform/core/file.h"
#include "sheet/sprite_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CMemFile file(data, size);
    try {
        CFlicFile flic;
        {
            CArchive ar(&file, CArchive::load, 4096);
            flic.Serialize(ar);
        }
        CSpriteSheet sheet;
        sheet.Build(&flic);
    } catch (const CException& e) {
        // Every failure the user sees must say what went wrong.
        if (e.GetErrorMessage().IsEmpty())
            std::abort();
    }
    return 0;
}
