// kovalin-sheet: the animation file and the sprite sheet from the command line, with no window.
#include <cstdio>
#include <cstring>

#include "platform/core/message_box.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

void PrintUsage(std::FILE* out)
{
    std::fputs("usage: kovalin-sheet info FILE\n"
               "       kovalin-sheet export FILE OUT.png [--no-alpha] [--force]\n",
               out);
}

}  // namespace

int main(int argc, char** argv)
{
    AfxSetAppName("kovalin-sheet");
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0)
        return RunInfo(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "export") == 0)
        return RunExport(argc - 2, argv + 2);
    PrintUsage(stderr);
    return 2;
}
