// The loading archive and the files under it: little-endian values, refills, the end of the
// file, and files that cannot be opened or read.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/archive.h"
#include "tests/support/flic_writer.h"

namespace {

using testflic::Bytes;

// Delivers at most one byte per read, as a slow pipe or a network file may.
class TrickleFile : public CMemFile {
public:
    using CMemFile::CMemFile;
    // A single byte is a short read but not the end of the file; only a count of 0 for a non-empty
    // request means that.
    UINT Read(void* lpBuf, UINT nCount) override { return CMemFile::Read(lpBuf, nCount > 0 ? 1 : 0); }
};

// The empty result stands for "nothing was raised". Exceptions that are not a CException pass
// through and fail the test.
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
        // Skipping 4095 bytes leaves one byte of the first 4096, the word's low half 0xEF; its
        // high half 0xBE comes from the next refill. The same values must result whether the file
        // gives whole blocks or single bytes.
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
    // After this word one byte is left, too few for the double word, so the extraction must raise
    // and not hand back a partial value.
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
    // The second byte is visible before anything is consumed; the word then read still starts at
    // 0x10.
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
    ar.Skip(9000);
    BYTE buf[2000];
    // 10000 - 9000 leaves 1000 bytes, and asking for 2000 is no error: the count tells how many
    // came.
    EXPECT_EQ(ar.Read(buf, sizeof buf), 1000u);
    EXPECT_EQ(ArchiveError([&] { ar.Skip(1); }), "An attempt was made to access an unnamed file past its end.");
}

TEST(File, MissingFileFailsAtTheFirstReadNamingItsAbsolutePath)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    CFile file;
    EXPECT_FALSE(file.Open("no-such-dir/../missing.flc", CFile::modeRead | CFile::shareDenyNone));
    // The path is set even though the open fails, and "no-such-dir/.." is folded away by its text
    // alone, as that folder need not exist.
    EXPECT_EQ(file.GetFilePath().str(), (cwd / "missing.flc").string());
    BYTE b;
    EXPECT_EQ(ArchiveError([&] { file.Read(&b, 1); }), (cwd / "missing.flc").string() + " was not found.");
}

TEST(File, DirectoriesAndEmptyPathsDoNotOpen)
{
    const std::string dir = std::filesystem::temp_directory_path().string();
    CFile file;
    EXPECT_FALSE(file.Open(dir.c_str(), CFile::modeRead));
    BYTE b;
    // A folder gets the same message as a missing file. The object is then opened again with an
    // empty path, and the second failure must replace the first, name included.
    EXPECT_EQ(ArchiveError([&] { file.Read(&b, 1); }), dir + " was not found.");
    EXPECT_FALSE(file.Open("", CFile::modeRead));
    EXPECT_EQ(ArchiveError([&] { file.Read(&b, 1); }), "an unnamed file was not found.");
}

TEST(File, LongPathsAreKept)
{
    // The 300-character name is too long for the usual file systems, so the open fails, but the
    // stored path must not be shortened.
    const std::string name = "/" + std::string(300, 'a') + ".flc";
    CFile file;
    EXPECT_FALSE(file.Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetFilePath().str(), name);
}

TEST(File, ReadsAFileAndReportsAReadErrorWithTheSystemsReason)
{
    const std::string path = testflic::WriteTempFile("archive-read.bin", Bytes{1, 2, 3});
    CFile file;
    ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone));
    BYTE buf[8];
    // Eight bytes are asked for and the file's three are returned; a plain file read reports its
    // end by the count, not by an exception.
    EXPECT_EQ(file.Read(buf, sizeof buf), 3u);
    // Building the exception directly checks how the system's text for EIO enters the message
    // without needing a failing device.
    EXPECT_EQ(CFileException(CFileException::hardIO, EIO, path.c_str()).GetErrorMessage().str(),
              "An error occurred while reading " + path + ": Input/output error.");
}

}  // namespace
