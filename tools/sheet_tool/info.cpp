// kovalin-sheet info: the kind and geometry of a file and the chunk types it holds.
#include <cstdio>
#include <memory>
#include <string>

#include "tools/sheet_tool/sheet_tool.h"

namespace {

// The format's name of a chunk type, or its number for a type the format does not name.
std::string ChunkTypeName(unsigned type)
{
    // The names drop the FLI_ of the constants, except FLI_COPY, which keeps it. A type without a
    // case here is printed as its decimal number, so a chunk of type 99 met twice shows as 99=2.
    switch (type) {
    case FLI_COLOR_256:
        return "COLOR_256";
    case FLI_DELTA_FLC:
        return "DELTA_FLC";
    case FLI_COLOR_64:
        return "COLOR_64";
    case FLI_DELTA_FLI:
        return "DELTA_FLI";
    case FLI_BLACK:
        return "BLACK";
    case FLI_BYTE_RUN:
        return "BYTE_RUN";
    case FLI_COPY:
        return "FLI_COPY";
    case FLI_PSTAMP:
        return "PSTAMP";
    default:
        return std::to_string(type);
    }
}

// Prints nothing itself until the load has returned, so a file that fails to load leaves no half
// description on standard output.
int RunInfo(const std::string& path)
{
    CFlicFile flic;
    LoadForCommand(flic, path);

    const LONGLONG frames = flic.GetFrameCount();
    const char* format = flic.IsFli() ? "FLI" : "FLC";
    // The two kinds print different fields: speed and ring frame belong to an ordinary file, rows
    // and columns to a grid. The casts match %ld and %lld, as printf does not convert its
    // arguments.
    if (flic.IsOrdinary()) {
        std::printf("kind: ordinary %s\nwidth: %d\nheight: %d\nframes: %lld\nspeed: %d ms\nring frame: %s\nchunks:", format,
                    flic.GetWidth(), flic.GetHeight(), static_cast<long long>(frames), flic.GetFrameDelayMs(),
                    flic.HasRingFrame() ? "yes" : "no");
    } else {
        std::printf("kind: grid %s\nwidth: %d\nheight: %d\nrows: %ld\ncolumns: %ld\nframes: %lld\nchunks:", format,
                    flic.GetWidth(), flic.GetHeight(), static_cast<long>(flic.GetRows()),
                    static_cast<long>(flic.GetColumns()), static_cast<long long>(frames));
    }
    // Both branches leave the chunks line open and each type is added to it; the newline below
    // ends it, even when there are no chunks.
    for (const auto& [type, count] : flic.GetChunkTypeCounts())
        std::printf(" %s=%lld", ChunkTypeName(type).c_str(), static_cast<long long>(count));
    std::printf("\n");
    // TruncatedAt is negative for a whole file and otherwise a frame index from 0, hence the 1
    // added: index 4 of 12 declared frames prints "ends in frame 5 of 12".
    if (flic.TruncatedAt() >= 0)
        std::printf("truncated: ends in frame %lld of %lld\n", static_cast<long long>(flic.TruncatedAt() + 1),
                    static_cast<long long>(flic.GetDeclaredFrameCount()));
    return 0;
}

}  // namespace

CSheetCommand AddInfoCommand(CLI::App& program)
{
    CLI::App* pApp = AddSheetCommand(
        program, "info", {"kovalin-sheet info FILE"}, "Describe an animation file",
        "Loads FILE and prints what it is, one field a line: its kind (a grid, or an ordinary\n"
        "FLI or FLC animation), the width and height of a frame, rows and columns of a grid,\n"
        "the frames, an ordinary file's speed and whether it carries a ring frame, and each\n"
        "chunk type met with its count.");
    // Shared for the same reason as export's options: CLI11 fills it in after this function
    // returns.
    auto path = std::make_shared<std::string>();
    pApp->add_option("FILE", *path, "The animation file")->required()->type_name("");
    return {pApp, [path] { return RunInfo(*path); }};
}
