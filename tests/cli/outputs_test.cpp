// What every command leaves behind when writing fails or is cut short: on a full disk, the
// system's reason and no file at all (a sheet and its data land together or not at all); on
// Ctrl+C or SIGTERM, no temporary file, the exit status 128 + the signal and a batch's summary;
// with --force, the replaced file's permissions and the link that named it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/png_file.h"
#include "tools/sample_writer/sample.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(entry.path().lexically_relative(dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() / ("kovalin-outputs-" + std::to_string(::getpid()) + "-" +
                                             FileNamePart(info->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "out");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // A parameterised test's name, "Test/case", as one file name.
    static std::string FileNamePart(std::string name)
    {
        for (char& ch : name)
            if (ch == '/')
                ch = '-';
        return name;
    }

    static testflic::CommandResult Run(std::vector<std::string> args)
    {
        args.insert(args.begin(), KOVALIN_SHEET);
        return testflic::RunCommand(args);
    }

    fs::path m_dir;
};

// --- A full disk --------------------------------------------------------------------------

struct SmallDisk {
    bool bMounted = false;
    std::string why;  // when not mounted
    testflic::CommandResult result;
    std::vector<std::string> left;  // what the command left on the disk
};

// Runs kovalin-sheet with its outputs on a tmpfs of nBytes of its own, mounted at dir in a
// private mount namespace (a user namespace's, so no privileges are needed where the system
// allows them); "DISK" in the arguments stands for dir.
SmallDisk RunOnSmallDisk(const fs::path& dir, long nBytes, const std::vector<std::string>& args)
{
    const std::string script =
        "mount -t tmpfs -o size=\"$1\" tmpfs \"$2\" || exit 99\n"
        "disk=$2; shift 2\n"
        "\"$@\"; status=$?\n"
        "echo '--- left:'; ls -A \"$disk\"\n"
        "exit $status\n";
    std::vector<std::string> argv{"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, "sh", std::to_string(nBytes),
                                  dir.string(), KOVALIN_SHEET};
    for (const std::string& a : args)
        argv.push_back(a.rfind("DISK", 0) == 0 ? dir.string() + a.substr(4) : a);
    SmallDisk disk;
    disk.result = testflic::RunCommand(argv);
    const std::size_t marker = disk.result.out.find("--- left:\n");
    if (disk.result.exitCode == 99 || marker == std::string::npos) {
        disk.why = disk.result.err;
        return disk;
    }
    disk.bMounted = true;
    std::string left = disk.result.out.substr(marker + 10);
    disk.result.out.resize(marker);
    for (std::size_t end; (end = left.find('\n')) != std::string::npos; left.erase(0, end + 1))
        disk.left.push_back(left.substr(0, end));
    return disk;
}

struct FullDiskCase {
    const char* name;
    std::vector<std::string> args;
    long nBytes;  // 0: room for the sample's sheet but not for its data beside it
};

class FullDisk : public Outputs, public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(FullDisk, SaysNoSpaceAndLeavesNothing)
{
    const FullDiskCase& c = GetParam();
    ASSERT_EQ(Run({"export", KOVALIN_SAMPLE, (m_dir / "sheet.png").string(), "--data"}).exitCode, 0);
    long nBytes = c.nBytes;
    if (nBytes == 0) {
        // The sheet alone fits (in whole pages), its data does not.
        const long page = ::sysconf(_SC_PAGESIZE);
        const auto pages = [page](std::uintmax_t n) { return static_cast<long>((n + page - 1) / page) * page; };
        ASSERT_GT(fs::file_size(m_dir / "sheet.json"), static_cast<std::uintmax_t>(page));
        nBytes = pages(fs::file_size(m_dir / "sheet.png")) + page;
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(a == "SHEET" ? (m_dir / "sheet.png").string() : a == "IN" ? KOVALIN_SAMPLE : a);
    const SmallDisk disk = RunOnSmallDisk(m_dir / "out", nBytes, args);
    if (!disk.bMounted)
        GTEST_SKIP() << "no private tmpfs can be mounted here: " << disk.why;
    EXPECT_EQ(disk.result.exitCode, 1) << disk.result.err;
    EXPECT_NE(disk.result.err.find(": No space left on device."), std::string::npos) << disk.result.err;
    EXPECT_EQ(disk.left, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    EveryCommand, FullDisk,
    ::testing::Values(FullDiskCase{"exportSheet", {"export", "IN", "DISK/walk.png"}, 4096},
                      FullDiskCase{"exportSheetAndData", {"export", "IN", "DISK/walk.png", "--data"}, 0},
                      FullDiskCase{"animGif", {"anim", "IN", "DISK/walk.gif"}, 4096},
                      FullDiskCase{"animEveryRow", {"anim", "IN", "DISK/walk-{dir}.webp", "--direction", "all"}, 8192},
                      FullDiskCase{"pack", {"pack", "SHEET", "DISK/walk.flc", "--grid", "8x11"}, 4096},
                      FullDiskCase{"batch", {"export", "--out-dir", "DISK", "IN"}, 4096}),
    testflic::CaseName());

// --- Interrupted runs ---------------------------------------------------------------------

// A large grid (8 x 11 frames of 512 x 512), and its sheet as a PNG, made once.
class Interrupted : public Outputs {
protected:
    static void SetUpTestSuite()
    {
        s_dir = fs::temp_directory_path() / ("kovalin-interrupted-" + std::to_string(::getpid()));
        fs::create_directories(s_dir / "many");
        sample::SampleOptions options;
        options.width = options.height = 512;
        CMemorySink file;
        sample::WriteSample(options, file);
        for (int i = 0; i < 8; ++i)
            std::ofstream(s_dir / "many" / ("walk" + std::to_string(i) + ".flc"), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.m_bytes.data()),
                       static_cast<std::streamsize>(file.m_bytes.size()));
        fs::copy_file(s_dir / "many" / "walk0.flc", s_dir / "walk.flc");
        ASSERT_EQ(Run({"export", (s_dir / "walk.flc").string(), (s_dir / "walk.png").string()}).exitCode, 0);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    static fs::path s_dir;
};

fs::path Interrupted::s_dir;

struct InterruptedRun {
    bool bTemporarySeen = false;
    int status = 0;
    std::string out;
};

// Starts kovalin-sheet, waits until a temporary file shows in dir (a name starting with a dot),
// sends the signal and waits for the end; a run that ends before a temporary shows is not sent it.
InterruptedRun Interrupt(const std::vector<std::string>& args, const fs::path& dir, int nSignal)
{
    const fs::path outPath = dir.parent_path() / "stdout.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(outPath.c_str(), "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        // As from a terminal's shell, whatever started the test.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::vector<char*> argv{const_cast<char*>(KOVALIN_SHEET)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // However slow the build (a sanitizer's), until the temporary shows or the run ends.
    InterruptedRun run;
    bool bEnded = false;
    while (!run.bTemporarySeen && !bEnded) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
            run.bTemporarySeen = run.bTemporarySeen || entry.path().filename().string().front() == '.';
        if (!run.bTemporarySeen) {
            bEnded = ::waitpid(pid, &run.status, WNOHANG) == pid;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    if (!bEnded) {
        ::kill(pid, nSignal);
        ::waitpid(pid, &run.status, 0);
    }
    std::ifstream in(outPath);
    run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

TEST_F(Interrupted, RemovesItsTemporariesAndExitsWithTheSignal)
{
    const std::string big = (s_dir / "walk.flc").string();
    const std::string out = (m_dir / "out").string();
    const struct {
        const char* name;
        int nSignal;
        std::vector<std::string> args;
    } cases[] = {
        {"export", SIGINT, {"export", big, out + "/walk.png", "--rgba"}},
        {"anim", SIGTERM, {"anim", big, out + "/walk-{dir}.webp", "--direction", "all"}},
        {"pack", SIGINT, {"pack", (s_dir / "walk.png").string(), out + "/walk.flc", "--grid", "8x11"}},
        {"batch", SIGTERM, {"export", "--out-dir", out, "-j", "2", "--rgba", (s_dir / "many").string()}},
    };
    for (const auto& c : cases) {
        fs::remove_all(out);
        fs::create_directories(out);
        const InterruptedRun run = Interrupt(c.args, out, c.nSignal);
        ASSERT_TRUE(run.bTemporarySeen) << c.name << ": no temporary file showed";
        ASSERT_TRUE(WIFEXITED(run.status)) << c.name << ": ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(run.status), 128 + c.nSignal) << c.name;
        // Whatever is left is a whole output, read back whole.
        for (const std::string& name : Names(out)) {
            EXPECT_NE(name.find_first_of('.'), 0u) << c.name << ": " << name << " left";
            if (fs::path(name).extension() == ".png") {
                EXPECT_EQ(testpng::ReadPngFile(out + "/" + name).error, "") << c.name << ": " << name;
            }
        }
        if (std::string(c.name) == "batch") {
            EXPECT_TRUE(std::regex_match(run.out, std::regex("8 files: [0-7] written, 0 failed, [1-8] interrupted\n")))
                << run.out;
        }
    }
}

// --- Replacing a file ---------------------------------------------------------------------

TEST_F(Outputs, ForceKeepsThePermissionsAndTheLink)
{
    const fs::path out = m_dir / "out";
    const fs::path sheet = out / "walk.png";
    ASSERT_EQ(Run({"export", KOVALIN_SAMPLE, sheet.string()}).exitCode, 0);
    const fs::path png = m_dir / "sheet.png";
    fs::copy_file(sheet, png);
    fs::create_directories(out / "real");
    fs::create_symlink("real/walk.gif", out / "link.gif");
    fs::create_symlink("real/walk.flc", out / "dangling.flc");
    std::ofstream(out / "real" / "walk.gif") << "old";
    for (const auto& [file, mode] : {std::pair{sheet, 0600}, {out / "real" / "walk.gif", 0640}})
        fs::permissions(file, static_cast<fs::perms>(mode));

    const struct {
        const char* name;
        std::vector<std::string> args;
        fs::path written;  // the file that must hold the output
        unsigned mode;
    } cases[] = {
        {"exportOverAPrivateFile", {"export", KOVALIN_SAMPLE, sheet.string(), "--force"}, sheet, 0600},
        {"animThroughALink", {"anim", KOVALIN_SAMPLE, (out / "link.gif").string(), "--force"},
         out / "real" / "walk.gif", 0640},
        {"packThroughADanglingLink",
         {"pack", png.string(), (out / "dangling.flc").string(), "--grid", "8x11", "--force"},
         out / "real" / "walk.flc", 0666 & ~[] {
             const mode_t mask = ::umask(0);
             ::umask(mask);
             return static_cast<unsigned>(mask);
         }()},
    };
    for (const auto& c : cases) {
        const auto r = Run(c.args);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(c.written.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name;
        EXPECT_GT(st.st_size, 3) << c.name << ": the output is in the file";
    }
    EXPECT_TRUE(fs::is_symlink(out / "link.gif"));
    EXPECT_TRUE(fs::is_symlink(out / "dangling.flc"));
    EXPECT_EQ(Names(out), (std::vector<std::string>{"dangling.flc", "link.gif", "real", "real/walk.flc",
                                                    "real/walk.gif", "walk.png"}));
}

}  // namespace
