// kovalin-sheet info: the geometry of a file and the chunk types it holds.
#include <cstdio>
#include <map>
#include <memory>

#include "tools/sheet_tool/sheet_tool.h"

namespace {

int RunInfo(const std::string& path)
{
    CFlicFile flic;
    LoadForCommand(flic, path);

    const CFlicHeader& h = flic.m_header;
    const LONGLONG frames = flic.GetFrameCount();
    std::map<unsigned, long long> chunkTypes;
    for (LONGLONG k = 0; k < frames; ++k) {
        const CFlicFrame& frame = flic.m_pFrames[k];
        for (int i = 0; i < frame.m_header.chunks; ++i)
            ++chunkTypes[frame.m_pChunks[i].m_header.type];
    }
    std::printf("width: %d\nheight: %d\nrows: %d\ncolumns: %d\nframes: %lld\nchunks:", h.width, h.height, h.rows,
                h.lastColumn + 1, static_cast<long long>(frames));
    for (const auto& [type, count] : chunkTypes)
        std::printf(" %u=%lld", type, count);
    std::printf("\n");
    return 0;
}

}  // namespace

CSheetCommand AddInfoCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(program, "info", {"kovalin-sheet info FILE"}, "Describe an animation file",
                                     "Loads FILE and prints its geometry, one field a line (width and height of a "
                                     "frame,\nrows, columns, frames), and each chunk type met with its count.");
    auto path = std::make_shared<std::string>();
    pApp->add_option("FILE", *path, "The animation file")->required()->type_name("");
    return {pApp, [path] { return RunInfo(*path); }};
}
