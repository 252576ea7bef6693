// Files built the way broken encoders and hostile authors write them: the classes of input that
// made other FLIC decoders read or write outside their buffers, loop or allocate without bound.
// Each ends in the exact pixels and palette it codes or in one of the program's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "sheet/sprite_sheet.h"
#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"

namespace {

using testflic::Bytes;
using testflic::ByteWriter;
using testflic::Chunk;
using testflic::ChunkSized;
using testflic::Concat;
using testflic::Frame;

constexpr const char* kEndOfFile = "An attempt was made to access an unnamed file past its end.";
constexpr unsigned kUnknownType = 18;  // PSTAMP: a standard type this viewer does not draw

Bytes PixelsOf(const CFlicFile& flic, LONGLONG k, std::size_t n)
{
    return Bytes(flic.GetFramePixels(k), flic.GetFramePixels(k) + n);
}

// ---- where a chunk ends ----

// A 4 x 1 picture in two frames. Frame 0 holds the chunk under test (and, where the case says,
// a palette chunk after it that sets entry 0); frame 1 paints 0x22 and is followed by a spare
// frame painting 0x33, which the load reads as frame 1 only when frame 0 swallowed the real one.
constexpr int kW = 4;
const Bytes kFrame1 = Frame({Chunk(FLI_BYTE_RUN, {0, 4, 0x22})});
const Bytes kSpareFrame = Frame({Chunk(FLI_BYTE_RUN, {0, 4, 0x33})});
// Sets entry 0 alone: a packet that skipped entries would set them back to frame 1's.
const Bytes kEntry0Chunk = Chunk(FLI_COLOR_256, testflic::Color256(0, {0x445566}));
const Bytes kPalettePayload = testflic::Color256(1, {0x102030});
const Bytes kByteRunPayload = {0, 4, 9};
const Bytes kDeltaPayload = ByteWriter().u16(1).u16(1).bytes({0, 2, 1, 2, 3, 4});

struct ChunkEndCase {
    const char* name;
    Bytes frame0;
    const char* message;
    DWORD entry1, entry0;  // frame 0's palette: entry 1, and entry 0 that the chunk after sets
    Bytes pixels0, pixels1;
};

// The chunk with a declared size that reaches exactly to the end of frame 1.
Bytes SwallowingFrame1(unsigned type, const Bytes& payload)
{
    return Frame({ChunkSized(6 + payload.size() + kFrame1.size(), type, payload)});
}

const DWORD kEntry1 = 0x302010, kEntry0 = 0x665544;
const Bytes kZeros = Bytes(kW, 0), kNines = Bytes(kW, 9), kDelta = {1, 2, 3, 4};
const Bytes kFrame1Pixels = Bytes(kW, 0x22), kSparePixels = Bytes(kW, 0x33);

const ChunkEndCase kChunkEnds[] = {
    // Too small a size: the coded data is read whole and nothing is read back.
    {"Color256SizeZero", Frame({ChunkSized(0, FLI_COLOR_256, kPalettePayload), kEntry0Chunk}), "", kEntry1, kEntry0, kZeros,
     kFrame1Pixels},
    {"Color256SizeBelowItsHeader", Frame({ChunkSized(3, FLI_COLOR_256, kPalettePayload), kEntry0Chunk}), "", kEntry1, kEntry0,
     kZeros, kFrame1Pixels},
    {"ByteRunSizeZero", Frame({ChunkSized(0, FLI_BYTE_RUN, kByteRunPayload), kEntry0Chunk}), "", 0, kEntry0, kNines,
     kFrame1Pixels},
    {"ByteRunSizeBelowItsHeader", Frame({ChunkSized(5, FLI_BYTE_RUN, kByteRunPayload), kEntry0Chunk}), "", 0, kEntry0, kNines,
     kFrame1Pixels},
    {"DeltaSizeBelowItsHeader", Frame({ChunkSized(5, FLI_DELTA_FLC, kDeltaPayload), kEntry0Chunk}), "", 0, kEntry0, kDelta,
     kFrame1Pixels},
    // A size past the frame's end: the chunk ends where it says, inside or after the next frame.
    {"Color256SizeBeyondTheFrame", SwallowingFrame1(FLI_COLOR_256, kPalettePayload), "", kEntry1, 0, kZeros, kSparePixels},
    {"ByteRunSizeBeyondTheFrame", SwallowingFrame1(FLI_BYTE_RUN, kByteRunPayload), "", 0, 0, kNines, kSparePixels},
    {"DeltaSizeBeyondTheFrame", SwallowingFrame1(FLI_DELTA_FLC, kDeltaPayload), "", 0, 0, kDelta, kSparePixels},
    {"UnknownSizeBeyondTheFrame", SwallowingFrame1(kUnknownType, {}), "", 0, 0, kZeros, kSparePixels},
    // A size past the file's end: what was decoded stays, and the load ends at the file's end.
    {"Color256SizeBeyondTheFile", Frame({ChunkSized(0xFFFFFFFF, FLI_COLOR_256, kPalettePayload)}), kEndOfFile, kEntry1, 0,
     kZeros, {}},
    {"ByteRunSizeBeyondTheFile", Frame({ChunkSized(0xFFFFFFFF, FLI_BYTE_RUN, kByteRunPayload)}), kEndOfFile, 0, 0, kNines, {}},
    {"DeltaSizeBeyondTheFile", Frame({ChunkSized(0x80000000, FLI_DELTA_FLC, kDeltaPayload)}), kEndOfFile, 0, 0, kDelta, {}},
    {"UnknownSizeBeyondTheFile", Frame({ChunkSized(0xFFFFFFFF, kUnknownType, {})}), kEndOfFile, 0, 0, kZeros, {}},
};

class ChunkEnd : public ::testing::TestWithParam<ChunkEndCase> {};

TEST_P(ChunkEnd, IsWhereItsSizeSaysUnlessItsDataRanPast)
{
    const ChunkEndCase& c = GetParam();
    CFlicFile flic;
    const Bytes file = Concat({testflic::FileHeader({.width = kW, .height = 1, .rows = 1, .lastColumn = 1}), c.frame0, kFrame1,
                               kSpareFrame});
    EXPECT_EQ(testflic::LoadFailure(flic, file), c.message);
    EXPECT_EQ(flic.GetFramePalette(0)[1], c.entry1);
    EXPECT_EQ(flic.GetFramePalette(0)[0], c.entry0);
    EXPECT_EQ(PixelsOf(flic, 0, kW), c.pixels0);
    if (!c.pixels1.empty()) {
        EXPECT_EQ(PixelsOf(flic, 1, kW), c.pixels1);
    }
}

INSTANTIATE_TEST_SUITE_P(ChunkSizes, ChunkEnd, ::testing::ValuesIn(kChunkEnds), testflic::CaseName());

// ---- a file cut anywhere ----

// Every kind of record in one file, each labelled with where it starts.
struct Record {
    std::string label;
    Bytes bytes;
    int frame;  // the frame the record belongs to; -1 before the first
};

std::vector<Record> EveryKindOfRecord()
{
    const auto chunk = [](const std::string& what, const Bytes& c, int frame) {
        return std::vector<Record>{{what + " chunk header", Bytes(c.begin(), c.begin() + 6), frame},
                                   {what + " payload", Bytes(c.begin() + 6, c.end()), frame}};
    };
    const auto frameHeader = [](int chunks) { return ByteWriter().u32(0).u16(0xF1FA).s16(chunks).fill(8, 0).data(); };
    std::vector<Record> records = {
        {"file header", testflic::FileHeader({.width = 5, .height = 3, .rows = 1, .lastColumn = 2}), -1},
        {"prefix record", testflic::Prefix(16 + 5, Bytes(5, 0xEE)), -1},
        {"frame 0 header", frameHeader(3), 0},
    };
    const auto add = [&records](const std::vector<Record>& more) { records.insert(records.end(), more.begin(), more.end()); };
    add(chunk("COLOR_256", Chunk(FLI_COLOR_256, ByteWriter().u16(2).bytes({1, 2, 1, 2, 3, 4, 5, 6, 10, 1, 7, 8, 9})), 0));
    add(chunk("BYTE_RUN", Chunk(FLI_BYTE_RUN, {0, 5, 1, 0, 0xFD, 2, 3, 4, 3, 5, 0, 0xFB, 6, 7, 8, 9, 10}), 0));
    add(chunk("unknown", Chunk(kUnknownType, {1, 2, 3, 4, 5}), 0));
    records.push_back({"frame 1 header", frameHeader(2), 1});
    // Both padded to an even size, as encoders do.
    add(chunk("padded DELTA_FLC",
              Chunk(FLI_DELTA_FLC, ByteWriter().u16(2).s16(-1).u16(0x8063).u16(1).bytes({1, 0xFF, 0x41, 0x42}).u16(0x4000)
                                       .u16(1).bytes({0, 1, 0x51, 0x52}).u8(0)),
              1));
    add(chunk("padded COLOR_256", Chunk(FLI_COLOR_256, ByteWriter().u16(1).bytes({0, 1, 9, 9, 9, 0, 0, 0})), 1));
    records.push_back({"frame 2 header", frameHeader(1), 2});
    add(chunk("DELTA_FLC", Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(1).bytes({3, 1, 0x61, 0x62})), 2));
    return records;
}

bool SamePalette(const CFlicFile& a, const CFlicFile& b, LONGLONG k)
{
    return std::equal(a.GetFramePalette(k), a.GetFramePalette(k) + kPaletteSize, b.GetFramePalette(k));
}

TEST(CutFile, EveryCutEndsAtTheFileEndAndKeepsTheFramesBeforeIt)
{
    const std::vector<Record> records = EveryKindOfRecord();
    Bytes whole;
    std::vector<std::size_t> starts, frameEnds(3, 0);
    for (const Record& r : records) {
        starts.push_back(whole.size());
        whole.insert(whole.end(), r.bytes.begin(), r.bytes.end());
        if (r.frame >= 0)
            frameEnds[static_cast<std::size_t>(r.frame)] = whole.size();
    }
    CFlicFile complete;
    ASSERT_EQ(testflic::LoadFailure(complete, whole), "");
    // The fixture decodes as it was written: a cut must not pass for a misread file.
    EXPECT_EQ(PixelsOf(complete, 0, 15), (Bytes{1, 1, 1, 1, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(PixelsOf(complete, 1, 15), (Bytes{1, 1, 1, 1, 1, 2, 0x41, 0x42, 1, 0x63, 0x51, 0x52, 1, 1, 1}));
    EXPECT_EQ(PixelsOf(complete, 2, 5), (Bytes{1, 1, 1, 0x61, 0x62}));
    EXPECT_EQ(complete.GetFramePalette(0)[13], 0x090807u);
    EXPECT_EQ(complete.GetFramePalette(1)[0], 0x090909u);

    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        std::size_t r = 0;
        while (r + 1 < records.size() && starts[r + 1] <= cut)
            ++r;
        const std::string where = "cut at byte " + std::to_string(cut) + ", inside the " + records[r].label;
        CFlicFile flic;
        ASSERT_EQ(testflic::LoadFailure(flic, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))),
                  kEndOfFile)
            << where;
        ASSERT_EQ(flic.GetFrameCount() > 0, cut >= kFlicHeaderSize) << where;
        if (flic.GetFrameCount() == 0)
            continue;
        for (int k = 0; k < 3; ++k) {
            if (frameEnds[static_cast<std::size_t>(k)] <= cut) {
                EXPECT_EQ(PixelsOf(flic, k, 15), PixelsOf(complete, k, 15)) << where << ": frame " << k;
                EXPECT_TRUE(SamePalette(flic, complete, k)) << where << ": frame " << k;
            } else if (k > records[r].frame) {
                // A frame that was read took over the palette before it, which holds colours.
                const DWORD* pPalette = flic.GetFramePalette(k);
                EXPECT_TRUE(std::all_of(pPalette, pPalette + kPaletteSize, [](DWORD e) { return e == 0; }))
                    << where << ": frame " << k << " was read";
                EXPECT_EQ(PixelsOf(flic, k, 15), Bytes(15, 0)) << where << ": frame " << k << " was read";
            }
        }
    }
}

// ---- counts far above the data ----

struct CountCase {
    const char* name;
    Bytes frame;
    const char* message;
    Bytes pixels;  // of the 4 x 1 picture
    DWORD entry1;
};

const CountCase kCounts[] = {
    {"DeltaPacketCountFarAboveTheData",
     Frame({Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(16383).bytes({0, 1, 7, 8}))}), kEndOfFile, {7, 8, 0, 0}, 0},
    {"DeltaLineCountFarAboveTheData", Frame({Chunk(FLI_DELTA_FLC, ByteWriter().u16(32767).u16(1).bytes({1, 1, 7, 8}))}),
     kEndOfFile, {0, 7, 8, 0}, 0},
    {"DeltaNegativeLineCountReadsNoGroup",
     Frame({Chunk(FLI_DELTA_FLC, ByteWriter().s16(-32768)), Chunk(FLI_COLOR_256, testflic::Color256(1, {0x102030}))}), "",
     {0, 0, 0, 0}, 0x302010},
    {"PalettePacketCountFarAboveTheData", Frame({Chunk(FLI_COLOR_256, ByteWriter().u16(32767).bytes({1, 1, 0x10, 0x20, 0x30}))}),
     kEndOfFile, {0, 0, 0, 0}, 0x302010},
};

class CountAboveData : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountAboveData, EndsAtTheFileEndWithWhatWasDecoded)
{
    const CountCase& c = GetParam();
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, Concat({testflic::FileHeader({.width = kW, .height = 1}), c.frame})), c.message);
    EXPECT_EQ(PixelsOf(flic, 0, kW), c.pixels);
    EXPECT_EQ(flic.GetFramePalette(0)[1], c.entry1);
}

INSTANTIATE_TEST_SUITE_P(Counts, CountAboveData, ::testing::ValuesIn(kCounts), testflic::CaseName());

// ---- picture and grid sizes ----

struct GeometryCase {
    const char* name;
    int width, height, rows, lastColumn;
    Bytes frame;           // a frame to follow the header, repeated for every frame of the grid
    std::string message;   // of the load
    bool bFrames;          // whether the frame array was made
};

// Every decoder at once: three BYTE_RUN rows, a DELTA_FLC chunk with a last-pixel word and a
// packet, and a palette chunk to show that the chunk after them was read from the right place.
const Bytes kEveryDecoder =
    Frame({Chunk(FLI_BYTE_RUN, {0, 2, 9, 0, 2, 9, 0, 2, 9}),
           Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(0x8007).u16(1).bytes({0, 1, 1, 2})),
           Chunk(FLI_COLOR_256, testflic::Color256(1, {0x102030}))});

const GeometryCase kGeometry[] = {
    // A last-pixel word on a picture 0 pixels wide addressed the byte before the buffer.
    {"WidthZero", 0, 3, 1, 1, kEveryDecoder, "", true},
    {"HeightZero", 3, 0, 1, 1, kEveryDecoder, "", true},
    // Two negative sides make a positive product: the buffers exist, the decoders draw nothing.
    {"BothNegative", -2, -3, 1, 0, kEveryDecoder, "", true},
    {"BothMostNegative", -32768, -32768, 1, 0, {}, testflic::LimitMessageStart("an unnamed file", "1 frame of -32768 x -32768 pixels (1.0 GiB)"),
     false},
    // Products a 32-bit size would wrap: to 0 pixels, to a negative count, to a 0-byte sheet.
    {"PixelsWrapToZeroIn32Bits", -32768, -32768, 4, 0, {}, testflic::LimitMessageStart("an unnamed file", "4 frames of -32768 x -32768 pixels (4.0 GiB)"),
     false},
    {"PixelsWrapNegativeIn32Bits", 32767, 32767, 3, 0, {}, testflic::LimitMessageStart("an unnamed file", "3 frames of 32767 x 32767 pixels (3.0 GiB)"),
     false},
    {"SheetBytesWrapToZeroIn32Bits", 1024, 1024, 8, 127, {}, testflic::LimitMessageStart("an unnamed file", "1024 frames of 1024 x 1024 pixels (1.0 GiB)"),
     false},
    // The largest sheet the fixed limit of before allowed, and one column more, pass the budget
    // on any machine (and then end).
    {"SheetAtTheFixedLimitOfBefore", 8192, 4096, 1, 0, {}, kEndOfFile, true},
    {"SheetOneColumnPastTheFixedLimitOfBefore", 8193, 4096, 1, 0, {}, kEndOfFile, true},
    // 722304 frame records without pixels: under 1 GiB, yet about a second's work to build.
    {"FrameRecordsOverTheBudget", 0, 12, 128, 5642, {}, testflic::LimitMessageStart("an unnamed file", "722304 frames of 0 x 12 pixels (0 bytes)"), false},
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, LoadsOrFailsBeforeAnyLargeAllocation)
{
    const GeometryCase& c = GetParam();
    std::vector<Bytes> frames;
    if (!c.frame.empty())
        frames.assign(static_cast<std::size_t>(c.rows * (c.lastColumn + 1)), c.frame);
    CFlicFile flic;
    const std::string message = testflic::LoadFailure(
        flic, testflic::File({.width = c.width, .height = c.height, .rows = c.rows, .lastColumn = c.lastColumn}, frames));
    EXPECT_TRUE(testflic::MessageMatches(message, c.message)) << message;
    ASSERT_EQ(flic.GetFrameCount() > 0, c.bFrames);
    if (!c.message.empty())
        return;
    EXPECT_EQ(flic.GetFramePalette(0)[1], 0x302010u) << "a decoder read past its chunk";
    // No cell has a pixel to show: the sheet records the geometry and makes no bitmap.
    CSpriteSheet sheet;
    sheet.Build(&flic);
    EXPECT_EQ(sheet.m_hObject, nullptr);
    EXPECT_EQ(sheet.m_nWidth, c.width);
    EXPECT_EQ(sheet.m_nCols, c.lastColumn + 1);
}

INSTANTIATE_TEST_SUITE_P(HeaderSizes, Geometry, ::testing::ValuesIn(kGeometry), testflic::CaseName());

// ---- the prefix record ----

TEST(PrefixRecord, ASizeBelowItsHeaderStillSkipsTheHeader)
{
    CFlicFile flic;
    ASSERT_EQ(testflic::LoadFailure(flic, Concat({testflic::FileHeader({.width = kW, .height = 1}), testflic::Prefix(7, {}),
                                                  Frame({Chunk(FLI_BYTE_RUN, {0, 4, 5})})})),
              "");
    EXPECT_EQ(PixelsOf(flic, 0, kW), (Bytes{5, 5, 5, 5}));
}

TEST(PrefixRecord, OfPrefixTypeInPlaceOfFrame1IsReadAsFrame1)
{
    // Only the record right after the file header is a prefix; here the word after the type is
    // the frame's chunk count of 1.
    CFlicFile flic;
    ASSERT_EQ(testflic::LoadFailure(flic, Concat({testflic::FileHeader({.width = kW, .height = 1, .rows = 1, .lastColumn = 1}),
                                                  Frame({Chunk(FLI_BYTE_RUN, {0, 4, 5})}),
                                                  ByteWriter().u32(22).u16(FLI_PREFIX_TYPE).u16(1).fill(8, 0)
                                                      .bytes(Chunk(FLI_BYTE_RUN, {0, 4, 6}))})),
              "");
    EXPECT_EQ(PixelsOf(flic, 1, kW), (Bytes{6, 6, 6, 6}));
}

// ---- ordinary files ----

// Ordinary FLI and FLC files take other paths: records skipped by size, frame bodies read by
// their size, the chunk types only they use. Each case is small, as a fuzzer's input is, and
// must end quickly in its message without touching memory it should not.
struct OrdinaryCase {
    const char* name;
    Bytes file;
    std::string message;
};

Bytes OrdinaryHeader(int width, int height, unsigned frames, unsigned long oframe1 = 0)
{
    return testflic::FileHeader(
        {.width = width, .height = height, .rows = 0, .lastColumn = 0, .frames = frames, .oframe1 = oframe1});
}

// n chunks of six bytes each: a header and no payload.
Bytes BareChunks(unsigned type, int n)
{
    ByteWriter w;
    for (int i = 0; i < n; ++i)
        w.u32(6).u16(type);
    return testflic::FrameCounted(n, {w.data()});
}

const char* const kTooMuch = "an unnamed file has more picture chunks than its frames can use.";

const OrdinaryCase kOrdinaryCases[] = {
    // Records of size 0 at frame level each still cost a frame header's bytes, then the file ends.
    {"RecordsOfSizeZero", Concat({OrdinaryHeader(4, 4, 1), Bytes(16 * 500, 0)}), kEndOfFile},
    // A frame claiming 4 GiB is read as far as the file goes.
    {"FrameSizeFarPastTheFile",
     Concat({OrdinaryHeader(4, 1, 1), ByteWriter().u32(0xFFFFFFFF).u16(FLI_FRAME_TYPE).u16(1).fill(8, 0),
             Chunk(FLI_BYTE_RUN, {0, 4, 5})}),
     ""},
    {"FrameSizeBelowItsHeader",
     Concat({OrdinaryHeader(4, 1, 2), ByteWriter().u32(3).u16(FLI_FRAME_TYPE).u16(0).fill(8, 0), Frame({})}), ""},
    // Thousands of whole-picture clears in one big frame: charged like delta fills.
    {"BlackChunksOverTheDecodingBudget", Concat({OrdinaryHeader(4096, 4096, 1), BareChunks(FLI_BLACK, 2000)}), kTooMuch},
    {"DeltaFliLinesFromTheLastWord",
     Concat({OrdinaryHeader(8, 8, 1), Frame({Chunk(FLI_DELTA_FLI, ByteWriter().u16(0xFFFF).u16(0xFFFF).fill(100, 0xFF))})}), ""},
    {"DeltaFliPacketsPastThePicture",
     Concat({OrdinaryHeader(4, 2, 1),
             Frame({Chunk(FLI_DELTA_FLI, ByteWriter().u16(1).u16(1).u8(3).u8(255).s8(-128).u8(1).u8(255).s8(127).fill(127, 2)
                                             .u8(0).s8(-128).u8(3))})}),
     ""},
    {"DeltaFlcSkipsAndPacketsPastThePicture",
     Concat({OrdinaryHeader(4, 2, 1), Frame({Chunk(FLI_DELTA_FLC, ByteWriter().u16(3).u16(0xC000).u16(0x8011).u16(2)
                                                                        .u8(200).s8(100).fill(200, 7).u8(0).s8(-100).u16(0x0909)
                                                                        .u16(0xFFFF).u16(1).u8(0).s8(1).u16(1))})}),
     ""},
    {"Color64ComponentsAbove63AndPacketsPast255",
     Concat({OrdinaryHeader(2, 1, 1), Frame({Chunk(FLI_COLOR_64, ByteWriter().u16(0xFFFF).u8(250).u8(20).fill(60, 0xFF))})}), ""},
    {"FliCopyOfABigPictureFromAFewBytes", Concat({OrdinaryHeader(4096, 4096, 1), Frame({Chunk(FLI_COPY, Bytes(64, 1))})}), ""},
    {"FirstFrameOffsetPastTheFile", Concat({OrdinaryHeader(4, 1, 1, 0xFFFFFFFF), Frame({})}), ""},
    {"FirstFrameOffsetInsideTheHeader", Concat({OrdinaryHeader(4, 1, 1, 20), Frame({})}), ""},
    {"FirstFrameOffsetAtTheFileEnd", Concat({OrdinaryHeader(4, 1, 1, 128 + 16), Frame({})}), ""},
    {"ManyFramesAndNoneThere", OrdinaryHeader(1, 1, 65535), kEndOfFile},
    {"ChunkCountsFarAboveTheChunks", Concat({OrdinaryHeader(2, 2, 2), testflic::FrameCounted(32767, {}),
                                             testflic::FrameCounted(32767, {Chunk(FLI_BLACK, {})})}),
     ""},
    {"PicturesOverTheMemoryBudget", OrdinaryHeader(65535, 65535, 65535),
     testflic::LimitMessageStart("an unnamed file", "65535 frames of 65535 x 65535 pixels (256.0 TiB)")},
};

class OrdinaryHostile : public ::testing::TestWithParam<OrdinaryCase> {};

TEST_P(OrdinaryHostile, EndsInItsMessage)
{
    CFlicFile flic;
    const std::string message = testflic::LoadFailure(flic, GetParam().file);
    EXPECT_TRUE(testflic::MessageMatches(message, GetParam().message)) << message;
    if (flic.GetFrameCount() > 0) {
        EXPECT_TRUE(flic.IsOrdinary());
    }
}

INSTANTIATE_TEST_SUITE_P(OrdinaryFiles, OrdinaryHostile, ::testing::ValuesIn(kOrdinaryCases), testflic::CaseName());

}  // namespace
