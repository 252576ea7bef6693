// The names a command may write to: never an input, only its extensions, nothing that exists
// without --force.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/core/file_error.h"
#include "tools/output_names.h"

namespace fs = std::filesystem;

namespace {

// Checks CheckOutputPath directly, without starting the program, against real files and links in a
// folder of the test's own. SetUp makes that folder anew and TearDown removes it. Refusal turns
// the exception of a refused name into its message, so each expectation is one string, empty where
// the name may be written.
class OutputNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests that run at the same time out of each other's
        // folders.
        m_dir = fs::temp_directory_path() / ("kovalin-names-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Path(const char* name) const { return (m_dir / name).string(); }

    fs::path m_dir;
};

// Catches CFileError alone; an exception of another type leaves here and fails the test.
std::string Refusal(const std::string& output, const std::vector<std::string>& inputs, const COutputKind& kind,
                    bool bForce)
{
    try {
        CheckOutputPath(output, inputs, kind, bForce);
    } catch (const CFileError& e) {
        return e.m_strMessage;
    }
    return "";
}

TEST_F(OutputNames, RefusesWhatTheCommandMayNotWrite)
{
    const COutputKind png{"export", {".png"}};
    const COutputKind anim{"anim", {".gif", ".webp"}};
    const COutputKind three{"pack", {".flc", ".fli", ".cel"}};
    std::ofstream(Path("in.flc")) << "animation";
    std::ofstream(Path("old.png")) << "old";
    // The target does not exist, but the name is taken, so it must count as existing; a check that
    // follows links would miss it.
    fs::create_symlink(Path("gone"), Path("dangling.png"));
    // anim may write .gif, so the extension cannot be what refuses this name.
    fs::create_symlink(Path("in.flc"), Path("link.gif"));
    const std::vector<std::string> in{Path("in.flc")};

    EXPECT_EQ(Refusal(Path("new.png"), in, png, false), "");
    // Extensions are compared without regard to case.
    EXPECT_EQ(Refusal(Path("NEW.Png"), in, png, false), "");
    EXPECT_EQ(Refusal(Path("old.png"), in, png, true), "");
    EXPECT_EQ(Refusal(Path("old.png"), in, png, false),
              Path("old.png") + " already exists; give --force to overwrite it.");
    EXPECT_EQ(Refusal(Path("dangling.png"), in, png, false),
              Path("dangling.png") + " already exists; give --force to overwrite it.");
    EXPECT_EQ(Refusal(Path("a.jpg"), in, png, true),
              Path("a.jpg") + ": export writes only .png files; choose a name ending in .png.");
    EXPECT_EQ(Refusal(Path("a.png"), in, anim, true),
              Path("a.png") + ": anim writes only .gif and .webp files; choose a name ending in one of them.");
    EXPECT_EQ(Refusal(Path("a"), in, three, true),
              Path("a") + ": pack writes only .flc, .fli and .cel files; choose a name ending in one of them.");
    // The input, through a link and with an extension the command writes: refused as the input.
    EXPECT_EQ(Refusal(Path("link.gif"), in, anim, true), Path("link.gif") + " is the input file; choose another name.");
    // The input stands second in the list, so the check must go through all of it.
    EXPECT_EQ(Refusal(Path("in.flc"), {Path("other.flc"), Path("in.flc")}, three, true),
              Path("in.flc") + " is the input file; choose another name.");
}

}  // namespace
