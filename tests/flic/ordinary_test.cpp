// Ordinary FLI and FLC animations (grid words 0/0): every chunk type, the records around frames,
// the header's frame count, speed and first-frame offset, and the frames of real files compared
// with ffmpeg's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"

namespace {

namespace fs = std::filesystem;
using testflic::Bytes;
using testflic::ByteWriter;
using testflic::Chunk;
using testflic::ChunkSized;
using testflic::Concat;
using testflic::Frame;
using testflic::Header;

constexpr int kW = 4, kH = 2;

Header Ordinary(unsigned frames, unsigned type = 0xAF12)
{
    return {.width = kW, .height = kH, .rows = 0, .lastColumn = 0, .type = type, .frames = frames};
}

Bytes PixelsOf(const CFlicFile& flic, LONGLONG k)
{
    return Bytes(flic.GetFramePixels(k), flic.GetFramePixels(k) + kW * kH);
}

// A whole 4 x 2 picture as BYTE_RUN literals.
Bytes Picture(const Bytes& pixels)
{
    return Chunk(FLI_BYTE_RUN, testflic::ByteRunLiteral(kW, kH, pixels));
}

const Bytes kPicture = {1, 2, 3, 4, 5, 6, 7, 8};

// A record at frame level that is not a frame: size, type, body.
Bytes Record(unsigned type, const Bytes& body)
{
    return Concat({ByteWriter().u32(6 + body.size()).u16(type), body});
}

struct ChunkCase {
    const char* name;
    std::vector<Bytes> frame1;  // the chunks of frame 1; frame 0 is kPicture
    Bytes pixels1;
    DWORD entry0, entry1, entry255;  // frame 1's palette
};

const ChunkCase kChunkCases[] = {
    {"EmptyFrameCopiesThePreviousOne", {}, kPicture, 0, 0, 0},
    {"Color256SkipKeepsEntriesAndCountZeroMeansAll",
     {Chunk(FLI_COLOR_256, ByteWriter().u16(2).u8(1).u8(1).bytes({1, 2, 3}).u8(0).u8(1).bytes({9, 9, 9}))},
     kPicture, 0, 0x030201, 0},
    {"Color64IsWidenedSo63Is255",
     {Chunk(FLI_COLOR_64, ByteWriter().u16(1).u8(0).u8(2).bytes({63, 0, 32, 1, 2, 3}))}, kPicture, 0x82'00FF,
     0x0C0804, 0},
    {"Color64PacketCountZeroSetsAll256",
     {Chunk(FLI_COLOR_64, ByteWriter().u16(1).u8(0).u8(0).fill(3 * 255, 0).bytes({63, 63, 63}))}, kPicture, 0, 0,
     0xFFFFFF},
    {"BlackClearsThePicture", {Chunk(FLI_BLACK, {})}, Bytes(8, 0), 0, 0, 0},
    {"FliCopyIsWidthTimesHeightBytes", {Chunk(FLI_COPY, {8, 7, 6, 5, 4, 3, 2, 1})}, {8, 7, 6, 5, 4, 3, 2, 1}, 0, 0, 0},
    // Animator Pro writes FLI_COPY sizes 2 bytes short; the pixels are all there.
    {"FliCopyDeclaredShortReadsTheWholePicture",
     {ChunkSized(6 + 6, FLI_COPY, {8, 7, 6, 5, 4, 3, 2, 1}), Chunk(FLI_COLOR_256, testflic::Color256(1, {0x010203}))},
     {8, 7, 6, 5, 4, 3, 2, 1}, 0, 0x030201, 0},
    {"FliCopyCutByTheFrameEndKeepsThePreviousPixels", {ChunkSized(6 + 8, FLI_COPY, {8, 7, 6})}, {8, 7, 6, 4, 5, 6, 7, 8},
     0, 0, 0},
    {"DeltaFliChangesOnlyItsLines",
     {Chunk(FLI_DELTA_FLI, ByteWriter().u16(1).u16(1).u8(2).u8(1).s8(1).u8(9).u8(1).s8(-1).u8(0xAA))},
     {1, 2, 3, 4, 5, 9, 7, 0xAA}, 0, 0, 0},
    {"DeltaFliLineCountPastThePicture",
     {Chunk(FLI_DELTA_FLI, ByteWriter().u16(1).u16(500).u8(1).u8(0).s8(-4).u8(0xBB).fill(20, 0xFF))},
     {1, 2, 3, 4, 0xBB, 0xBB, 0xBB, 0xBB}, 0, 0, 0},
    {"DeltaFlcKeepsUntouchedLinesOfThePreviousFrame",
     {Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(0xFFFF).u16(1).u8(1).s8(1).bytes({9, 9}))},
     {1, 2, 3, 4, 5, 9, 9, 8}, 0, 0, 0},
    {"DeltaFlcLastPixelWord",
     {Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(0x8000 | 0x77).u16(1).u8(0).s8(-1).bytes({6, 6}))},
     {6, 6, 3, 0x77, 5, 6, 7, 8}, 0, 0, 0},
    // A chunk's next one starts where its size says, also when its data claims more: the packet
    // of this palette asks for 6 colours and holds 1, and the picture after it still shows.
    {"Color256ShortOfItsPacketEndsAtItsSize",
     {ChunkSized(13, FLI_COLOR_256, ByteWriter().u16(1).u8(1).u8(6).bytes({0xFF, 0, 0})), Picture(Bytes(8, 1))},
     Bytes(8, 1), 0, 0x0000FF, 0},
    {"ByteRunShortOfItsRowsEndsAtItsSize",
     {ChunkSized(6 + 3, FLI_BYTE_RUN, {0, 2, 9}), Chunk(FLI_COLOR_256, testflic::Color256(1, {0x010203}))},
     {9, 9, 3, 4, 5, 6, 7, 8}, 0, 0x030201, 0},
    // A delta makes its frame from the previous one as it goes: what it codes, the rest as before,
    // also where its data ends early or a second delta follows in the same frame.
    {"DeltaFlcCutInsideALiteralKeepsThePreviousPixelsAfterIt",
     {ChunkSized(6 + 8, FLI_DELTA_FLC, ByteWriter().u16(2).u16(1).u8(1).s8(2).bytes({9, 9}))}, {1, 9, 9, 4, 5, 6, 7, 8},
     0, 0, 0},
    {"DeltaFliCutInsideALiteralKeepsThePreviousPixelsAfterIt",
     {ChunkSized(6 + 8, FLI_DELTA_FLI, ByteWriter().u16(0).u16(1).u8(1).u8(1).s8(3).u8(9))}, {1, 9, 3, 4, 5, 6, 7, 8}, 0,
     0, 0},
    {"SecondDeltaFlcDrawsOnTheFirst",
     {Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(1).u8(0).s8(-1).bytes({6, 6})),
      Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(0xFFFF).u16(1).u8(2).s8(1).bytes({9, 9}))},
     {6, 6, 3, 4, 5, 6, 9, 9}, 0, 0, 0},
    {"ByteRunThenDeltaFlc",
     {Picture(Bytes(8, 1)), Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(1).u8(3).s8(-1).bytes({6, 6}))},
     {1, 1, 1, 6, 6, 1, 1, 1}, 0, 0, 0},
    {"DeltaFlcLineCountIsUnsigned",
     {Chunk(FLI_DELTA_FLC, ByteWriter().u16(0x8001).u16(1).u8(1).s8(1).bytes({9, 9}))}, {1, 9, 9, 4, 5, 6, 7, 8}, 0, 0, 0},
    {"PostageStampAndUnknownChunksAreSkipped", {Chunk(FLI_PSTAMP, Bytes(20, 0xEE)), Chunk(99, {1, 2})}, kPicture, 0, 0, 0},
    {"BlackThenDelta",
     {Chunk(FLI_BLACK, {}), Chunk(FLI_DELTA_FLI, ByteWriter().u16(0).u16(1).u8(1).u8(3).s8(1).u8(5))}, {0, 0, 0, 5, 0, 0, 0, 0},
     0, 0, 0},
};

class OrdinaryChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(OrdinaryChunk, DecodesOnTopOfThePreviousFrame)
{
    const ChunkCase& c = GetParam();
    testflic::ChunkTypeRecorder reporter;
    CFlicFile flic;
    // Frame 2 is a spare that shows where frame 1 ended.
    testflic::LoadBytes(flic,
                        testflic::File(Ordinary(3), {Frame({Picture(kPicture)}), Frame(c.frame1),
                                                     Frame({Chunk(FLI_COLOR_256, testflic::Color256(2, {0x445566}))})}),
                        &reporter);
    ASSERT_TRUE(flic.IsOrdinary());
    ASSERT_EQ(flic.GetFrameCount(), 3);
    EXPECT_EQ(PixelsOf(flic, 1), c.pixels1);
    EXPECT_EQ(flic.GetFramePalette(1)[0], c.entry0);
    EXPECT_EQ(flic.GetFramePalette(1)[1], c.entry1);
    EXPECT_EQ(flic.GetFramePalette(1)[255], c.entry255);
    EXPECT_EQ(flic.GetFramePalette(2)[2], 0x665544u) << "frame 2 did not start where frame 1's size says";
    EXPECT_EQ(PixelsOf(flic, 2), c.pixels1);
    EXPECT_TRUE(reporter.types.empty()) << "ordinary files skip chunks silently";
}

INSTANTIATE_TEST_SUITE_P(Chunks, OrdinaryChunk, ::testing::ValuesIn(kChunkCases),
                         testflic::CaseName());

TEST(Ordinary, FrameZeroStartsBlackAndEveryFrameKeepsItsOwnPalette)
{
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File(Ordinary(3), {Frame({Chunk(FLI_DELTA_FLI, ByteWriter().u16(0).u16(1).u8(1).u8(0).s8(1).u8(3))}),
                                                           Frame({Chunk(FLI_COLOR_256, testflic::Color256(3, {0x112233}))}),
                                                           Frame({Chunk(FLI_COLOR_256, testflic::Color256(3, {0x445566}))})}));
    EXPECT_EQ(PixelsOf(flic, 0), (Bytes{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(flic.GetFramePalette(0)[3], 0u);
    EXPECT_EQ(flic.GetFramePalette(1)[3], 0x332211u);
    EXPECT_EQ(flic.GetFramePalette(2)[3], 0x665544u);
    EXPECT_EQ(PixelsOf(flic, 2), PixelsOf(flic, 0));
}

TEST(Ordinary, RecordsThatAreNotFramesAreSkippedWhereverTheyStand)
{
    CFlicFile flic;
    testflic::LoadBytes(flic, Concat({testflic::FileHeader(Ordinary(2)), testflic::Prefix(16 + 4, Bytes(4, 0xFF)),
                                      Frame({Picture(kPicture)}), Record(0xF1FB, Bytes(10, 0xFF)), Record(0x1234, Bytes(10, 0)),
                                      Frame({Chunk(FLI_BLACK, {})}), Frame({})}));
    EXPECT_EQ(PixelsOf(flic, 0), kPicture);
    EXPECT_EQ(PixelsOf(flic, 1), Bytes(8, 0));
    EXPECT_TRUE(flic.HasRingFrame());
}

TEST(Ordinary, AFrameEndsWhereItsSizeSaysWhateverItsChunksDo)
{
    // Frame 0's chunks end 5 bytes before its size; frame 1's chunk runs 20 bytes past its size,
    // into frame 2.
    Bytes padded = Concat({Frame({Picture(kPicture)}), Bytes(5, 0xFF)});
    padded[0] = static_cast<BYTE>(padded.size());
    const Bytes frame2 = Frame({Chunk(FLI_COLOR_256, testflic::Color256(1, {0x0A0B0C}))});
    Bytes overrun = testflic::FrameCounted(1, {ByteWriter().u32(6 + 100).u16(FLI_PSTAMP)});
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File(Ordinary(3), {padded, overrun, frame2}));
    EXPECT_EQ(PixelsOf(flic, 1), kPicture);
    EXPECT_EQ(flic.GetFramePalette(2)[1], 0x0C0B0Au);
    EXPECT_FALSE(flic.HasRingFrame());
}

TEST(Ordinary, FirstFrameOffsetIsUsedWhenAFrameStandsThere)
{
    const Bytes junk = Bytes(10, 0x00);  // no record: read from the header it would end the load
    const Bytes frames = Concat({Frame({Picture(kPicture)}), Frame({})});
    Header h = Ordinary(1);
    h.oframe1 = 128 + junk.size();
    CFlicFile flic;
    testflic::LoadBytes(flic, Concat({testflic::FileHeader(h), junk, frames}));
    EXPECT_EQ(PixelsOf(flic, 0), kPicture);
    EXPECT_TRUE(flic.HasRingFrame());

    // Pointing at no frame (or past the file, or in an FLI, which has no such field), it is not used.
    for (unsigned long offset : {128ul + 3, 128ul + 100000, 0ul, 7ul}) {
        for (unsigned type : {0xAF12u, 0xAF11u}) {
            h = Ordinary(1, type);
            h.oframe1 = offset;
            CFlicFile other;
            testflic::LoadBytes(other, Concat({testflic::FileHeader(h), testflic::Prefix(16, {}), frames}));
            EXPECT_EQ(PixelsOf(other, 0), kPicture) << offset;
        }
    }
}

TEST(Ordinary, SpeedIsInJiffiesForFliAndMillisecondsForFlc)
{
    const struct {
        unsigned type;
        unsigned long speed;
        int ms;
    } cases[] = {{0xAF11, 5, 71}, {0xAF11, 7, 100}, {0xAF12, 33, 33}, {0xAF12, 0, 70}, {0xAF11, 0, 70}};
    for (const auto& c : cases) {
        Header h = Ordinary(1, c.type);
        h.speed = c.speed;
        CFlicFile flic;
        testflic::LoadBytes(flic, testflic::File(h, {Frame({})}));
        EXPECT_EQ(flic.GetFrameDelayMs(), c.ms) << c.type << " " << c.speed;
    }
    CFlicFile grid;
    testflic::LoadBytes(grid, testflic::File({.width = 2, .height = 1, .speed = 99}, {Frame({})}));
    EXPECT_FALSE(grid.IsOrdinary());
    EXPECT_EQ(grid.GetFrameDelayMs(), 40);
}

// Two frames: kPicture, then a BYTE_RUN picture of nines.
const Bytes kTwoFrames = testflic::File(Ordinary(2), {Frame({Picture(kPicture)}), Frame({Picture(Bytes(8, 9))})});
const std::size_t kFirstFrameEnd = kFlicHeaderSize + Frame({Picture(kPicture)}).size();

struct FailureCase {
    const char* name;
    Bytes file;
    std::string message;
};

const FailureCase kFailures[] = {
    {"NoFrames", testflic::FileHeader(Ordinary(0)), "an unnamed file holds no frames."},
    {"NoWidth", testflic::FileHeader({.width = 0, .height = 2, .rows = 0, .lastColumn = 0, .frames = 3}),
     "an unnamed file holds no frames."},
    // 65534 lines, unsigned as the format defines the word: a picture, and no frame to show it.
    {"HeightPastTheSignedRange", testflic::FileHeader({.width = 4, .height = -2, .rows = 0, .lastColumn = 0, .frames = 3}),
     "An attempt was made to access an unnamed file past its end."},
    {"FramesOverTheBudget",
     testflic::FileHeader({.width = 4096, .height = 4096, .rows = 0, .lastColumn = 0, .frames = 65535}),
     testflic::LimitMessageStart("an unnamed file", "65535 frames of 4096 x 4096 pixels (1.0 TiB)")},
    // A file that ends before its first frame is whole has nothing to show.
    {"CutInsideTheFirstFrame", Bytes(kTwoFrames.begin(), kTwoFrames.begin() + kFirstFrameEnd - 1),
     "An attempt was made to access an unnamed file past its end."},
    {"CutInsideAFrameHeader", Concat({testflic::FileHeader(Ordinary(1)), Bytes(10, 0)}),
     "An attempt was made to access an unnamed file past its end."},
};

class OrdinaryFailure : public ::testing::TestWithParam<FailureCase> {};

// The frame's chunk count and the picture's size are unsigned words in the format: a count of
// 0x8000 is a count (the chunks end with the frame's bytes), a width of 0x8000 a width.
TEST(Ordinary, WordsAreReadUnsigned)
{
    CFlicFile counted;
    testflic::LoadBytes(counted, testflic::File(Ordinary(2), {Frame({Picture(kPicture)}),
                                                              testflic::FrameCounted(0x8000, {Chunk(FLI_BLACK, {})})}));
    ASSERT_EQ(counted.GetFrameCount(), 2);
    EXPECT_EQ(PixelsOf(counted, 1), Bytes(8, 0));

    CFlicFile wide;
    testflic::LoadBytes(wide, testflic::File({.width = 0x8000, .height = 1, .rows = 0, .lastColumn = 0, .frames = 1},
                                             {Frame({Chunk(FLI_COPY, Bytes(0x8000, 7))})}));
    ASSERT_EQ(wide.GetWidth(), 0x8000);
    EXPECT_EQ(wide.GetFramePixels(0)[0x7FFF], 7);
}

TEST_P(OrdinaryFailure, ReportsTheMessage)
{
    CFlicFile flic;
    const std::string message = testflic::LoadFailure(flic, GetParam().file);
    EXPECT_TRUE(testflic::MessageMatches(message, GetParam().message)) << message;
}

INSTANTIATE_TEST_SUITE_P(Header, OrdinaryFailure, ::testing::ValuesIn(kFailures),
                         testflic::CaseName());

struct TruncationCase {
    const char* name;
    Bytes file;
    LONGLONG nTruncatedAt, nFrames;
    Bytes lastPixels;  // of the last frame held
};

const TruncationCase kTruncations[] = {
    {"EndsBetweenFrames", Bytes(kTwoFrames.begin(), kTwoFrames.begin() + kFirstFrameEnd), 1, 1, kPicture},
    {"EndsInsideAFrameHeader", Bytes(kTwoFrames.begin(), kTwoFrames.begin() + kFirstFrameEnd + 10), 1, 1, kPicture},
    // The second row's literal is cut: the frame keeps its first row, the rest stays the previous
    // frame's.
    {"EndsInsideAChunk", Bytes(kTwoFrames.begin(), kTwoFrames.end() - 3), 1, 2, {9, 9, 9, 9, 5, 6, 7, 8}},
    {"EndsAfterTheLastFrameItHolds",
     testflic::File(Ordinary(3), {Frame({Picture(kPicture)}), Frame({Chunk(FLI_BLACK, {})})}), 2, 2, Bytes(8, 0)},
};

class OrdinaryTruncation : public ::testing::TestWithParam<TruncationCase> {};

TEST_P(OrdinaryTruncation, KeepsTheFramesItHolds)
{
    const TruncationCase& c = GetParam();
    CFlicFile flic;
    ASSERT_EQ(testflic::LoadFailure(flic, c.file), "");
    EXPECT_EQ(flic.TruncatedAt(), c.nTruncatedAt);
    EXPECT_EQ(flic.GetDeclaredFrameCount(), c.nTruncatedAt == 2 ? 3 : 2);
    ASSERT_EQ(flic.GetFrameCount(), c.nFrames);
    EXPECT_EQ(PixelsOf(flic, 0), kPicture);
    EXPECT_EQ(PixelsOf(flic, c.nFrames - 1), c.lastPixels);
    EXPECT_FALSE(flic.HasRingFrame());
}

INSTANTIATE_TEST_SUITE_P(Files, OrdinaryTruncation, ::testing::ValuesIn(kTruncations), testflic::CaseName());

TEST(Ordinary, AWholeFileIsNotTruncated)
{
    CFlicFile flic;
    testflic::LoadBytes(flic, kTwoFrames);
    EXPECT_EQ(flic.TruncatedAt(), -1);
    EXPECT_EQ(flic.GetFrameCount(), 2);
}

// ---- the corpus against ffmpeg ----

const fs::path kData = fs::path(KOVALIN_TEST_DATA);

std::uint64_t Fnv1a64(const Bytes& bytes)
{
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (BYTE b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}

// Frame k as rgb24 through its own palette, the way ffmpeg's frames were hashed.
std::uint64_t FrameHash(const CFlicFile& flic, LONGLONG k)
{
    const BYTE* pPixels = flic.GetFramePixels(k);
    const DWORD* pPalette = flic.GetFramePalette(k);
    const LONGLONG n = LONGLONG{flic.GetWidth()} * flic.GetHeight();
    Bytes rgb;
    rgb.reserve(static_cast<std::size_t>(3 * n));
    for (LONGLONG i = 0; i < n; ++i) {
        const DWORD entry = pPalette[pPixels[i]];
        rgb.push_back(static_cast<BYTE>(entry));
        rgb.push_back(static_cast<BYTE>(entry >> 8));
        rgb.push_back(static_cast<BYTE>(entry >> 16));
    }
    return Fnv1a64(rgb);
}

// Frames where ffmpeg departs from the format, and why; the format is followed there.
const std::map<std::pair<std::string, int>, std::string> kFfmpegDepartures = {
    {{"M-BULLET.CEL", 0}, "ffmpeg skips an FLI_COPY whose size is not exactly width x height"},
    {{"S-BULLET.CEL", 0}, "ffmpeg skips an FLI_COPY whose size is not exactly width x height"},
};

TEST(OrdinaryCorpus, FramesEqualFfmpegsWhereFfmpegFollowsTheFormat)
{
    std::ifstream in(kData / "ffmpeg" / "frames.txt");
    ASSERT_TRUE(in) << "frames.txt is missing";
    std::map<std::string, std::vector<std::uint64_t>> expected;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, hash;
        int k;
        fields >> file >> k >> hash;
        expected[file].push_back(std::stoull(hash, nullptr, 16));
    }
    ASSERT_GE(expected.size(), 10u);
    for (const auto& [file, hashes] : expected) {
        std::ifstream f(kData / "corpus" / "real" / file, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        CFlicFile flic;
        ASSERT_EQ(testflic::LoadFailure(flic, bytes), "") << file;
        ASSERT_TRUE(flic.IsOrdinary()) << file;
        const LONGLONG n = flic.GetFrameCount();
        // ffmpeg shows the ring frame as one frame more; it is not one of the animation's frames.
        EXPECT_EQ(static_cast<LONGLONG>(hashes.size()), n + (flic.HasRingFrame() ? 1 : 0)) << file;
        for (LONGLONG k = 0; k < std::min<LONGLONG>(n, static_cast<LONGLONG>(hashes.size())); ++k) {
            const auto departure = kFfmpegDepartures.find({file, static_cast<int>(k)});
            if (departure != kFfmpegDepartures.end()) {
                EXPECT_NE(FrameHash(flic, k), hashes[static_cast<std::size_t>(k)]) << file << " frame " << k
                                                                                    << ": no longer departs ("
                                                                                    << departure->second << ")";
                continue;
            }
            EXPECT_EQ(FrameHash(flic, k), hashes[static_cast<std::size_t>(k)]) << file << " frame " << k;
        }
    }
}

// a.fli cut after 50,000 of its 102,180 bytes, as `head -c` cuts it: frames 0 to 191 whole (ffmpeg
// shows those 192), frame 192 as far as it goes.
TEST(OrdinaryCorpus, ACutRealFileShowsTheFramesItHolds)
{
    std::ifstream f(kData / "corpus" / "real" / "a.fli", std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    CFlicFile whole, cut;
    ASSERT_EQ(testflic::LoadFailure(whole, bytes), "");
    ASSERT_EQ(testflic::LoadFailure(cut, Bytes(bytes.begin(), bytes.begin() + 50000)), "");
    EXPECT_EQ(whole.TruncatedAt(), -1);
    EXPECT_EQ(cut.TruncatedAt(), 192);
    EXPECT_EQ(cut.GetDeclaredFrameCount(), 384);
    ASSERT_EQ(cut.GetFrameCount(), 193);
    for (LONGLONG k = 0; k < 192; ++k)
        ASSERT_EQ(FrameHash(cut, k), FrameHash(whole, k)) << "frame " << k;
}

TEST(OrdinaryCorpus, FilesFfmpegCannotReadAndTheDegenerateOne)
{
    // hopper.fli is one byte shorter than its header says; ffmpeg gives no frame, the format's
    // single frame is all there.
    for (const char* name : {"hopper.fli", "hopper_palette_chunk_second.fli"}) {
        std::ifstream f(kData / "corpus" / "real" / name, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        CFlicFile flic;
        EXPECT_EQ(testflic::LoadFailure(flic, bytes), "") << name;
        EXPECT_EQ(flic.GetFrameCount(), 1);
        EXPECT_NE(flic.GetFramePalette(0)[1], 0u);
    }
    std::ifstream f(kData / "corpus" / "real" / "TEST.CEL", std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, bytes), "an unnamed file holds no frames.");
}

}  // namespace
