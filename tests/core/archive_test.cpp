// The loading archive and the files under it: little-endian values, refills, the end of the
// file and the read limit, and files that cannot be opened or read, each with its message.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/archive.h"
#include "tests/support/flic_writer.h"

namespace {

namespace fs = std::filesystem;
using testflic::Bytes;

// Delivers at most one byte per read, as a slow pipe or a network file may.
class TrickleFile : public CMemFile {
public:
    using CMemFile::CMemFile;
    // A request for 0 bytes stays 0; any other is cut to 1, so the archive has to keep reading to
    // put a value together.
    UINT Read(void* lpBuf, UINT nCount) override { return CMemFile::Read(lpBuf, nCount > 0 ? 1 : 0); }
};

// Gives the message of the exception f raises, or an empty string when it finishes normally, so a
// missing exception fails a comparison with the expected text.
std::string ArchiveError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const CException& e) {
        return e.GetErrorMessage().str();
    }
    return "";
}

TEST(Archive, ReadsLittleEndianValuesAcrossRefills)
{
    // 4095 filler bytes put the word and the double word across the first buffer's end.
    Bytes bytes = testflic::ByteWriter().fill(4095, 0).u16(0xBEEF).u32(0x12345678).u8(0x9A);
    for (bool trickle : {false, true}) {
        std::unique_ptr<CMemFile> file = trickle ? std::make_unique<TrickleFile>(bytes.data(), bytes.size())
                                                 : std::make_unique<CMemFile>(bytes.data(), bytes.size());
        CArchive ar(file.get(), CArchive::load, 4096);
        // The word lies at offsets 4095 and 4096: 0xEF ends the first 4096 bytes and 0xBE begins
        // the next. The final position is 4095 + 2 + 4 + 1 = 4102.
        ar.Skip(4095);
        WORD w;
        DWORD dw;
        BYTE b;
        ar >> w >> dw >> b;
        EXPECT_EQ(w, 0xBEEF);
        EXPECT_EQ(dw, 0x12345678u);
        EXPECT_EQ(b, 0x9A);
        EXPECT_EQ(ar.GetPosition(), bytes.size());
    }
}

TEST(Archive, ValueCutByTheEndOfTheFileRaisesEndOfFile)
{
    const Bytes bytes = {1, 2, 3};
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    WORD w;
    // The word takes two of the three bytes, leaving one for a value that needs four.
    ar >> w;
    DWORD dw;
    try {
        ar >> dw;
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        EXPECT_EQ(e.GetErrorMessage().str(), "An attempt was made to access an unnamed file past its end.");
    }
}

TEST(Archive, PeekLeavesBytesForTheNextRead)
{
    const Bytes bytes = {0x10, 0x20, 0x30};
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    // Peek shows 0x10 and 0x20 without moving on, so the word read next is made of the same two
    // bytes, 0x2010. After it only 0x30 is left, and a peek at two bytes raises instead of
    // returning fewer.
    EXPECT_EQ(ar.Peek(2)[1], 0x20);
    WORD w;
    ar >> w;
    EXPECT_EQ(w, 0x2010);
    EXPECT_NE(ArchiveError([&] { ar.Peek(2); }), "");
}

TEST(Archive, SkipAndShortReadStopAtTheEnd)
{
    const Bytes bytes(10000, 7);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    // The skip passes more than two buffers' worth and leaves 1000 bytes. Read then returns that
    // short count without raising, whereas Skip raises when it cannot go the whole way.
    ar.Skip(9000);
    BYTE buf[2000];
    EXPECT_EQ(ar.Read(buf, sizeof buf), 1000u);
    EXPECT_EQ(ArchiveError([&] { ar.Skip(1); }), "An attempt was made to access an unnamed file past its end.");
}

TEST(Archive, ReadLimitStopsAReaderThatWouldGoOn)
{
    const Bytes bytes(20000, 1);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    // The limit lies halfway through the file. Reaching it exactly is allowed; the next byte
    // raises, with the limit's own message and not the one for the end of the file.
    ar.SetReadLimit(10000);
    ar.Skip(10000);
    EXPECT_EQ(ArchiveError([&] { ar.Skip(1); }), "an unnamed file holds more data than its frames can use.");
}

// A read larger than the buffer goes straight from the file, and still stops at the limit with
// what came before it taken, and the position counting every byte given.
TEST(Archive, LargeReadKeepsItsPlaceAndTheReadLimit)
{
    // The pattern repeats only after 256 bytes, so a copy that starts a byte early or late does
    // not compare equal.
    Bytes bytes(20000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<BYTE>(i * 7);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load, 4096);
    ar.SetReadLimit(15000);
    BYTE b;
    // One small read first, so that the large one starts at offset 1, in the middle of what the
    // archive has buffered, and not at a fresh buffer.
    ar >> b;
    Bytes out(12000);
    EXPECT_EQ(ar.Read(out.data(), 12000), 12000u);
    EXPECT_EQ(ar.GetPosition(), 12001u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), bytes.begin() + 1));
    // From 12001 only 2999 bytes remain before the limit of 15000. They are delivered before the
    // exception is raised, which is why the position and the start of out are checked afterwards.
    EXPECT_EQ(ArchiveError([&] { ar.Read(out.data(), 12000); }), "an unnamed file holds more data than its frames can use.");
    EXPECT_EQ(ar.GetPosition(), 15000u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2999, bytes.begin() + 12001));
}

// What reading a file that failed to open says: the open's own failure, at the first read.
std::string FirstReadError(const std::string& path)
{
    CFile file;
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    BYTE b;
    return ArchiveError([&] { file.Read(&b, 1); });
}

// The same as a user without the rights of root: root reads every file.
std::string FirstReadErrorAsNobody(const std::string& path)
{
    // Without root's rights there is nothing to drop, so the file is tried directly. Otherwise a
    // child process gives them up, leaving the test process's own rights untouched, and sends its
    // message back through a pipe.
    if (::geteuid() != 0)
        return FirstReadError(path);
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // This text is sent if the ids cannot be changed, so the caller's comparison shows the
        // cause. The group has to change first, since giving up root's user id also gives up the
        // right to change groups.
        std::string message = "could not drop root";
        if (::setresgid(65534, 65534, 65534) == 0 && ::setresuid(65534, 65534, 65534) == 0)
            message = FirstReadError(path);
        (void)!::write(fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    // The loop ends when read returns 0, which happens only once every write end is closed; the
    // parent must therefore have closed its own copy by now.
    std::string message;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        message.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    return message;
}

TEST(File, FailedOpensAreReportedWithTheirOwnReasonAtTheFirstRead)
{
    const fs::path dir = fs::temp_directory_path() / ("kovalin-open-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string locked = (dir / "locked.flc").string();
    std::ofstream(locked) << "x";
    // When the test runs as root, owner-only rights shut out the user the child becomes. The
    // folder is opened to all, so the refusal comes from the file itself.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir, fs::perms::all);
    // A link to itself can never be resolved, which makes the system report too many levels of
    // links.
    const std::string loop = (dir / "loop.flc").string();
    fs::create_symlink(loop, loop);
    const std::string cwd = fs::current_path().string();

    EXPECT_EQ(FirstReadError("no-such-dir/../missing.flc"), cwd + "/no-such-dir/../missing.flc was not found.");
    // Here a regular file stands where a folder is needed; that is reported as not found, just
    // like a missing name.
    EXPECT_EQ(FirstReadError(locked + "/inside"), locked + "/inside was not found.");
    EXPECT_EQ(FirstReadErrorAsNobody(locked), locked + " could not be accessed.");
    EXPECT_EQ(FirstReadError(dir.string()), dir.string() + " is a folder, not an animation file.");
    EXPECT_EQ(FirstReadError(loop), "An error occurred while reading " + loop + ": Too many levels of symbolic links.");
    EXPECT_EQ(FirstReadError(""), "an unnamed file was not found.");
    fs::remove_all(dir);
}

TEST(File, PathsAreMadeAbsoluteAndOtherwiseKeptAsGiven)
{
    CFile file;
    // A component of 300 characters exceeds the usual 255-byte limit for a file name, so the open
    // fails, yet the path is kept whole with its "/../". The relative path below only gains the
    // current folder in front.
    const std::string name = "/" + std::string(300, 'a') + "/../b.flc";
    EXPECT_FALSE(file.Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetFilePath().str(), name);
    EXPECT_FALSE(file.Open("x/./y/../z.flc", CFile::modeRead));
    EXPECT_EQ(file.GetFilePath().str(), fs::current_path().string() + "/x/./y/../z.flc");
}

TEST(File, ReadsAFileAndItsEndIsNamedInTheMessage)
{
    const std::string path = testflic::WriteTempFile("archive-read.bin", Bytes{1, 2, 3});
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    CArchive ar(&file, CArchive::load, 4096);
    WORD w;
    ar >> w;
    EXPECT_EQ(ArchiveError([&] { ar >> w; }), "An attempt was made to access " + path + " past its end.");
    // The exception is built by hand, since a real input/output error cannot be produced on
    // demand.
    EXPECT_EQ(CFileException(CFileException::hardIO, EIO, path.c_str()).GetErrorMessage().str(),
              "An error occurred while reading " + path + ": Input/output error.");
}

TEST(File, APipeOpensAndIsRead)
{
    const std::string fifo = (fs::temp_directory_path() / ("kovalin-fifo-" + std::to_string(::getpid()))).string();
    // A pipe left under this name would make mkfifo fail.
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe for reading waits until someone opens it for writing, so the writer needs a
    // thread of its own. Its stream closes at the end of the statement, which lets the 8-byte read
    // end with 3.
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary) << "abc";
    });
    CFile file;
    ASSERT_TRUE(file.Open(fifo.c_str(), CFile::modeRead | CFile::shareDenyNone));
    CArchive ar(&file, CArchive::load, 4096);
    // Zeroed so that the three bytes read are followed by a terminator for the string comparison.
    char buf[8] = {};
    EXPECT_EQ(ar.Read(buf, sizeof buf), 3u);
    EXPECT_STREQ(buf, "abc");
    writer.join();
    fs::remove(fifo);
}

}  // namespace
