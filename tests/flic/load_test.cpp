// Loading a whole file: the grid, the links between frames, palettes across frames, the prefix
// record, the budget, and every way a load fails.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "flic/flic_writer.h"
#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"

namespace {

namespace fs = std::filesystem;
using testflic::Bytes;
using testflic::ByteWriter;
using testflic::Chunk;
using testflic::Frame;
using testflic::Header;

// The exact text a load from memory gives when the bytes run out. Loads by path give the same
// sentence with the path in place of "an unnamed file".
constexpr const char* kEndOfFile = "An attempt was made to access an unnamed file past its end.";

// A frame whose 2 x 1 picture is two pixels of value v.
Bytes SolidFrame(unsigned v)
{
    // The payload is one row: its packet count byte (0 here, and the row still decodes), then a
    // count of 2 that repeats v twice.
    return Frame({Chunk(FLI_BYTE_RUN, ByteWriter().bytes({0, 2}).u8(v))});
}

// Returns the load's message, or an empty string when it succeeds, so a test can compare either
// outcome with ==. The catch is by reference to the base class, which also takes CFileException.
// The caller owns flic and can look at what the failed load left in it.
std::string LoadPathFailure(CFlicFile& flic, const std::string& path)
{
    try {
        flic.Load(path.c_str());
    } catch (const CException& e) {
        return e.GetErrorMessage().str();
    }
    return "";
}

TEST(Load, ReadsRowsTimesColumnsFramesInRowOrder)
{
    // The header's frame count says 99 and the file carries a seventh frame: neither is used.
    std::vector<Bytes> frames;
    for (unsigned k = 0; k < 7; ++k)
        frames.push_back(SolidFrame(10 + k));
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File({.width = 2, .height = 1, .rows = 2, .lastColumn = 2, .frames = 99}, frames));

    // lastColumn is an index, not a count: 2 rows x (2 + 1) columns = 6 frames.
    ASSERT_EQ(flic.GetFrameCount(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(flic.GetFramePixels(k)[1], 10 + k);
    // Six and not seven: the extra frame was not decoded at all, rather than decoded and dropped.
    EXPECT_EQ(flic.GetChunkTypeCounts(), (std::map<WORD, LONGLONG>{{FLI_BYTE_RUN, 6}}));
}

TEST(Load, PalettesPassFromFrameToFrameAndEmptyFramesKeepWhatTheyHave)
{
    // Color256 takes the first entry to set and colours written 0xRRGGBB. The loaded DWORD has red
    // in its low byte, so 0x102030 is read back as 0x302010.
    const Bytes palette = Chunk(FLI_COLOR_256, testflic::Color256(1, {0x102030}));
    const Bytes later = Chunk(FLI_COLOR_256, testflic::Color256(2, {0x405060}));
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File({.width = 2, .height = 1, .rows = 1, .lastColumn = 3},
                                             {Frame({palette}), Frame({}), Frame({later}), Frame({})}));
    const DWORD e1 = 0x302010, e2 = 0x605040;
    // One row for each frame. Frames 1 and 3 have no chunks and repeat the row above them; frame 2
    // sets entry 2 and must still hold entry 1 from frame 0.
    const struct {
        DWORD entry1, entry2;
    } expected[] = {{e1, 0}, {e1, 0}, {e1, e2}, {e1, e2}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(flic.GetFramePalette(k)[1], expected[k].entry1) << k;
        EXPECT_EQ(flic.GetFramePalette(k)[2], expected[k].entry2) << k;
        EXPECT_EQ(flic.GetFramePalette(k)[0], 0u) << "frame 0's palette starts as zeros";
    }
    // No frame here has a picture chunk, so the pixels are still the zeros they start as.
    EXPECT_EQ(Bytes(flic.GetFramePixels(1), flic.GetFramePixels(1) + 2), (Bytes{0, 0}));
}

// Each grid frame is reported once all of its chunks are decoded, in order: what a reader sees of
// it then (its pixels, and its palette, here set by its last chunk) is what it keeps.
TEST(Load, EachGridFrameIsReportedWhenWhole)
{
    // Copies what it is shown during the callback instead of keeping pointers, so a frame that
    // changed after its report would differ from its copy below.
    struct CSnapshots : CFlicLoadReporter {
        void OnUnknownChunkType(WORD) override {}
        void OnGridFrameLoaded(const CFlicFile& flic, LONGLONG k) override
        {
            frames.push_back(k);
            pixels.emplace_back(flic.GetFramePixels(k), flic.GetFramePixels(k) + 2);
            entries.push_back(flic.GetFramePalette(k)[3]);
        }
        std::vector<LONGLONG> frames;
        std::vector<Bytes> pixels;
        std::vector<DWORD> entries;
    } reporter;
    std::vector<Bytes> frames;
    // The palette chunk comes after the picture, so a report made too early would show entry 3
    // without this frame's colour. The colours are greys, k + 1 in all three bytes, which read the
    // same in either byte order.
    for (unsigned k = 0; k < 6; ++k)
        frames.push_back(Frame({Chunk(FLI_BYTE_RUN, ByteWriter().bytes({0, 2}).u8(10 + k)),
                                Chunk(FLI_COLOR_256, testflic::Color256(3, {0x010101UL * (k + 1)}))}));
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File({.width = 2, .height = 1, .rows = 2, .lastColumn = 2}, frames), &reporter);

    // An ASSERT, because the loop below indexes the three vectors up to 5 and needs them to be
    // that long.
    ASSERT_EQ(reporter.frames, (std::vector<LONGLONG>{0, 1, 2, 3, 4, 5}));
    for (std::size_t k = 0; k < 6; ++k) {
        // Two separate checks: the copy equals what the file object holds after the load, and then
        // both equal the value the chunk coded. The first alone would pass if both were wrong in
        // the same way.
        EXPECT_EQ(reporter.pixels[k], Bytes(flic.GetFramePixels(static_cast<LONGLONG>(k)), flic.GetFramePixels(static_cast<LONGLONG>(k)) + 2)) << k;
        EXPECT_EQ(reporter.pixels[k], (Bytes{static_cast<BYTE>(10 + k), static_cast<BYTE>(10 + k)})) << k;
        EXPECT_EQ(reporter.entries[k], flic.GetFramePalette(static_cast<LONGLONG>(k))[3]) << k;
        EXPECT_EQ(reporter.entries[k], 0x010101u * (k + 1)) << k;
    }
}

TEST(Load, FliAndFlcLoadAndAFrameTypeIsNotLookedAt)
{
    Bytes frame = SolidFrame(5);
    // Bytes 4 and 5 of a frame are its type word, low byte first, after the 4-byte size. This
    // makes the type 0x1234.
    frame[4] = 0x34, frame[5] = 0x12;
    for (unsigned type : {0xAF11u, 0xAF12u}) {
        CFlicFile flic;
        testflic::LoadBytes(flic, testflic::File({.width = 2, .height = 1, .type = type}, {frame}));
        EXPECT_EQ(flic.GetFramePixels(0)[0], 5) << type;
    }
}

TEST(Load, ZeroSizedPicturesLoadWithEmptyBuffers)
{
    CFlicFile flic;
    // Width 0 gives frames of 0 x 5 = 0 pixels, yet both chunks carry data that would draw
    // something. The decoders have to cope with it without a pixel to write to.
    testflic::LoadBytes(flic, testflic::File({.width = 0, .height = 5, .rows = 1, .lastColumn = 1},
                                             {Frame({Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(1).bytes({0, 1, 1, 1}))}),
                                              Frame({Chunk(FLI_BYTE_RUN, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})})}));
    EXPECT_EQ(flic.GetFrameCount(), 2);
    // Even an empty frame has a pointer that is not null, so callers need no special case for it.
    EXPECT_NE(flic.GetFramePixels(1), nullptr);
}

TEST(Load, PrefixRecordIsSkippedByItsSize)
{
    // A prefix record has a 16-byte header, and its size counts that header: 16 + 6 is a body of 6
    // bytes. A size of 0 is less than the header itself, and the frame is still found right after
    // those 16 bytes.
    const struct {
        const char* name;
        Bytes prefix;
    } cases[] = {
        {"with a body", testflic::Prefix(16 + 6, Bytes(6, 0xAB))},
        {"size 0 still leaves its own header", testflic::Prefix(0, {})},
    };
    for (const auto& c : cases) {
        CFlicFile flic;
        testflic::LoadBytes(flic, testflic::Concat({testflic::FileHeader({.width = 2, .height = 1}), c.prefix, SolidFrame(4)}));
        EXPECT_EQ(flic.GetFramePixels(0)[0], 4) << c.name;
    }
    CFlicFile flic;
    // A prefix that claims 100000 bytes in a file that stops after its header sends the load past
    // the end, which is reported like any other cut.
    EXPECT_EQ(testflic::LoadFailure(
                  flic, testflic::Concat({testflic::FileHeader({.width = 2, .height = 1}), testflic::Prefix(100000, {})})),
              kEndOfFile);
}

struct FailureCase {
    const char* name;
    Bytes file;
    std::string message;
    // Whether GetFrameCount() is above 0 after the failure. It is false where the header alone is
    // refused, and true where the frames were already set up when the load failed.
    bool framesExist;
};

class LoadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LoadFailure, ReportsTheMessage)
{
    CFlicFile flic;
    const std::string message = testflic::LoadFailure(flic, GetParam().file);
    EXPECT_TRUE(testflic::MessageMatches(message, GetParam().message)) << message;
    EXPECT_EQ(flic.GetFrameCount() > 0, GetParam().framesExist);
}

// A file that stops after its header. That is enough for the cases refused before a frame is read;
// the others append their broken frame to it.
Bytes HeaderOnly(const Header& h)
{
    return testflic::FileHeader(h);
}

const FailureCase kFailures[] = {
    {"ShorterThanTheHeader", Bytes(127, 0), kEndOfFile, false},
    {"CutInsideAFrameHeader", testflic::Concat({HeaderOnly({}), Bytes(10, 0)}), kEndOfFile, true},
    {"CutInsideAChunkHeader", testflic::Concat({HeaderOnly({}), testflic::FrameCounted(1, {}), Bytes(3, 0)}), kEndOfFile,
     true},
    {"CutInsideAPayload", testflic::Concat({HeaderOnly({}), testflic::FrameCounted(1, {ByteWriter().u32(20).u16(15).u8(0)})}),
     kEndOfFile, true},
    {"ChunkCountFarAboveTheChunksPresent", testflic::Concat({HeaderOnly({}), testflic::FrameCounted(1000, {})}), kEndOfFile,
     true},
    {"ChunkCountWithItsSignBitSet", testflic::Concat({HeaderOnly({}), testflic::FrameCounted(-32768, {})}), "Out of memory.",
     true},
    {"NegativePicture", HeaderOnly({.width = -2, .height = 3}), "Out of memory.", false},
    {"NegativeGrid", HeaderOnly({.rows = -1, .lastColumn = 3}), "Out of memory.", false},
    // Limits name themselves: what the file asks for, and what this machine loads.
    {"FramesAndPixelsOverTheMemoryBudget", HeaderOnly({.width = 32767, .height = 32767, .rows = 2}),
     testflic::LimitMessageStart("an unnamed file", "2 frames of 32767 x 32767 pixels (2.0 GiB)"), false},
    {"FrameRecordsOverTheMemoryBudget", HeaderOnly({.width = 1, .height = 1, .rows = 32767, .lastColumn = 32767}),
     testflic::LimitMessageStart("an unnamed file", "1073709056 frames of 1 x 1 pixels (1.0 GiB)"), false},
    {"SheetOverItsLimit", HeaderOnly({.width = 256, .height = 256, .rows = 8, .lastColumn = 1100}),
     testflic::LimitMessageStart("an unnamed file", "8808 frames of 256 x 256 pixels (550.5 MiB)"), false},
    {"NoRows", HeaderOnly({.rows = 0, .lastColumn = 5}), "an unnamed file holds no sprite grid.", false},
    {"LastColumnMinusOne", HeaderOnly({.rows = 8, .lastColumn = -1}), "an unnamed file holds no sprite grid.", false},
    {"NoGridWinsOverANegativePicture", HeaderOnly({.width = -2, .height = 3, .rows = 0, .lastColumn = 5}),
     "an unnamed file holds no sprite grid.", false},
    // The type word is checked first, before the grid and before anything is allocated.
    {"DeepColourFlic", HeaderOnly({.rows = 0, .type = 0xAF44}),
     "an unnamed file is a kind of FLIC animation that Kovalin does not read.", false},
    {"HuffmanFlic", HeaderOnly({.width = 32767, .height = 32767, .rows = 99, .type = 0xAF30}),
     "an unnamed file is a kind of FLIC animation that Kovalin does not read.", false},
    {"BwtFlic", HeaderOnly({.type = 0xAF31}), "an unnamed file is a kind of FLIC animation that Kovalin does not read.",
     false},
    {"NotAFlicType", HeaderOnly({.rows = 0, .type = 0x1234}), "an unnamed file is not a FLIC animation.", false},
    {"PngRenamed", testflic::Concat({Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, Bytes(200, 0)}),
     "an unnamed file is not a FLIC animation.", false},
};

INSTANTIATE_TEST_SUITE_P(Files, LoadFailure, ::testing::ValuesIn(kFailures),
                         testflic::CaseName());

TEST(Load, FramesBeforeTheCutStayDecoded)
{
    // The grid asks for 1 x 3 frames and the file holds two, so the load would fail even without
    // the cut. The message is the same for both, and the chunk count below tells them apart.
    Bytes file = testflic::File({.width = 2, .height = 1, .rows = 1, .lastColumn = 2}, {SolidFrame(7), SolidFrame(8)});
    file.resize(file.size() - 1);  // cut inside frame 1's payload
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, file), kEndOfFile);
    EXPECT_EQ(flic.GetFramePixels(0)[1], 7);
    // Frame 0's chunk is the one counted. The chunk that was cut in frame 1 does not count.
    EXPECT_EQ(flic.GetChunkTypeCounts(), (std::map<WORD, LONGLONG>{{FLI_BYTE_RUN, 1}})) << "frame 2 was read";
}

TEST(Load, RepeatedWholePictureDeltasRunOutOfDecodingBudget)
{
    // One 4096 x 4096 frame whose every chunk asks for a fill of the whole picture.
    const Bytes delta = Chunk(FLI_DELTA_FLC, ByteWriter().u16(0));
    // A 4096 x 4096 picture is 16,777,216 pixels, so 40 fills write about 671 million, from chunks
    // with a payload of 2 bytes each. The file's size therefore says nothing about the work, and
    // the load has to count it.
    std::vector<Bytes> chunks(40, delta);
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, testflic::File({.width = 4096, .height = 4096}, {Frame(chunks)})),
              "an unnamed file has more picture chunks than its frames can use.");
    // A few such chunks are within the budget.
    chunks.resize(2);
    // The same object is loaded again after its failure, so this also checks that a failed load
    // leaves nothing behind that stops the next one.
    EXPECT_EQ(testflic::LoadFailure(flic, testflic::File({.width = 4096, .height = 4096}, {Frame(chunks)})), "");
}

// Frames that fill many huge pages, whose pages the load faults in on other threads while it
// decodes: each frame a square moved on from the last, some frames the same as the one before.
// An ordinary file and a grid file of the same chunks load to the same frames.
TEST(LargeFrames, DecodeToThePicturesTheFileCodesWhileTheirPagesAreFaultedInAround)
{
    // A frame is 262,144 bytes, so 48 of them take 12 MiB. kFrames also has to equal the 6 x (7 +
    // 1) cells of the grid header below.
    constexpr int kSide = 512, kFrames = 48;
    constexpr std::size_t kPixels = std::size_t{kSide} * kSide;
    std::vector<Bytes> pictures;
    Bytes picture(kPixels);
    // Neighbouring pixels differ and the pattern repeats after 253 pixels, which does not divide
    // the row length of 512. Rows therefore differ from each other, and a row decoded to the wrong
    // place shows up.
    for (std::size_t i = 0; i < kPixels; ++i)
        picture[i] = static_cast<BYTE>(i * 7 % 253);
    for (int k = 0; k < kFrames; ++k) {
        // Frames 3, 8, 13 and so on keep the picture unchanged. The others draw a 64 x 64 square
        // at row 9k, column 8k. For the last, k = 47, that is rows 423 to 486 and columns 376 to
        // 439, still inside the picture; from k = 50 on the square would run past the last row.
        if (k % 5 != 3)
            for (int y = 0; y < 64; ++y)
                std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>((k * 9 + y) * kSide + k * 8), 64,
                            static_cast<BYTE>(k + 1));
        pictures.push_back(picture);
    }
    std::vector<Bytes> frames;
    DWORD palette[kPaletteSize] = {};
    for (int k = 0; k < kFrames; ++k) {
        // Frame 0 has to be coded whole, as no picture comes before it. Frame 24 is whole again,
        // so the deltas after it build on a run-coded picture. All other frames are deltas and
        // come out right only if the frame before them did.
        if (k == 0) {
            frames.push_back(Frame({Chunk(FLI_COLOR_256, CFlicWriter::EncodeColor256(palette)),
                                    Chunk(FLI_BYTE_RUN, CFlicWriter::EncodeByteRun(pictures[k].data(), kSide, kSide))}));
        } else if (k == kFrames / 2) {
            frames.push_back(Frame({Chunk(FLI_BYTE_RUN, CFlicWriter::EncodeByteRun(pictures[k].data(), kSide, kSide))}));
        } else {
            frames.push_back(Frame({Chunk(FLI_DELTA_FLC, CFlicWriter::EncodeDeltaFlc(pictures[k - 1].data(),
                                                                                  pictures[k].data(), kSide, kSide))}));
        }
    }
    // The ordinary header has grid words 0/0 and takes its frame count from .frames. The grid
    // header leaves .frames out, as its count comes from rows and columns.
    for (const Header& header : {Header{.width = kSide, .height = kSide, .rows = 0, .lastColumn = 0, .frames = kFrames},
                                 Header{.width = kSide, .height = kSide, .rows = 6, .lastColumn = 7}}) {
        SCOPED_TRACE(header.rows == 0 ? "ordinary" : "grid");
        CFlicFile flic;
        testflic::LoadBytes(flic, testflic::File(header, frames));
        ASSERT_EQ(flic.GetFrameCount(), kFrames);
        for (int k = 0; k < kFrames; ++k)
            ASSERT_TRUE(std::equal(pictures[k].begin(), pictures[k].end(), flic.GetFramePixels(k))) << "frame " << k;
    }
}

TEST(LoadPath, MissingFileIsNotFoundUnderItsAbsolutePathAndLeavesTheObjectEmpty)
{
    CFlicFile flic;
    try {
        flic.Load("definitely-missing.flc");
        // Without this, a load that wrongly succeeded would skip the catch block and its checks.
        FAIL() << "no exception";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        // The relative name is passed in, but the message holds it joined to the current folder.
        EXPECT_EQ(e.GetErrorMessage().str(),
                  (std::filesystem::current_path() / "definitely-missing.flc").string() + " was not found.");
    }
    EXPECT_EQ(flic.GetFrameCount(), 0);
    EXPECT_EQ(flic.GetWidth(), 0);
}

TEST(LoadPath, LoadsARealFileAndNamesItWhenItHasNoGrid)
{
    const std::string good = testflic::WriteTempFile("load-good.flc", testflic::File({.width = 2, .height = 1}, {SolidFrame(3)}));
    CFlicFile flic;
    flic.Load(good.c_str());
    EXPECT_EQ(flic.GetFramePixels(0)[0], 3);

    // Rows 0 with last column 3 is not the 0/0 of an ordinary animation, so the file is still
    // taken as a grid, one with 0 x 4 = 0 frames.
    const std::string gridless = testflic::WriteTempFile("load-gridless.flc", testflic::FileHeader({.rows = 0, .lastColumn = 3}));
    CFlicFile empty;
    try {
        empty.Load(gridless.c_str());
        FAIL() << "no exception";
    } catch (const CException& e) {
        EXPECT_EQ(e.GetErrorMessage().str(), gridless + " holds no sprite grid.");
    }
}

TEST(LoadPath, EachOpenFailureAndTheFileEndNameTheFile)
{
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder. A folder left by an earlier process with the same id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("kovalin-load-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string empty = (dir / "empty.flc").string();
    std::ofstream(empty).close();
    Bytes cut = testflic::File({.width = 2, .height = 1}, {SolidFrame(3)});
    // The last byte is the value of the picture's run, so the header and the frame's sizes are
    // intact and the end is met inside the chunk.
    cut.pop_back();
    const std::string truncated = testflic::WriteTempFile("load-truncated.flc", cut);
    const struct {
        std::string path, message;
    } cases[] = {
        {(dir / "missing.flc").string(), (dir / "missing.flc").string() + " was not found."},
        {dir.string(), dir.string() + " is a folder, not an animation file."},
        {empty, "An attempt was made to access " + empty + " past its end."},
        {truncated, "An attempt was made to access " + truncated + " past its end."},
    };
    for (const auto& c : cases) {
        // A new object for each path, so no case starts from what another left.
        CFlicFile flic;
        EXPECT_EQ(LoadPathFailure(flic, c.path), c.message);
    }
    fs::remove_all(dir);
}

TEST(LoadPath, ALinkFollowedByDotDotOpensTheFileTheSystemNames)
{
    // dir/link points to dir/a/b, so dir/link/../x.flc is dir/a/x.flc; collapsed by text it would
    // be dir/x.flc, another file.
    const fs::path dir = fs::temp_directory_path() / ("kovalin-link-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "a" / "b");
    fs::create_directory_symlink(dir / "a" / "b", dir / "link");
    // The two files differ in their pixel value, 7 or 9, which tells below which of them was
    // opened.
    const Bytes right = testflic::File({.width = 2, .height = 1}, {SolidFrame(7)});
    const Bytes wrong = testflic::File({.width = 2, .height = 1}, {SolidFrame(9)});
    std::ofstream(dir / "a" / "x.flc", std::ios::binary).write(reinterpret_cast<const char*>(right.data()), right.size());
    std::ofstream(dir / "x.flc", std::ios::binary).write(reinterpret_cast<const char*>(wrong.data()), wrong.size());
    CFlicFile flic;
    // Joining paths with / keeps the ".." as it is, so Load receives the link and the ".."
    // uncollapsed.
    flic.Load((dir / "link" / ".." / "x.flc").string().c_str());
    EXPECT_EQ(flic.GetFramePixels(0)[0], 7);
    fs::remove_all(dir);
}

// Writes bytes into a named pipe from a thread of its own, endlessly when told.
class PipeWriter {
public:
    // Ignoring SIGPIPE holds for the whole process. Once the reader has closed the pipe, a write
    // then returns an error instead of ending the process, and that error is what stops the
    // endless loop.
    PipeWriter(const std::string& path, Bytes head, bool bEndless) : m_path(path)
    {
        ::signal(SIGPIPE, SIG_IGN);
        fs::remove(path);
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Opening a pipe for writing waits until someone opens it for reading, so it has to happen
        // off the thread that calls Load. The thread uses this object through m_path, so the
        // object must outlive it; the destructor sees to that by joining.
        m_thread = std::thread([this, head = std::move(head), bEndless] {
            const int fd = ::open(m_path.c_str(), O_WRONLY);
            if (fd < 0)
                return;
            // A short or failed write leaves bOpen false, so no filler follows a head that did not
            // arrive whole.
            bool bOpen = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size());
            const Bytes zeros(65536, 0xFF);
            while (bOpen && bEndless)
                bOpen = ::write(fd, zeros.data(), zeros.size()) > 0;
            ::close(fd);
        });
    }
    // The join returns when the thread has finished. A test must therefore have opened the path
    // for reading while this object lives, and for an endless writer must have closed it again, or
    // the join waits forever.
    ~PipeWriter()
    {
        m_thread.join();
        fs::remove(m_path);
    }

private:
    // Declared before m_thread, and so set before the thread that reads it can start.
    std::string m_path;
    std::thread m_thread;
};

TEST(LoadPath, APipeLoadsAndAnEndlessOneEndsWithinTheBudget)
{
    const std::string fifo = (fs::temp_directory_path() / ("kovalin-pipe-" + std::to_string(::getpid()))).string();
    {
        // Not endless: the writer closes the pipe after the file's bytes, and the reader sees an
        // ordinary end. A pipe cannot be sought, so this load works by reading forward.
        PipeWriter writer(fifo, testflic::File({.width = 2, .height = 1}, {SolidFrame(6)}), false);
        CFlicFile flic;
        flic.Load(fifo.c_str());
        EXPECT_EQ(flic.GetFramePixels(0)[1], 6);
    }
    {
        // A chunk of unknown type claiming 4 GiB, then bytes without end.
        PipeWriter writer(fifo,
                          testflic::Concat({testflic::FileHeader({.width = 2, .height = 1}),
                                            testflic::FrameCounted(1, {ByteWriter().u32(0xFFFFFFFF).u16(99)})}),
                          true);
        CFlicFile flic;
        // The claimed size, 4,294,967,295 bytes, never meets an end of file here, so the load has
        // to give up by itself. When it does and closes the pipe, the writer's next write fails
        // and its thread can be joined.
        EXPECT_EQ(LoadPathFailure(flic, fifo), fifo + " holds more data than its frames can use.");
    }
}

}  // namespace

TEST(LoadLimit, FollowsTheMachineAndNeverFallsBelowTheFixedLimitOfBefore)
{
    constexpr LONGLONG MiB = LONGLONG{1} << 20, GiB = LONGLONG{1} << 30;
    // A quarter of the physical memory, but at least 384 MiB: 1 GiB would give 256 MiB and is
    // raised, 2 GiB gives 512 MiB. A memory size of 0 gets the same minimum.
    const struct {
        LONGLONG nPhysical, nPictureBytes;
    } cases[] = {{0, 384 * MiB}, {1 * GiB, 384 * MiB}, {2 * GiB, 512 * MiB}, {22 * GiB, 22 * GiB / 4}};
    for (const auto& c : cases)
        EXPECT_EQ(CFlicLoadBudget::PictureBytesFor(c.nPhysical), c.nPictureBytes) << c.nPhysical;
    // A grid's frames and sheet take five bytes a pixel, and the sheet is one bitmap.
    EXPECT_GE(CFlicLoadBudget::LargestPixelCount(false), 384 * MiB / 5);
    // At four bytes a pixel the sheet has to stay within a signed 32-bit size, so at most
    // 536,870,911 pixels, however much memory the machine has.
    EXPECT_LE(CFlicLoadBudget::LargestPixelCount(false), 0x7FFFFFFF / 4);
    // With true the minimum is the full 384 Mi pixels, one byte each, as no sheet is counted.
    EXPECT_GE(CFlicLoadBudget::LargestPixelCount(true), 384 * MiB);
}
