// kovalin-sheet info: the geometry and chunk types of a file, and the program's messages.
#include <gtest/gtest.h>

#include "tests/cli/run_command.h"
#include "tests/support/flic_writer.h"

namespace {

using testflic::Chunk;
using testflic::Frame;

TEST(SheetToolInfo, PrintsGeometryAndChunkTypes)
{
    const auto palette = Chunk(4, testflic::Color256(0, {0xFF00FF}));
    const auto run = Chunk(15, {0, 2, 1});
    const std::string path = testflic::WriteTempFile(
        "info.flc", testflic::File({.width = 2, .height = 1, .rows = 1, .lastColumn = 2},
                                   {Frame({palette, run}), Frame({run, Chunk(18, {})}), Frame({run})}));
    const auto r = testflic::RunCommand({KOVALIN_SHEET, "info", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "width: 2\nheight: 1\nrows: 1\ncolumns: 3\nframes: 3\nchunks: 4=1 15=3 18=1\n");
    EXPECT_EQ(r.err, "kovalin-sheet: " + path + ": unknown chunk types skipped: 18\n");
}

TEST(SheetToolInfo, FailuresAndUsage)
{
    const std::string gridless = testflic::WriteTempFile("info-gridless.flc", testflic::FileHeader({.rows = 0}));
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"info", gridless}, 1, "kovalin-sheet: " + gridless + " holds no sprite grid.\n"},
        {{"info", "/nonexistent/x.flc"}, 1, "kovalin-sheet: /nonexistent/x.flc was not found.\n"},
        {{"info"}, 2, "usage: kovalin-sheet info FILE\n"},
        {{"frobnicate"}, 2, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {KOVALIN_SHEET};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testflic::RunCommand(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0];
        if (!c.err.empty()) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
