// Output files: the temporary name and the rename, and the refusals before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "formats/output_file.h"

namespace fs = std::filesystem;

namespace {

// Runs the output file class against a real directory: a write is committed, abandoned, failed or
// never opened, and each time the test looks at what is left on disk. The fixture gives every test
// an empty directory of its own, so a full listing of names shows whether a temporary stayed
// behind. The path check is tested apart from the writing, through a helper that turns its
// exception into a string.
class OutputFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test processes running side by side out of each
        // other's files.
        m_dir = fs::temp_directory_path() / ("kovalin-output-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A crashed run whose process id has come round again may have left files here, which
        // would spoil the listings.
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    // Sorted, because a directory iterator gives its entries in no fixed order.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A file that can't be opened reads as an empty string, the same as an empty file.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
};

// The old file stays whole until the new one is complete; then it is replaced in one step.
TEST_F(OutputFile, ReplacesTheFileOnlyWhenCommitted)
{
    std::ofstream(Path("out.png")) << "old";
    {
        COutputFile out(Path("out.png"));
        std::fputs("new", out.GetStream());
        // Without the flush the new bytes could still sit in the stream's buffer, and the next
        // check would pass even if they were bound for out.png itself.
        std::fflush(out.GetStream());
        EXPECT_EQ(Read(Path("out.png")), "old");
        EXPECT_EQ(Names().size(), 2u) << "no temporary beside it";
        out.Commit();
    }
    EXPECT_EQ(Read(Path("out.png")), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.png"});

    // A new file gets the user's usual permissions, not the temporary's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(Path("out.png").c_str(), &st), 0);
    // With a mask of 022 this expects 0644. The & 0777 drops the file type bits that stat returns
    // as well.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFile, AFailedOrAbandonedWriteLeavesNothing)
{
    {
        COutputFile out(Path("abandoned.png"));
        std::fputs("half", out.GetStream());
    }
    {
        COutputFile out(Path("failed.png"));
        // Called outside the try block: the failure is expected to surface in Commit, with this
        // text as its reason.
        out.Fail("libpng gave up");
        try {
            out.Commit();
            ADD_FAILURE() << "Commit did not raise";
        } catch (const COutputException& e) {
            EXPECT_EQ(e.m_strMessage, "An error occurred while writing " + Path("failed.png") + ": libpng gave up.");
        }
    }
    // Both objects are destroyed by now, so neither a target nor a temporary may remain.
    EXPECT_TRUE(Names().empty());
    try {
        // Here the constructor itself has to throw, with the system's text for the error as the
        // reason.
        COutputFile out(Path("no/such/folder.png"));
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const COutputException& e) {
        EXPECT_EQ(e.m_strMessage,
                  "An error occurred while writing " + Path("no/such/folder.png") + ": No such file or directory.");
    }
}

// Gives the refusal's message, or an empty string when the path is accepted.
std::string Refusal(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                    bool bForce)
{
    try {
        CheckOutputPath(output, inputs, kind, bForce);
    } catch (const COutputException& e) {
        return e.m_strMessage;
    }
    return "";
}

TEST_F(OutputFile, RefusesWhatTheCommandMayNotWrite)
{
    // The three kinds have one, two and three extensions because the message words each list
    // differently.
    const COutputKind png{"export", {".png"}};
    const COutputKind anim{"anim", {".gif", ".webp"}};
    const COutputKind three{"pack", {".flc", ".fli", ".cel"}};
    std::ofstream(Path("in.flc")) << "animation";
    std::ofstream(Path("old.png")) << "old";
    // The link's target doesn't exist, so an existence check that follows links would take the
    // name for a free one.
    fs::create_symlink(Path("gone"), Path("dangling.png"));
    fs::create_symlink(Path("in.flc"), Path("link.gif"));
    const std::vector<std::string> in{Path("in.flc")};

    EXPECT_EQ(Refusal(Path("new.png"), in, png, false), "");
    // Extensions match whatever their case.
    EXPECT_EQ(Refusal(Path("NEW.Png"), in, png, false), "");
    EXPECT_EQ(Refusal(Path("old.png"), in, png, true), "");
    EXPECT_EQ(Refusal(Path("old.png"), in, png, false), Path("old.png") + " already exists; give --force to overwrite it.");
    EXPECT_EQ(Refusal(Path("dangling.png"), in, png, false),
              Path("dangling.png") + " already exists; give --force to overwrite it.");
    // Force is on here and below: it lifts only the refusal to overwrite, not those for a wrong
    // extension or for the input.
    EXPECT_EQ(Refusal(Path("a.jpg"), in, png, true),
              Path("a.jpg") + ": export writes only .png files; choose a name ending in .png.");
    EXPECT_EQ(Refusal(Path("a.png"), in, anim, true),
              Path("a.png") + ": anim writes only .gif and .webp files; choose a name ending in one of them.");
    EXPECT_EQ(Refusal(Path("a"), in, three, true),
              Path("a") + ": pack writes only .flc, .fli and .cel files; choose a name ending in one of them.");
    // The input, through a link and with an extension the command writes: refused as the input.
    EXPECT_EQ(Refusal(Path("link.gif"), in, anim, true), Path("link.gif") + " is the input file; choose another name.");
    // The match is the second input, so the whole list has to be compared; the first names a file
    // that doesn't exist.
    EXPECT_EQ(Refusal(Path("in.flc"), {Path("other.flc"), Path("in.flc")}, three, true),
              Path("in.flc") + " is the input file; choose another name.");
}

}  // namespace
