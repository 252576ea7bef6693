// kovalin-sheet anim, run as built: the animations it writes are played back by giflib and
// libwebp and compared with the sheet's cells; its refusals leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "flic/compass.h"
#include "sheet/sprite_sheet.h"
#include "tests/cli/run_command.h"
#include "tests/formats/animation_readers.h"
#include "tests/support/case_name.h"
#include "tests/support/flic_writer.h"
#include "tests/support/load_helpers.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty vector when the file can't be opened: the iterators of an unopened stream are
// at their end from the start. No exception is raised, so a missing output shows up later, when
// its bytes are decoded or compared.
std::vector<BYTE> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A GIF's delay for the file's frames: centiseconds, rounded, at least 2.
double GifCentiseconds(const CFlicFile& flic)
{
    // The quotient keeps its fraction: 171 ms gives 17.1, which lets Ticks divide a long animation
    // without drifting off its frames. A delay below 20 ms gives 2.0.
    return std::max(flic.GetFrameDelayMs() / 10.0, 2.0);
}

// 2 rows x 2 columns of 2 x 1 frames, entry 255 the key.
testflic::Bytes SmallGridFile()
{
    using namespace testflic;
    // Entries that no pixel uses stay grey, so a wrong index would show as a third colour instead
    // of passing for one of the two in use.
    std::vector<unsigned long> palette(256, 0x808080);
    palette[255] = 0xFF00FF;
    palette[1] = 0x102030;
    std::vector<Bytes> frames;
    // In grid order, row 0 holds {1, 255} and {255, 1}, and row 1 holds {1, 1} and {255, 255}. The
    // rows differ in every cell, so a test can tell them apart, and the last cell is nothing but
    // key.
    for (const Bytes& pixels : {Bytes{1, 255}, Bytes{255, 1}, Bytes{1, 1}, Bytes{255, 255}}) {
        const Bytes picture = Chunk(FLI_BYTE_RUN, ByteRunLiteral(2, 1, pixels));
        // The frame list is empty only on the first pass, so frame 0 alone carries the palette.
        // That is the palette whose colours the sheet uses for every cell.
        frames.push_back(frames.empty() ? Frame({Chunk(FLI_COLOR_256, Color256(0, palette)), picture})
                                        : Frame({picture}));
    }
    // A last column of 1 means two columns, which with two rows accounts for the four frames.
    return File({.width = 2, .height = 1, .rows = 2, .lastColumn = 1}, frames);
}

// Gives each test a folder of its own with a copy of the sample in it, and the same sample loaded
// and built into a sheet inside the test process. The command runs as a separate process, and what
// it writes is held against that sheet.
class Anim : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps simultaneous runs apart, and the suite and test names keep tests
        // apart. For a parameterised test both names contain a slash, so the path has several
        // levels and needs create_directories rather than create_directory.
        m_dir = fs::temp_directory_path() /
                ("kovalin-anim-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Leftovers compares the folder's whole content, so the folder has to start empty.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Tests work on a copy, so the sample itself is never an argument of the command. The name
        // matters too: outputs of --out-dir are named after it, as in walk-SW.gif.
        m_input = m_dir / "walk.flc";
        fs::copy_file(KOVALIN_SAMPLE, m_input);
        m_flic.Load(m_input.c_str());
        // Has to follow Load, as the sheet is made from the loaded frames.
        m_sheet.Build(&m_flic);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Puts the program and its subcommand before the arguments. Callers mix paths and strings in
    // one braced list, which works because a path converts implicitly to std::string on this
    // platform.
    testflic::CommandResult Run(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{KOVALIN_SHEET, "anim"};
        argv.insert(argv.end(), args.begin(), args.end());
        return testflic::RunCommand(argv);
    }

    // Shorthand for outputs made from the sample; outputs of another input need the overload that
    // takes their own sheet.
    void ExpectRow(const fs::path& path, int row) const { ExpectRow(path, m_sheet, row); }

    // The file plays the sheet's row: every frame, 40 ms each, for ever.
    static void ExpectRow(const fs::path& path, const CSpriteSheet& sheet, int row)
    {
        const std::vector<BYTE> bytes = ReadBytes(path);
        // The content decides the reader, not the extension. A WebP file is a RIFF container with
        // "WEBP" in bytes 8 to 11. The size is tested first so that a short file isn't read past
        // its end; such a file goes to the GIF reader.
        const bool bWebP = bytes.size() >= 12 && std::string(bytes.begin() + 8, bytes.begin() + 12) == "WEBP";
        const testanim::Shown shown = bWebP ? testanim::ShowWebP(bytes) : testanim::ShowGif(bytes);
        // A fatal assertion in a helper leaves only the helper: the calling test goes on with its
        // next statement.
        ASSERT_EQ(shown.error, "") << path;
        // Both formats write an endless loop as a count of 0.
        EXPECT_EQ(shown.loopCount, 0) << path;
        const std::vector<testanim::Picture> cells = testanim::SheetRow(sheet, row);
        // Fatal because the loop below indexes the shown frames by the number of cells.
        ASSERT_EQ(shown.frames.size(), cells.size()) << path;
        for (std::size_t k = 0; k < cells.size(); ++k) {
            EXPECT_EQ(testanim::FirstDifference(shown.frames[k], cells[k], sheet.m_nWidth), "")
                << path << " frame " << k;
            // The same 40 ms in each format's own unit: WebP counts milliseconds, GIF hundredths
            // of a second.
            EXPECT_EQ(shown.delays[k], bWebP ? 40 : 4) << path << " frame " << k;
        }
    }

    // The names in the folder other than the input.
    std::vector<std::string> Leftovers() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path() != m_input)
                names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted, and expected lists
        // must be sorted as well. The search isn't recursive: a subfolder appears as one name.
        std::sort(names.begin(), names.end());
        return names;
    }

    static void Write(const fs::path& path, const testflic::Bytes& bytes)
    {
        // Lets a test write straight into a subfolder that doesn't exist yet.
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a command can read the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The files below a folder, by their paths below it.
    static std::vector<std::string> FilesBelow(const fs::path& folder)
    {
        std::vector<std::string> names;
        // Only regular files are listed, so empty folders don't show. A folder that doesn't exist
        // makes the iterator throw, which fails the test.
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.push_back(entry.path().lexically_relative(folder).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    fs::path m_input;
    // The sample as loaded in this process; the command never sees this object.
    CFlicFile m_flic;
    // The expected pictures: row r of this sheet is what the animation for row r must play.
    CSpriteSheet m_sheet;
};

// The format follows the extension, in any case; the direction is a compass name in any case or
// a row number, the first row when none is given.
TEST_F(Anim, WritesTheRowAskedInTheFormatOfTheExtension)
{
    // Rows follow the order SW, S, SE, E, NE, N, NW, W, counted from 0, so "e" is row 3 and "NW"
    // is row 6. Each case has its own output name, since all of them write into one folder and
    // none gives --force.
    const struct {
        std::vector<std::string> options;
        const char* output;
        int row;
    } cases[] = {
        {{}, "first.gif", 0},
        {{"--direction", "e"}, "east.gif", 3},
        {{"--direction", "NW"}, "northwest.WEBP", 6},
        {{"--direction", "7"}, "seven.webp", 7},
        {{"--direction", "0"}, "zero.Gif", 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{m_input, m_dir / c.output};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const testflic::CommandResult r = Run(args);
        ASSERT_EQ(r.exitCode, 0) << c.output << ": " << r.err;
        // A successful run for one output is silent on both streams.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "");
        ExpectRow(m_dir / c.output, c.row);
    }
}

TEST_F(Anim, AllWritesEveryRowUnderItsName)
{
    // The capital in "All" shows that this word, too, is taken in any case.
    const testflic::CommandResult r = Run({m_input, m_dir / "walk-{dir}.webp", "--direction", "All"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> expected;
    for (int row = 0; row < 8; ++row) {
        expected.push_back("walk-" + CompassRowName(row) + ".webp");
        // Uses the name just appended, so it has to come before the sort below, which moves the
        // names away from their rows.
        ExpectRow(m_dir / expected.back(), row);
    }
    std::sort(expected.begin(), expected.end());
    // Comparing the whole list also catches an extra file, such as a temporary one left behind.
    EXPECT_EQ(Leftovers(), expected);
}

// One name with {dir} and one direction: the name is that direction's.
TEST_F(Anim, OneDirectionFillsInItsName)
{
    // The lower-case "s" still gives the file name its upper-case S: the name comes from the row,
    // not from the argument's spelling.
    ASSERT_EQ(Run({m_input, m_dir / "walk-{dir}.gif", "--direction", "s"}).exitCode, 0);
    ExpectRow(m_dir / "walk-S.gif", 1);
}

TEST_F(Anim, KeepsExistingFilesUnlessForced)
{
    // Of the eight outputs only N, row 5, exists. Rows 0 to 4 come before it, so a command that
    // checked each name just before writing it would already have left five files.
    std::ofstream(m_dir / "walk-N.gif") << "keep me";
    const testflic::CommandResult refused = Run({m_input, m_dir / "walk-{dir}.gif", "--direction", "all"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "kovalin-sheet: " + (m_dir / "walk-N.gif").string() +
                               " already exists; give --force to overwrite it.\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{"walk-N.gif"}) << "no row is written when one is refused";
    std::ifstream in(m_dir / "walk-N.gif");
    // The refused run must leave the old content as it was, not merely the name.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "keep me");

    const testflic::CommandResult forced = Run({m_input, m_dir / "walk-{dir}.gif", "--direction", "N", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    // Row 5 is N. The file has to decode as a whole animation, so the old text must be gone.
    ExpectRow(m_dir / "walk-N.gif", 5);
}

// Many inputs: folders searched, every row of each grid file by default (an ordinary file's one
// animation under its own name), a bad file reported while the others are written, a summary
// line and status 1.
TEST_F(Anim, OutDirWritesEveryRowOfEveryInput)
{
    // Five files in two folders: an 8-row grid, a 2-row grid with an upper-case extension, a
    // truncated file, an ordinary animation and a text file. The text file isn't an input, so the
    // summary counts 4.
    const fs::path in = m_dir / "in";
    fs::create_directories(in / "sub");
    fs::copy_file(m_input, in / "walk.flc");
    Write(in / "sub" / "small.FLC", SmallGridFile());
    testflic::Bytes truncated = SmallGridFile();
    // The palette of 256 entries takes 768 bytes by itself, so a file cut to 200 bytes ends inside
    // its first frame.
    truncated.resize(200);
    Write(in / "sub" / "bad.fli", truncated);
    Write(in / "notes.txt", {1, 2, 3});
    fs::copy_file(KOVALIN_TEST_DATA "/corpus/real/2422.flc", in / "ordinary.flc");

    const fs::path out = m_dir / "out";
    // With three threads the inputs finish in no fixed order, so the checks below depend only on
    // the totals, the single error line and the sorted file list.
    const testflic::CommandResult r = Run({"--out-dir", out, "-j", "3", in});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "4 files: 3 written, 1 failed\n");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(r.err.rfind("kovalin-sheet: An attempt was made to access " + (in / "sub" / "bad.fli").string(), 0), 0u)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

    // The outputs keep the input's place below the searched folder. The small grid has only rows 0
    // and 1, hence SW and S; with the ordinary file and the sample's eight rows that makes 11
    // files.
    std::vector<std::string> expected = {"ordinary.gif", "sub/small-S.gif", "sub/small-SW.gif"};
    for (int row = 0; row < 8; ++row)
        expected.push_back("walk-" + CompassRowName(row) + ".gif");
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(FilesBelow(out), expected);
    for (int row = 0; row < 8; ++row)
        ExpectRow(out / ("walk-" + CompassRowName(row) + ".gif"), row);
    // The small grid needs its own sheet, because m_sheet holds the sample. It is loaded from the
    // same bytes that were written to disk.
    CFlicFile small;
    testflic::LoadBytes(small, SmallGridFile());
    CSpriteSheet smallSheet;
    smallSheet.Build(&small);
    ExpectRow(out / "sub" / "small-SW.gif", smallSheet, 0);
    ExpectRow(out / "sub" / "small-S.gif", smallSheet, 1);
    CFlicFile ordinary;
    ordinary.Load((in / "ordinary.flc").c_str());
    const testanim::Shown shown = testanim::ShowGif(ReadBytes(out / "ordinary.gif"));
    ASSERT_EQ(shown.error, "");
    // The ordinary file isn't compared through a sheet, whose cells all use the first frame's
    // colours. Its frames are compared in their own palettes, tick by tick, so a repeated frame
    // may be stored as one longer one.
    EXPECT_EQ(testanim::Ticks(shown, GifCentiseconds(ordinary)), testanim::OwnPaletteFrames(ordinary));
}

// An ordinary walk-SW.flc and a grid walk.flc both name walk-SW.gif, which only their loads
// tell: the first input keeps it and the second fails without writing any of its rows, also when
// --force lets the first replace what it wrote before. One thread, so the sorted order decides.
TEST_F(Anim, OutDirNeverLetsOneInputOverwriteAnother)
{
    const fs::path in = m_dir / "in";
    fs::create_directories(in);
    // The two names sort in this order because '-' comes before '.', so walk-SW.flc is handled
    // before walk.flc. Row 0 of the grid is SW, which gives both inputs the output walk-SW.gif.
    fs::copy_file(KOVALIN_TEST_DATA "/corpus/real/2422.flc", in / "walk-SW.flc");
    fs::copy_file(m_input, in / "walk.flc");
    CFlicFile ordinary;
    ordinary.Load((in / "walk-SW.flc").c_str());

    const fs::path out = m_dir / "out";
    // The output folder is kept between the two passes: the second finds the first pass's file
    // there, and needs --force to get as far as the clash between the inputs.
    for (const bool bForce : {false, true}) {
        std::vector<std::string> args = {"--out-dir", out.string(), "-j", "1", in.string()};
        if (bForce)
            args.push_back("--force");
        const testflic::CommandResult r = Run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("kovalin-sheet: " + (in / "walk.flc").string() + ": " + (out / "walk-SW.gif").string() +
                             " is written from " + (in / "walk-SW.flc").string() + " already; skipped."),
                  std::string::npos)
            << r.err;
        // None of the grid's other seven rows may appear either, although their names are free.
        ASSERT_EQ(FilesBelow(out), std::vector<std::string>{"walk-SW.gif"});
        const testanim::Shown shown = testanim::ShowGif(ReadBytes(out / "walk-SW.gif"));
        ASSERT_EQ(shown.error, "");
        // The name alone doesn't tell which input wrote the file; the frames show that it is still
        // the ordinary animation.
        EXPECT_EQ(testanim::Ticks(shown, GifCentiseconds(ordinary)), testanim::OwnPaletteFrames(ordinary));
    }
}

// One direction asked of many files: WebP with --webp; a file whose grid lacks the row fails
// alone; an existing output fails its file unless --force.
TEST_F(Anim, OutDirWritesTheDirectionAsked)
{
    const fs::path small = m_dir / "small.flc";
    Write(small, SmallGridFile());
    const fs::path out = m_dir / "out";
    // The small grid stands last so that the forced run below can drop it by leaving off the final
    // element.
    const std::vector<std::string> args = {"--out-dir", out, "--webp", "--direction", "ne", m_input, small};
    const testflic::CommandResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "2 files: 1 written, 1 failed\n");
    // The message repeats the direction as typed, while the output name uses the compass name NE.
    // Row 4 is past a grid whose rows are 0 and 1.
    EXPECT_EQ(r.err, "kovalin-sheet: " + small.string() + " has 2 rows; ne (row 4) is past its grid.\n");
    ASSERT_EQ(FilesBelow(out), std::vector<std::string>{"walk-NE.webp"});
    ExpectRow(out / "walk-NE.webp", 4);

    const testflic::CommandResult again = Run({"--out-dir", out, "--webp", "--direction", "NE", m_input});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "kovalin-sheet: " + m_input.string() + ": " + (out / "walk-NE.webp").string() +
                             " already exists; give --force to overwrite it.\n");
    std::vector<std::string> forced = {"--force"};
    // Without the small grid no input lacks row 4, so the status can be 0 and depends on --force
    // alone.
    forced.insert(forced.end(), args.begin(), args.end() - 1);
    EXPECT_EQ(Run(forced).exitCode, 0);
    ExpectRow(out / "walk-NE.webp", 4);
}

// A batch asked for one direction writes that row of every grid, and every ordinary file whole.
TEST_F(Anim, OutDirWritesOrdinaryFilesWholeWhateverTheDirection)
{
    const fs::path in = m_dir / "in";
    fs::create_directories(in);
    fs::copy_file(m_input, in / "walk.flc");
    fs::copy_file(KOVALIN_TEST_DATA "/corpus/real/2422.flc", in / "ordinary.flc");
    CFlicFile ordinary;
    ordinary.Load((in / "ordinary.flc").c_str());
    const fs::path out = m_dir / "out";
    // E and 3 are the same row, given by name and by number, so both passes must write the same
    // files.
    for (const char* direction : {"E", "3"}) {
        // Without this the second pass would find the first one's outputs and be refused, as it
        // doesn't give --force.
        fs::remove_all(out);
        const testflic::CommandResult r = Run({"--out-dir", out, "--direction", direction, in});
        EXPECT_EQ(r.exitCode, 0) << direction << ": " << r.err;
        EXPECT_EQ(r.out, "2 files: 2 written, 0 failed\n");
        // The parentheses round the vector keep the preprocessor from splitting the macro's
        // argument at the commas of the list.
        ASSERT_EQ(FilesBelow(out), (std::vector<std::string>{"ordinary.gif", "walk-E.gif"})) << direction;
        ExpectRow(out / "walk-E.gif", 3);
        // Compares only the number of ticks with the number of frames: enough to show that the
        // file was written whole and not cut down to one row.
        EXPECT_EQ(testanim::Ticks(testanim::ShowGif(ReadBytes(out / "ordinary.gif")), GifCentiseconds(ordinary)).size(),
                  static_cast<std::size_t>(ordinary.GetFrameCount()));
    }
}

// An ordinary animation is one: all its frames in their own palettes at its own speed, {dir}
// standing for the file's name; it takes no --direction.
TEST_F(Anim, AnOrdinaryFileIsOneAnimation)
{
    // The file is renamed from nothing here: its own name, 2422, is what {dir} must become in the
    // output.
    const fs::path input = m_dir / "2422.flc";
    fs::copy_file(KOVALIN_TEST_DATA "/corpus/real/2422.flc", input);
    CFlicFile flic;
    flic.Load(input.c_str());
    ASSERT_TRUE(flic.IsOrdinary());
    // The arithmetic below uses 171 as a literal, so the test stops here if the sample's delay is
    // another.
    ASSERT_EQ(flic.GetFrameDelayMs(), 171);

    ASSERT_EQ(Run({input, m_dir / "anim-{dir}.gif"}).exitCode, 0);
    const testanim::Shown shown = testanim::ShowGif(ReadBytes(m_dir / "anim-2422.gif"));
    ASSERT_EQ(shown.error, "");
    // Each frame at its tick of 17 cs: a frame that repeats the one before is the one before, shown longer.
    const std::vector<testanim::Picture> frames = testanim::OwnPaletteFrames(flic);
    // Each shown frame starts within 5 ms of its tick, k x 171 ms, and the loop lasts 27 x 171.
    long start = 0;
    // GIF delays are whole centiseconds, so 171 ms can't be stored exactly. A constant 17 would
    // fall 1 ms further behind with each frame and be 27 ms short after 27, so the delays have to
    // share out the remainder for each start to stay within 5 ms.
    for (std::size_t k = 0; k < shown.delays.size(); ++k) {
        // Adding 85, half of 171, makes the integer division round to the nearest tick: a start of
        // 340 ms gives 425 / 171 = 2, whose time is 342 ms.
        const long tick = (start + 85) / 171;  // the nearest tick
        EXPECT_LE(std::labs(start - 171L * tick), 5) << k << " starts at " << start;
        // From centiseconds to milliseconds; after the loop this is the length of the whole
        // animation.
        start += 10L * shown.delays[k];
    }
    // For 27 frames the goal is 4617 ms. Lengths are multiples of 10 ms, so only 4620 is near
    // enough.
    EXPECT_LE(std::labs(start - 171L * static_cast<long>(frames.size())), 5);
    const std::vector<testanim::Picture> ticks = testanim::Ticks(shown, 17.1);
    ASSERT_EQ(ticks.size(), frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(testanim::FirstDifference(ticks[k], frames[k], flic.GetWidth()), "") << k;

    // A name, a number and all are each refused, even though row 0 exists in any animation with a
    // frame and the output name holds {dir}.
    for (const char* direction : {"SW", "0", "all"}) {
        const testflic::CommandResult r = Run({input, m_dir / "dir-{dir}.webp", "--direction", direction});
        EXPECT_EQ(r.exitCode, 1) << direction;
        EXPECT_EQ(r.err, "kovalin-sheet: " + input.string() +
                             " is an ordinary animation with one direction; leave out --direction.\n");
    }
    // The animation written earlier is still there, and none of the three refused runs has added a
    // file.
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"2422.flc", "anim-2422.gif"}));
}

// One refused command line and what it must answer. The placeholders stand for paths that are
// known only once the test's folder exists.
struct RefusalCase {
    const char* name;
    // IN: the sample, GRID: a grid of 2 rows, EMPTY: a grid of 0-pixel frames, DIR/: the test's folder
    std::vector<std::string> args;
    // In the table, 2 goes with messages that start with "anim:", about the arguments themselves,
    // and 1 with messages that name a file.
    int exitCode;
    std::string message;  // the first line on standard error, DIR/ and IN and GRID replaced
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RefusalCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes its folder and sample from Anim, set up afresh for each case.
class AnimRefusal : public Anim, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(AnimRefusal, NamesTheFaultAndWritesNothing)
{
    // The extra files are made for every case, whether it uses them or not, so that one expected
    // list of leftovers serves the whole table.
    const fs::path grid = m_dir / "grid.flc";
    Write(grid, SmallGridFile());
    const fs::path empty = m_dir / "empty.flc";
    Write(empty, testflic::File({.width = 0, .height = 2, .rows = 1, .lastColumn = 0}, {testflic::Frame({})}));
    // A link with an accepted extension and a name unlike the input's: comparing the path strings
    // wouldn't show that it leads to the input, which --force would then overwrite.
    fs::create_symlink(m_input, m_dir / "link.gif");
    // Replaces every placeholder, going on after the inserted text so that a replacement isn't
    // searched again for its own placeholder. The folder's placeholder includes the slash, so the
    // plain "--out-dir DIR" in one expected message stays as it is.
    const auto expand = [&](std::string s) {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"DIR/", m_dir.string() + "/"},
                                       {"IN", m_input.string()}, {"GRID", grid.string()},
                                       {"EMPTY", empty.string()}})
            for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
                s.replace(at, from.size(), to);
        return s;
    };
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args)
        args.push_back(expand(arg));
    const testflic::CommandResult r = Run(args);
    EXPECT_EQ(r.exitCode, GetParam().exitCode);
    // Only the first line is compared; without a newline the whole text is taken.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), expand(GetParam().message));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"empty.flc", "grid.flc", "link.gif"}));
    EXPECT_EQ(ReadBytes(m_input), ReadBytes(KOVALIN_SAMPLE)) << "the input is untouched";
}

// Each entry becomes one test. Row 8 is the first number past the sample's rows 0 to 7. The case
// with {dir} in the extension expects walk.SW in its message, so the extension is judged after the
// first row's name has been filled in.
INSTANTIATE_TEST_SUITE_P(
    Arguments, AnimRefusal,
    ::testing::Values(
        RefusalCase{"allWithoutDir",
                    {"IN", "DIR/walk.gif", "--direction", "all"},
                    2,
                    "kovalin-sheet: anim: --direction all writes one file a row: OUT must hold {dir}, which each "
                    "row's name replaces (walk-{dir}.gif gives walk-SW.gif ...)"},
        RefusalCase{"unknownDirection",
                    {"IN", "DIR/walk.gif", "--direction", "up"},
                    2,
                    "kovalin-sheet: anim: --direction up: give a compass name (SW S SE E NE N NW W), a row number or "
                    "all"},
        RefusalCase{"negativeRow",
                    {"IN", "DIR/walk.gif", "--direction", "-1"},
                    2,
                    "kovalin-sheet: anim: --direction -1: give a compass name (SW S SE E NE N NW W), a row number or "
                    "all"},
        RefusalCase{"rowPastTheGrid",
                    {"IN", "DIR/walk.gif", "--direction", "8"},
                    1,
                    "kovalin-sheet: IN has 8 rows; row 8 is past its grid."},
        RefusalCase{"compassPastTheGrid",
                    {"GRID", "DIR/walk.gif", "--direction", "w"},
                    1,
                    "kovalin-sheet: GRID has 2 rows; w (row 7) is past its grid."},
        RefusalCase{"otherExtension",
                    {"IN", "DIR/walk.png"},
                    1,
                    "kovalin-sheet: DIR/walk.png: anim writes only .gif and .webp files; choose a name ending in "
                    "one of them."},
        RefusalCase{"dirInTheExtension",
                    {"IN", "DIR/walk.{dir}", "--direction", "all"},
                    1,
                    "kovalin-sheet: DIR/walk.SW: anim writes only .gif and .webp files; choose a name ending in "
                    "one of them."},
        RefusalCase{"theInputItself",
                    {"IN", "DIR/link.gif", "--force"},
                    1,
                    "kovalin-sheet: DIR/link.gif is the input file; choose another name."},
        RefusalCase{"noPixels",
                    {"EMPTY", "DIR/walk.gif"},
                    1,
                    "kovalin-sheet: EMPTY has no frames to animate: 1 x 1 cells of 0 x 2 pixels."},
        RefusalCase{"missingInput", {"DIR/absent.flc", "DIR/walk.gif"}, 1,
                    "kovalin-sheet: DIR/absent.flc was not found."},
        RefusalCase{"missingFolder",
                    {"IN", "DIR/no/walk.gif"},
                    1,
                    "kovalin-sheet: An error occurred while writing DIR/no/walk.gif: No such file or directory."},
        RefusalCase{"noOutput",
                    {"IN"},
                    2,
                    "kovalin-sheet: anim: give the animation FILE and OUT.gif or OUT.webp, or --out-dir DIR and the "
                    "inputs"},
        RefusalCase{"webpWithoutOutDir", {"IN", "DIR/walk.gif", "--webp"}, 2,
                    "kovalin-sheet: anim: --webp requires --out-dir"},
        RefusalCase{"jobsWithoutOutDir", {"IN", "DIR/walk.gif", "-j", "2"}, 2,
                    "kovalin-sheet: anim: --jobs requires --out-dir"}),
    testflic::CaseName());

}  // namespace
