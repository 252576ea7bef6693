#include <cstdio>
#include <map>

#include "flic/flic_file.h"
#include "platform/core/exception.h"
#include "tools/sheet_tool/sheet_tool.h"
#include "tools/sheet_tool/unknown_chunks.h"

int RunInfo(int argc, char** argv)
{
    if (argc != 1) {
        std::fputs("usage: kovalin-sheet info FILE\n", stderr);
        return 2;
    }
    CFlicFile flic;
    CUnknownChunkList unknownChunks;
    flic.m_pReporter = &unknownChunks;
    try {
        flic.Load(argv[0]);
        unknownChunks.Print(argv[0]);
    } catch (...) {
        AfxReportCurrentException();
        return 1;
    }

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
