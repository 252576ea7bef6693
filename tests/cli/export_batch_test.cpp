// kovalin-sheet export --out-dir, run as built: a tree of inputs exported in parallel, each output
// read back with libpng, failures reported per file while the rest go on.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <png.h>
#include <unistd.h>

#include "flic/flic_file.h"
#include "tests/cli/run_command.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

using namespace testflic;

// A grid of rows x columns 3 x 2 frames; frame k shows index k + 1 everywhere, entry i the
// colour i x 0x010101, entry 255 the key.
Bytes GridFile(int rows, int columns)
{
    // Equal bytes in all three channels make the expected colour independent of channel order.
    std::vector<unsigned long> entries(256);
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = i * 0x010101UL;
    std::vector<Bytes> frames;
    for (int k = 0; k < rows * columns; ++k) {
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, entries)));
        // Index 0 is never drawn, and rows * columns must stay at 254 or less so that no frame
        // reaches the key's index 255.
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(3, 2, Bytes(6, static_cast<BYTE>(k + 1)))));
        frames.push_back(Frame(chunks));
    }
    return File({.width = 3, .height = 2, .rows = rows, .lastColumn = columns - 1}, frames);
}

class ExportBatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("kovalin-batch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left; Write then creates
        // the folders as needed.
        fs::remove_all(m_dir);
        Write("in/a.flc", GridFile(1, 2));
        // The upper and mixed case extensions here and below check that inputs are recognised
        // whatever their case, while notes.txt must not be counted.
        Write("in/sub/B.FLI", GridFile(2, 1));
        Write("in/sub/deep/c.Cel", GridFile(2, 3));
        Write("in/notes.txt", {'h', 'i'});
        Bytes truncated = GridFile(1, 1);
        // 150 bytes reach past the 128-byte FLIC header but not through the first frame's palette,
        // so the file starts as a proper animation and then breaks off.
        truncated.resize(150);
        Write("in/bad.flc", truncated);
        // Lies outside in/ and is named on its own, so its output belongs at the top of out/.
        Write("other.flc", GridFile(3, 1));
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void Write(const std::string& name, const Bytes& bytes) const
    {
        fs::create_directories((m_dir / name).parent_path());
        std::ofstream(m_dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Runs the command on the in/ tree and other.flc, five inputs of which bad.flc always fails,
    // so even a run that writes all the others exits with 1.
    CommandResult Export(std::vector<std::string> options) const
    {
        std::vector<std::string> argv{KOVALIN_SHEET, "export", "--out-dir", (m_dir / "out").string()};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back((m_dir / "in").string());
        argv.push_back((m_dir / "other.flc").string());
        return RunCommand(argv);
    }

    // The files below out/, relative, sorted.
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        // Throws if out/ does not exist, so call it only after a run that made the folder.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir / "out"))
            if (entry.is_regular_file())
                names.push_back(entry.path().lexically_relative(m_dir / "out").string());
        // Directory iteration has no fixed order, and the result is compared with a sorted list.
        std::sort(names.begin(), names.end());
        return names;
    }

    // out/NAME is the rows x columns grid's sheet: cell k all of colour k + 1.
    void ExpectSheet(const std::string& name, unsigned rows, unsigned columns) const
    {
        const testpng::PngFile png = testpng::ReadPngFile((m_dir / "out" / name).string());
        ASSERT_EQ(png.error, "");
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_PALETTE) << name;
        ASSERT_EQ(png.width, 3 * columns) << name;
        ASSERT_EQ(png.height, 2 * rows) << name;
        for (unsigned y = 0; y < png.height; ++y)
            for (unsigned x = 0; x < png.width; ++x) {
                // In a sheet of 2 rows by 3 columns, pixel (7, 3) is in cell 3 / 2 * 3 + 7 / 3 =
                // 5, whose colour is 0x060606FF.
                const unsigned long k = y / 2 * columns + x / 3;
                ASSERT_EQ(png.RgbaAt(x, y), (k + 1) * 0x01010100UL | 0xFF) << name << " at " << x << ", " << y;
            }
    }

    // The one line of the truncated file: the loader's message, which names it once.
    void ExpectBadLine(const std::string& err) const
    {
        const std::string start =
            "kovalin-sheet: An attempt was made to access " + (m_dir / "in" / "bad.flc").string();
        const std::string end = " past its end.\n";
        EXPECT_EQ(err.rfind(start, 0), 0u) << err;
        // The length is compared first because the subtraction is unsigned and would wrap around
        // for a message shorter than the ending.
        EXPECT_TRUE(err.size() > end.size() && err.compare(err.size() - end.size(), end.size(), end) == 0) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.find('\r'), std::string::npos) << "a progress bar on a pipe";
    }

    fs::path m_dir;
};

TEST_F(ExportBatch, MirrorsTheTreeAndGoesOnPastABadFile)
{
    // The job count attached to its option, as a separate argument, and left to the default; all
    // three must give the same files and messages.
    for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j4"}, {"-j", "1"}, {}}) {
        // Without this the second round would find the first one's outputs and refuse to overwrite
        // them.
        fs::remove_all(m_dir / "out");
        std::vector<std::string> options = jobs;
        options.push_back("--data");
        const CommandResult r = Export(options);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, "5 files: 4 written, 1 failed\n");
        ExpectBadLine(r.err);
        // Neither bad.png nor bad.json appears: a failed input leaves no output behind. B sorts
        // before deep because capitals come first in byte order.
        EXPECT_EQ(Outputs(), (std::vector<std::string>{"a.json", "a.png", "other.json", "other.png", "sub/B.json",
                                                        "sub/B.png", "sub/deep/c.json", "sub/deep/c.png"}));
        ExpectSheet("a.png", 1, 2);
        ExpectSheet("sub/B.png", 2, 1);
        ExpectSheet("sub/deep/c.png", 2, 3);
        ExpectSheet("other.png", 3, 1);
    }
}

TEST_F(ExportBatch, RefusesExistingOutputsUnlessForced)
{
    // Writes the four good sheets; the exit code is 1 because of bad.flc.
    ASSERT_EQ(Export({}).exitCode, 1);
    // Text that no export would write, so that an overwritten file can be told from one left
    // alone.
    std::ofstream(m_dir / "out" / "a.png") << "keep me";
    const CommandResult again = Export({"-j", "3"});
    EXPECT_EQ(again.exitCode, 1);
    // Four inputs fail because their outputs exist and the fifth because it is truncated.
    EXPECT_EQ(again.out, "5 files: 0 written, 5 failed\n");
    const std::string a = (m_dir / "in" / "a.flc").string();
    EXPECT_NE(again.err.find("kovalin-sheet: " + a + ": " + (m_dir / "out" / "a.png").string() +
                             " already exists; give --force to overwrite it.\n"),
              std::string::npos)
        << again.err;
    std::ifstream kept(m_dir / "out" / "a.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep me");

    const CommandResult forced = Export({"--force"});
    EXPECT_EQ(forced.out, "5 files: 4 written, 1 failed\n");
    ExpectSheet("a.png", 1, 2);
}

// Two inputs that would write the same output: the first is written, the second reported.
TEST_F(ExportBatch, TwoInputsForOneOutput)
{
    // Differs from in/a.flc only in its extension, so both lead to out/a.png. The two failures are
    // this file and bad.flc.
    Write("in/a.fli", GridFile(2, 2));
    const CommandResult r = Export({});
    EXPECT_EQ(r.out, "6 files: 4 written, 2 failed\n");
    EXPECT_NE(r.err.find("kovalin-sheet: " + (m_dir / "in" / "a.fli").string() + ": " +
                         (m_dir / "out" / "a.png").string() + " is written from " + (m_dir / "in" / "a.flc").string() +
                         " already; skipped.\n"),
              std::string::npos)
        << r.err;
    // The 1 x 2 grid of a.flc is 2 pixels high; the 2 x 2 grid of a.fli would be 4, so the size
    // shows which input was written.
    ExpectSheet("a.png", 1, 2);
}

// An input named twice, in any spelling, through a link or in a folder named twice, is one input:
// exported once and counted once, in every run (each of them on two threads).
TEST_F(ExportBatch, AnInputNamedTwiceIsOne)
{
    fs::create_symlink(m_dir / "in", m_dir / "link");
    const std::string a = (m_dir / "in" / "a.flc").string();
    const std::string in = (m_dir / "in").string();
    // The in/ folder holds four inputs, bad.flc among them, so counting any of them twice would
    // change the summary.
    const struct {
        const char* name;
        std::vector<std::string> inputs;
        const char* summary;
    } cases[] = {
        {"theSameFile", {a, a}, "1 file: 1 written, 0 failed\n"},
        {"anotherSpellingAndALink",
         {a, (m_dir / "in" / "." / "a.flc").string(), (m_dir / "link" / "a.flc").string()},
         "1 file: 1 written, 0 failed\n"},
        {"aFolderTwice", {in, in + "/"}, "4 files: 3 written, 1 failed\n"},
        {"aFolderAndAFileInIt", {in, a}, "4 files: 3 written, 1 failed\n"},
    };
    for (const auto& c : cases) {
        // Two threads can meet in a different order each time, so a single good run would prove
        // little.
        for (int run = 0; run < 6; ++run) {
            // An output left from the previous run would be refused and counted as a failure.
            fs::remove_all(m_dir / "out");
            std::vector<std::string> argv{KOVALIN_SHEET, "export", "--out-dir", (m_dir / "out").string(), "-j", "2"};
            argv.insert(argv.end(), c.inputs.begin(), c.inputs.end());
            const CommandResult r = RunCommand(argv);
            ASSERT_EQ(r.out, c.summary) << c.name << ", run " << run << ": " << r.err;
        }
        ExpectSheet("a.png", 1, 2);
    }
}

// What the batch cannot do at all is said once, before any work; a folder with nothing to do
// says so and the run fails, while the other inputs are still written.
TEST_F(ExportBatch, SaysOnceWhatNoFileCanChange)
{
    Write("empty/notes.txt", {'h', 'i'});
    // A subfolder with nothing in it, so the search has to go down a level and still find no
    // input.
    fs::create_directories(m_dir / "empty" / "sub");
    const std::string other = (m_dir / "other.flc").string();
    const std::string empty = (m_dir / "empty").string();

    // other.flc is a regular file, so no folder can be created below it.
    const CommandResult unmade = RunCommand({KOVALIN_SHEET, "export", "--out-dir", other + "/out", other});
    EXPECT_EQ(unmade.exitCode, 1);
    EXPECT_EQ(unmade.err, "kovalin-sheet: " + other + "/out could not be created: not a directory.\n");
    // Not even a summary: the run stops before it takes up any input.
    EXPECT_EQ(unmade.out, "");

    const CommandResult nothing = RunCommand({KOVALIN_SHEET, "export", "--out-dir", (m_dir / "out").string(), empty});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, "kovalin-sheet: " + empty + " holds no .flc, .fli or .cel files.\n");
    // Unlike the case above, the output folder can be used here, so the summary is still printed,
    // with zeros.
    EXPECT_EQ(nothing.out, "0 files: 0 written, 0 failed\n");

    const CommandResult mixed =
        RunCommand({KOVALIN_SHEET, "export", "--out-dir", (m_dir / "out").string(), empty, other});
    // The empty folder alone makes the run fail; the summary counts no failed file.
    EXPECT_EQ(mixed.exitCode, 1);
    EXPECT_EQ(mixed.out, "1 file: 1 written, 0 failed\n");
    ExpectSheet("other.png", 3, 1);
}

}  // namespace
