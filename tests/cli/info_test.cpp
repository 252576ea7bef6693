// kovalin-sheet info: the geometry and chunk types of a file, and the program's messages.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/run_command.h"
#include "tests/support/flic_writer.h"

namespace {

using testflic::Chunk;
using testflic::Frame;

// Runs the built kovalin-sheet program through testflic::RunCommand and compares its exit status,
// standard output and standard error with literal text, so a change of wording in the program must
// be made here too. The expectations share one scheme: status 0 with the result on standard
// output, status 1 for a file that cannot be used, and status 2 for a wrong command line, with the
// complaint on standard error. Inputs are either small FLIC files made on the spot or files of the
// test corpus.
TEST(SheetToolInfo, PrintsGeometryAndChunkTypes)
{
    const auto palette = Chunk(4, testflic::Color256(0, {0xFF00FF}));
    // One line of two pixels: a packet count byte, then a run of 2 pixels of index 1, which fills
    // the 2 x 1 frame.
    const auto run = Chunk(15, {0, 2, 1});
    const std::string path = testflic::WriteTempFile(
        "info.flc", testflic::File({.width = 2, .height = 1, .rows = 1, .lastColumn = 2},
                                   {Frame({palette, run}), Frame({run, Chunk(18, {})}), Frame({run})}));
    const auto r = testflic::RunCommand({KOVALIN_SHEET, "info", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // lastColumn is an index, so 2 in the header prints as 3 columns. The run chunk stands in all
    // three frames, hence BYTE_RUN=3.
    EXPECT_EQ(r.out,
              "kind: grid FLC\nwidth: 2\nheight: 1\nrows: 1\ncolumns: 3\nframes: 3\nchunks: COLOR_256=1 BYTE_RUN=3 "
              "PSTAMP=1\n");
    // A skipped chunk type is a warning: it goes to standard error, the status stays 0, and type
    // 18 is still counted under its name on standard output.
    EXPECT_EQ(r.err, "kovalin-sheet: " + path + ": unknown chunk types skipped: 18\n");
}

TEST(SheetToolInfo, DescribesOrdinaryFiles)
{
    // An ordinary file gets speed and ring frame lines in place of rows and columns. hopper.fli
    // must print as FLC, so the kind cannot be taken from the extension.
    const struct {
        const char* file;
        std::string out;
    } cases[] = {
        {"2422.flc", "kind: ordinary FLC\nwidth: 320\nheight: 200\nframes: 27\nspeed: 171 ms\nring frame: yes\n"
                     "chunks: COLOR_256=1 DELTA_FLC=24 BYTE_RUN=1 PSTAMP=1\n"},
        {"ANN2.FLI", "kind: ordinary FLI\nwidth: 320\nheight: 200\nframes: 19\nspeed: 71 ms\nring frame: yes\n"
                     "chunks: COLOR_64=1 DELTA_FLI=18 BYTE_RUN=1\n"},
        {"hopper.fli", "kind: ordinary FLC\nwidth: 128\nheight: 128\nframes: 1\nspeed: 40 ms\nring frame: no\n"
                       "chunks: COLOR_256=1 BYTE_RUN=1\n"},
    };
    for (const auto& c : cases) {
        const auto r = testflic::RunCommand({KOVALIN_SHEET, "info", std::string(KOVALIN_TEST_DATA) + "/corpus/real/" + c.file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.file;
        // Empty even for 2422.flc, whose PSTAMP chunk is counted without the warning that the made
        // file above gets.
        EXPECT_EQ(r.err, "") << c.file;
    }
}

TEST(SheetToolInfo, FailuresAndUsage)
{
    // A header alone, without frames: 0 rows is enough for the file to be refused as gridless.
    const std::string gridless = testflic::WriteTempFile("info-gridless.flc", testflic::FileHeader({.rows = 0, .lastColumn = 4}));
    const std::string usage = "usage: kovalin-sheet info FILE\n";
    // Status 1 is about the file, 2 about the arguments. The test makes no a.flc, yet the
    // complaint must be about the extra argument.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {{"info", gridless}, 1, "kovalin-sheet: " + gridless + " holds no sprite grid.\n"},
        {{"info", "/nonexistent/x.flc"}, 1, "kovalin-sheet: /nonexistent/x.flc was not found.\n"},
        {{"info"}, 2, "kovalin-sheet: info: FILE is required\n" + usage + "Run 'kovalin-sheet info --help' for more.\n"},
        {{"info", "a.flc", "b.flc"}, 2,
         "kovalin-sheet: info: The following argument was not expected: b.flc\n" + usage +
             "Run 'kovalin-sheet info --help' for more.\n"},
        {{"info", "--frames", "a.flc"}, 2,
         "kovalin-sheet: info: The following argument was not expected: --frames\n" + usage +
             "Run 'kovalin-sheet info --help' for more.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {KOVALIN_SHEET};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testflic::RunCommand(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

// The program's own options and an unknown command.
TEST(SheetTool, VersionHelpAndUnknownCommand)
{
    for (const char* flag : {"--version", "-V"}) {
        const auto version = testflic::RunCommand({KOVALIN_SHEET, flag});
        EXPECT_EQ(version.exitCode, 0) << flag;
        EXPECT_EQ(version.out, std::string("kovalin-sheet ") + KOVALIN_VERSION + "\n") << flag;
    }

    const auto unknown = testflic::RunCommand({KOVALIN_SHEET, "frobnicate", "x.flc"});
    EXPECT_EQ(unknown.exitCode, 2);
    // rfind with position 0 tries the very start alone, so this means "begins with"; more text may
    // follow.
    EXPECT_EQ(unknown.err.rfind("kovalin-sheet: unknown command: frobnicate\nusage: kovalin-sheet info FILE\n", 0), 0u)
        << unknown.err;
    EXPECT_EQ(unknown.out, "");

    // No command at all is a usage error too, unlike --help, which gives the usage with status 0.
    const auto none = testflic::RunCommand({KOVALIN_SHEET});
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_NE(none.err.find("usage: kovalin-sheet info FILE\n"), std::string::npos) << none.err;
}

// Every command's help begins with its usage, names each of its options, and goes to standard
// output with status 0; -h is --help.
TEST(SheetTool, HelpOfEveryCommand)
{
    // The empty argument list stands for the program's own help. The options are looked up as
    // plain substrings, so export's last entry can check a two-line usage whole.
    const struct {
        std::vector<std::string> args;
        std::string usage;
        std::vector<std::string> options;
    } cases[] = {
        {{}, "usage: kovalin-sheet info FILE\n", {"--version", "--help", "info", "export", "anim"}},
        {{"info"}, "usage: kovalin-sheet info FILE\n", {"FILE", "--help"}},
        {{"export"}, "usage: kovalin-sheet export FILE OUT.png [OPTIONS]\n", {"--out-dir", "-j,--jobs", "--rgba", "--no-alpha", "--data", "--format", "--columns", "--force", "--help",
          "usage: kovalin-sheet export FILE OUT.png [OPTIONS]\n       kovalin-sheet export --out-dir DIR [OPTIONS] INPUT...\n"}},
        {{"anim"},
         "usage: kovalin-sheet anim FILE OUT.gif|OUT.webp [--direction D] [--force]\n",
         {"--direction", "--force", "--help"}},
    };
    for (const auto& c : cases) {
        for (const char* flag : {"--help", "-h"}) {
            std::vector<std::string> argv = {KOVALIN_SHEET};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            // The flag goes last, after the command, so it asks for that command's help.
            argv.push_back(flag);
            const auto r = testflic::RunCommand(argv);
            EXPECT_EQ(r.exitCode, 0) << flag;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.rfind(c.usage, 0), 0u) << r.out;
            for (const std::string& option : c.options)
                EXPECT_NE(r.out.find(option), std::string::npos) << option << " missing from\n" << r.out;
        }
    }
}

}  // namespace
