// Output files: the temporary name and the rename, the first failure kept for the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/output_file.h"
#include "tests/support/folder.h"

namespace fs = std::filesystem;

namespace {

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("kovalin-output-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }
    std::vector<std::string> Names() const { return testsupport::FolderNames(m_dir); }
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
        out.Write("new", 3);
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
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST_F(OutputFile, AFailedOrAbandonedWriteLeavesNothing)
{
    {
        COutputFile out(Path("abandoned.png"));
        out.Write("half", 4);
    }
    try {
        COutputFile out(Path("failed.png"));
        out.Write("half", 4);
        out.Fail("libpng gave up");
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strMessage, "An error occurred while writing " + Path("failed.png") + ": libpng gave up.");
        EXPECT_EQ(e.m_strFile, Path("failed.png"));
    }
    EXPECT_TRUE(Names().empty());
    try {
        COutputFile out(Path("no/such/folder.png"));
        ADD_FAILURE() << "opened a file in a missing folder";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strMessage,
                  "An error occurred while writing " + Path("no/such/folder.png") + ": No such file or directory.");
    }
}

// Outputs that belong together land together: when the last cannot be put in place, the ones
// before it go again and no temporary stays.
TEST_F(OutputFile, CommittedTogetherOrNotAtAll)
{
    fs::create_directories(Path("data.json/in the way"));
    try {
        COutputFile sheet(Path("sheet.png"));
        COutputFile data(Path("data.json"));
        sheet.Write("png", 3);
        data.Write("json", 4);
        CommitTogether({&sheet, &data});
        ADD_FAILURE() << "committed over a folder";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strFile, Path("data.json"));
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"data.json"});

    fs::remove_all(Path("data.json"));
    {
        COutputFile sheet(Path("sheet.png"));
        COutputFile data(Path("data.json"));
        sheet.Write("png", 3);
        data.Write("json", 4);
        CommitTogether({&sheet, &data});
    }
    EXPECT_EQ(Read(Path("sheet.png")) + Read(Path("data.json")), "pngjson");
}

}  // namespace
