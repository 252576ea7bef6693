// The chunk decoders on small hand-made files. Frame 0 holds a known picture and palette; frame
// 1 holds the chunk under test, so frame 0 is its previous frame.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"
#include "tests/support/message_box_recorder.h"

namespace {

using testflic::Bytes;
using testflic::ByteWriter;
using testflic::Chunk;
using testflic::ChunkSized;
using testflic::Frame;

// The cases below work out their row ends and clipped runs for 10 x 6, so changing either size
// means reworking them. PrevPixel also needs W to be at most 20 and 20 * (H - 1) + W to be at most
// 255, or its values would repeat or wrap.
constexpr int W = 10;
constexpr int H = 6;

// Frame 0's picture: every pixel distinct and non-zero; the top-left pixel is 1.
BYTE PrevPixel(int x, int y)
{
    // The step of 20 leaves gaps between rows: row 0 holds 1 to 10, row 1 holds 21 to 30, and the
    // last pixel (9, 5) is 110. A pixel taken from the wrong row or column therefore shows as a
    // wrong value.
    return static_cast<BYTE>(20 * y + x + 1);
}

// Makes a grid of one row and two columns; lastColumn is an index, so 1 means two frames. Frame 0
// is drawn by a literal BYTE_RUN chunk, so tests built on this also depend on that decoder.
Bytes TwoFrameFile(const std::vector<Bytes>& frame1Chunks, int width = W, int height = H)
{
    Bytes picture;
    // Same formula as PrevPixel, which the expected pictures use; the two must change together.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.push_back(static_cast<BYTE>(20 * y + x + 1));
    return testflic::File({.width = width, .height = height, .rows = 1, .lastColumn = 1},
                          {Frame({Chunk(FLI_BYTE_RUN, testflic::ByteRunLiteral(width, height, picture))}),
                           Frame(frame1Chunks)});
}

// px is stored row by row without padding. It must hold W * H bytes before at or copyLine is
// called, because at checks no range.
struct Picture {
    Bytes px;
    BYTE& at(int x, int y) { return px[static_cast<std::size_t>(y * W + x)]; }
    // Gives a line what a line skip must leave there: the previous frame's pixels, not the fill.
    void copyLine(int y)
    {
        for (int x = 0; x < W; ++x)
            at(x, y) = PrevPixel(x, y);
    }
};

Bytes Frame1Pixels(const CFlicFile& flic)
{
    return Bytes(flic.GetFramePixels(1), flic.GetFramePixels(1) + W * H);
}

// ---- DELTA_FLC ----

struct DeltaCase {
    const char* name;
    Bytes payload;                             // after the chunk header
    std::function<void(Picture&)> expected;   // applied to a picture holding the fill value
};

class DeltaFlc : public ::testing::TestWithParam<DeltaCase> {};

TEST_P(DeltaFlc, DecodesAgainstTheFillAndThePreviousFrame)
{
    const DeltaCase& c = GetParam();
    CFlicFile flic;
    testflic::LoadBytes(flic, TwoFrameFile({Chunk(FLI_DELTA_FLC, c.payload)}));
    // The fill is 1, frame 0's top-left pixel. Each case then sets only what its payload copies or
    // draws, so a pixel it leaves out must decode to 1.
    Picture expected{Bytes(W * H, PrevPixel(0, 0))};
    c.expected(expected);
    EXPECT_EQ(Frame1Pixels(flic), expected.px);
}

// A payload opens with its group count. A group is a run of words sorted by their top two bits,
// ending at a word with both bits clear, which is the packet count. Each packet is a column skip,
// a signed count and its pixels. A line skip is a negative word: -3 is 0xFFFD, whose top bits are
// 11.
const DeltaCase kDeltaCases[] = {
    {"NoLinesFillsWithThePreviousTopLeftPixel", ByteWriter().u16(0), [](Picture&) {}},
    {"LineSkipCopiesLinesAndTheNextGroupStartsAfterTheSkippedLine",
     // group 1: skip 3 lines, 0 packets (line 3 keeps the fill); group 2 on line 4.
     ByteWriter().u16(2).s16(-3).u16(0).u16(1).bytes({0, 1, 0xAA, 0xBB}),
     [](Picture& p) {
         p.copyLine(0), p.copyLine(1), p.copyLine(2);
         p.at(0, 4) = 0xAA, p.at(1, 4) = 0xBB;
     }},
    {"SkipWordsAddUp", ByteWriter().u16(1).s16(-2).s16(-3).u16(1).bytes({1, 1, 7, 8}),
     [](Picture& p) {
         for (int y = 0; y < 5; ++y)
             p.copyLine(y);
         // The packet's column skip of 1 copies pixel 0, so the pair lands at x = 1 and 2.
         p.at(0, 5) = PrevPixel(0, 5), p.at(1, 5) = 7, p.at(2, 5) = 8;
     }},
    {"LastPixelWordSetsTheCurrentLinesLastPixel", ByteWriter().u16(1).s16(-2).u16(0x8007).u16(0),
     [](Picture& p) {
         p.copyLine(0), p.copyLine(1);
         p.at(W - 1, 2) = 7;
     }},
    {"ColumnSkipCopiesThenLiteralWords", ByteWriter().u16(1).u16(1).bytes({4, 2, 'a', 'b', 'c', 'd'}),
     [](Picture& p) {
         // Skipped columns take the previous frame's pixels; leaving them alone would show the
         // fill.
         for (int x = 0; x < 4; ++x)
             p.at(x, 0) = PrevPixel(x, 0);
         // Counts are in words of two pixels, so a count of 2 brings four bytes.
         p.at(4, 0) = 'a', p.at(5, 0) = 'b', p.at(6, 0) = 'c', p.at(7, 0) = 'd';
     }},
    {"NegativeCountRepeatsTheWord", ByteWriter().u16(1).u16(1).bytes({0, static_cast<unsigned>(-3 & 0xFF), 'a', 'b'}),
     [](Picture& p) {
         // A count of -3 is followed by one pair, drawn three times over x = 0 to 5; the other
         // four pixels keep the fill.
         for (int x = 0; x < 6; ++x)
             p.at(x, 0) = (x % 2 == 0) ? 'a' : 'b';
     }},
    {"ZeroCountOnlySkipsColumns", ByteWriter().u16(1).u16(2).bytes({2, 0, 1, 1, 'z', 'y'}),
     [](Picture& p) {
         // The first packet skips 2 and has no pixel bytes, so the next packet follows it at once
         // and its skip of 1 leads to x = 3.
         p.at(0, 0) = PrevPixel(0, 0), p.at(1, 0) = PrevPixel(1, 0), p.at(2, 0) = PrevPixel(2, 0);
         p.at(3, 0) = 'z', p.at(4, 0) = 'y';
     }},
    {"WordOfKind01IsConsumedAndDoesNothing", ByteWriter().u16(1).u16(0x4123).u16(1).bytes({0, 1, 5, 6}),
     [](Picture& p) { p.at(0, 0) = 5, p.at(1, 0) = 6; }},
    {"PacketsPastTheRowEndContinueOnTheNextRow", ByteWriter().u16(1).u16(1).bytes({8, 2, 1, 2, 3, 4}),
     [](Picture& p) {
         for (int x = 0; x < 8; ++x)
             p.at(x, 0) = PrevPixel(x, 0);
         // From x = 8 the four bytes take offsets 8 to 11 of the picture; offsets 10 and 11 are
         // the first two pixels of row 1.
         p.at(8, 0) = 1, p.at(9, 0) = 2, p.at(0, 1) = 3, p.at(1, 1) = 4;
     }},
    {"WritesPastThePictureAreDropped",
     // line skip 5 reaches the last line; a run of 128 pairs from x = 6 runs off the picture.
     ByteWriter().u16(1).s16(-5).u16(1).bytes({6, 0x80, 9, 9}),
     [](Picture& p) {
         for (int y = 0; y < 5; ++y)
             p.copyLine(y);
         for (int x = 0; x < 6; ++x)
             p.at(x, 5) = PrevPixel(x, 5);
         // The count 0x80 is -128, or 256 pixels. They start at offset 56 of 60, so only four are
         // kept.
         for (int x = 6; x < W; ++x)
             p.at(x, 5) = 9;
     }},
    {"SkipsPastTheLastLineAndMoreGroupsThanLinesAreHarmless",
     ByteWriter().u16(9).s16(-16384).u16(1).bytes({0, 1, 1, 1}).u16(0).u16(0x80FF).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0)
         .u16(0),
     [](Picture& p) {
         // -16384 is 0xC000, the longest skip one word can hold; it copies all six lines and
         // stops. The packet in the same group, the last-pixel word 0x80FF and the eight further
         // groups then have no line to change.
         for (int y = 0; y < H; ++y)
             p.copyLine(y);
     }},
    {"LastPixelOnTheLastLine", ByteWriter().u16(1).s16(-5).u16(0x8042).u16(0),
     [](Picture& p) {
         for (int y = 0; y < 5; ++y)
             p.copyLine(y);
         // This is offset 59, the last byte of the picture.
         p.at(W - 1, 5) = 0x42;
     }},
};

INSTANTIATE_TEST_SUITE_P(Payloads, DeltaFlc, ::testing::ValuesIn(kDeltaCases),
                         testflic::CaseName());

// The word delta of a grid file as its rule reads: fill the whole picture with the previous
// frame's top-left pixel, then apply the groups in order, every position linear and clipped. The
// decoder fills as it goes instead; on any chunk both must end in the same picture.
Bytes DeltaByTheRule(const Bytes& payload, const Bytes& prev)
{
    const LONGLONG size = W * H;
    Bytes px(static_cast<std::size_t>(size), prev[0]);
    std::size_t at = 0;
    // Reading past the payload gives 0. A zero word has its top bits clear and counts as zero
    // packets, so a payload that is cut short still ends the loop over the words.
    auto u8 = [&]() -> BYTE { return at < payload.size() ? payload[at++] : BYTE{0}; };
    // The low byte is read in its own statement because C++ does not fix which operand of | is
    // evaluated first; with both reads in one expression the bytes could be swapped.
    auto u16 = [&] { const unsigned lo = u8(); return static_cast<WORD>(lo | u8() << 8); };
    auto put = [&](LONGLONG i, BYTE v) {
        if (i >= 0 && i < size)
            px[static_cast<std::size_t>(i)] = v;
    };
    // The group count is signed, so 0xFFFF is -1 and gives no groups.
    const int groups = static_cast<SHORT>(u16());
    // y stays between 0 and H, since both steps that advance it are clamped. H means below the
    // picture, where packets are still read but draw nothing.
    LONGLONG y = 0;
    for (int g = 0; g < groups; ++g) {
        WORD op;
        for (;;) {
            op = u16();
            // This word stays in op and serves as the packet count of the loop below.
            if (op >> 14 == 0)
                break;
            if (op >> 14 == 3) {
                const LONGLONG end = std::min<LONGLONG>(y - static_cast<SHORT>(op), H);
                for (LONGLONG i = y * W; i < end * W; ++i)
                    put(i, prev[static_cast<std::size_t>(i)]);
                y = std::max(y, end);
            } else if (op >> 14 == 2 && y < H) {
                put(y * W + W - 1, static_cast<BYTE>(op));
            }
        }
        LONGLONG x = 0;
        for (unsigned p = 0; p < op; ++p) {
            const unsigned skip = u8();
            // The range is tested here as well as in put, because prev is read before put can
            // reject the position.
            for (unsigned t = 0; t < skip && y < H; ++t)
                if (y * W + x + t < size)
                    put(y * W + x + t, prev[static_cast<std::size_t>(y * W + x + t)]);
            x += skip;
            // The count byte is signed: 0xFD is -3, a repeated pair, while 3 is three literal
            // words.
            const int n = static_cast<signed char>(u8());
            if (n > 0) {
                // The bytes are consumed even when nothing can be drawn; otherwise the next packet
                // would be read from the middle of this one.
                for (int t = 0; t < 2 * n; ++t) {
                    const BYTE v = u8();
                    if (y < H)
                        put(y * W + x + t, v);
                }
                x += 2 * n;
            } else if (n < 0) {
                const BYTE a = u8(), b = u8();
                for (int t = 0; t < -2 * n; ++t)
                    if (y < H)
                        put(y * W + x + t, t % 2 == 0 ? a : b);
                x += -2 * n;
            }
        }
        // A group uses up its line even with zero packets.
        y = std::min<LONGLONG>(y + 1, H);
    }
    return px;
}

TEST(DeltaFlcFill, MadeAsTheDecodingGoesEndsAsIfMadeFirst)
{
    Bytes prev;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            prev.push_back(PrevPixel(x, y));
    // With a fixed seed the same 500 payloads come on each run, so the round number in a failure
    // is enough to find its payload again.
    std::uint32_t seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after very few
        // steps; the lowest one just alternates.
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 500; ++round) {
        // Groups of skips, last-pixel words and packets with column skips past rows and literal
        // and repeated runs, the positions jumping back and forth.
        ByteWriter w;
        const unsigned groups = 1 + next(6);
        w.u16(groups);
        for (unsigned g = 0; g < groups; ++g) {
            // One group in three starts with a skip of 1 to 3 lines; 0x10000 - 3 is 0xFFFD, or -3.
            // These words have to come before the packet count, which ends them.
            if (next(3) == 0)
                w.u16(0x10000 - (1 + next(3)));
            if (next(3) == 0)
                w.u16(0x8000 | next(256));
            const unsigned packets = next(4);
            w.u16(packets);
            for (unsigned p = 0; p < packets; ++p) {
                // One skip in three may be as long as 39 columns, almost four rows. The next group
                // then starts above pixels already drawn, which a fill made during decoding must
                // not overwrite.
                w.u8(next(3) == 0 ? next(40) : next(4));
                // The count runs from -4 to 4, so literal, repeated and empty packets all occur.
                const int n = static_cast<int>(next(9)) - 4;
                w.s8(n);
                // A literal count n needs 2 * n bytes, a repeat needs one pair and a zero count
                // none. The values 200 to 249 do not occur in the previous frame, so a drawn pixel
                // cannot pass for a copied one or for the fill.
                for (int t = 0; t < (n > 0 ? 2 * n : n < 0 ? 2 : 0); ++t)
                    w.u8(200 + next(50));
            }
        }
        const Bytes payload = w.data();
        CFlicFile flic;
        testflic::LoadBytes(flic, TwoFrameFile({Chunk(FLI_DELTA_FLC, payload)}));
        const Bytes decoded(flic.GetFramePixels(1), flic.GetFramePixels(1) + W * H);
        ASSERT_EQ(decoded, DeltaByTheRule(payload, prev)) << "round " << round;
    }
}

TEST(DeltaFlcChunkEnd, SurplusIsDiscardedAndAShortSizeReadsNothingBack)
{
    // A palette chunk after the delta shows where the next chunk header was read.
    const Bytes palette = Chunk(FLI_COLOR_256, testflic::Color256(3, {0x112233}));
    // Eight bytes of payload, so the exact chunk size would be 14 with the six-byte header.
    const Bytes coded = ByteWriter().u16(1).u16(1).bytes({0, 1, 5, 6});
    // The size field counts the header too, hence the 6 in the first case. The other two sizes are
    // less than the decoder has read by the end of the payload.
    const struct {
        unsigned long size;
        Bytes padding;
    } cases[] = {
        {6 + coded.size() + 5, Bytes(5, 0xEE)},  // surplus: five bytes skipped
        {8, {}},                                 // smaller than used: nothing read back
        {0, {}},
    };
    for (const auto& c : cases) {
        CFlicFile flic;
        testflic::LoadBytes(flic, TwoFrameFile({testflic::Concat({ChunkSized(c.size, FLI_DELTA_FLC, coded), c.padding}),
                                                palette}));
        EXPECT_EQ(flic.GetFramePixels(1)[0], 5) << c.size;
        // The entry is set only if the palette's header was found. The first byte of a triple
        // becomes the lowest byte of the entry, which turns 0x112233 into 0x332211.
        EXPECT_EQ(flic.GetFramePalette(1)[3], 0x332211u) << c.size;
    }
}

TEST(DeltaFlcSingleFrame, TheFrameIsItsOwnPrevious)
{
    // With one frame, the fill takes the frame's own top-left pixel, which is still 0.
    CFlicFile flic;
    testflic::LoadBytes(flic, testflic::File({.width = 4, .height = 2},
                                             {Frame({Chunk(FLI_DELTA_FLC, ByteWriter().u16(1).u16(1).bytes({1, 1, 7, 8}))})}));
    // The column skip copies pixel 0 onto itself, the pair 7, 8 follows, and the rest is the fill
    // of 0.
    EXPECT_EQ(Bytes(flic.GetFramePixels(0), flic.GetFramePixels(0) + 8), (Bytes{0, 7, 8, 0, 0, 0, 0, 0}));
}

// ---- BYTE_RUN ----

struct ByteRunCase {
    const char* name;
    int width, height;
    Bytes payload;
    Bytes expected;
};

class ByteRun : public ::testing::TestWithParam<ByteRunCase> {};

TEST_P(ByteRun, WritesEveryRow)
{
    const ByteRunCase& c = GetParam();
    CFlicFile flic;
    // The palette chunk after it proves the payload ended where the rows did.
    testflic::LoadBytes(flic, testflic::File({.width = c.width, .height = c.height},
                                             {Frame({Chunk(FLI_BYTE_RUN, c.payload),
                                                     Chunk(FLI_COLOR_256, testflic::Color256(0, {0x0A0B0C}))})}));
    EXPECT_EQ(Bytes(flic.GetFramePixels(0), flic.GetFramePixels(0) + c.width * c.height), c.expected);
    EXPECT_EQ(flic.GetFramePalette(0)[0], 0x0C0B0Au);
}

// Each row starts with a count byte that is ignored. After it, a positive count repeats one byte
// and a negative one introduces literal bytes, the opposite of the delta's signs: 0xFD brings
// three literals. In the case of a run past the row end, 5 times 'a' fills a row of 3, the other
// two are dropped, and 'z' starts row 1.
const ByteRunCase kByteRunCases[] = {
    {"RepeatAndLiteralAfterAnIgnoredPacketCount", 8, 1, {0xFF, 5, 'v', 0xFD, 'a', 'b', 'c'},
     {'v', 'v', 'v', 'v', 'v', 'a', 'b', 'c'}},
    {"ZeroCountConsumesItsByteAndWritesNothing", 3, 1, {0, 0, 'x', 3, 'y'}, {'y', 'y', 'y'}},
    {"RunPastTheRowEndEndsTheRow", 3, 2, {0, 5, 'a', 0, 0xFF, 'z', 0xFE, 'y', 'x'}, {'a', 'a', 'a', 'z', 'y', 'x'}},
    {"RunPastThePictureIsDropped", 2, 2, {0, 2, 1, 0, 127, 9}, {1, 1, 9, 9}},
    {"LiteralPastThePictureIsConsumedAndDropped", 2, 1, {0, 0xFC, 1, 2, 3, 4}, {1, 2}},
};

INSTANTIATE_TEST_SUITE_P(Payloads, ByteRun, ::testing::ValuesIn(kByteRunCases),
                         testflic::CaseName());

// ---- COLOR_256 ----

DWORD PrevEntry(int i)
{
    // Neighbouring entries differ in two bytes, so an entry copied from the wrong index is
    // noticed. Entry 5 is 0x7FFA05.
    return static_cast<DWORD>(i) | static_cast<DWORD>(255 - i) << 8 | 0x7Fu << 16;
}

struct PaletteCase {
    const char* name;
    Bytes payload;
    std::function<void(DWORD*)> expected;  // applied to a palette of 0x00ABCDEF entries
};

class Color256 : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(Color256, SetsEntriesAndSkipsBackToThePreviousFrame)
{
    // Frame 0 has the palette PrevEntry; frame 1 first sets every entry to 0xABCDEF, then the case.
    std::vector<unsigned long> prev, other(256, 0xEFCDAB);
    // The chunk helper takes the first file byte as the highest of three, while a loaded entry has
    // it lowest, so the outer bytes are swapped: 0x7FFA05 becomes 0x05FA7F. In the same way
    // 0xEFCDAB loads as 0xABCDEF.
    for (int i = 0; i < 256; ++i)
        prev.push_back((PrevEntry(i) & 0xFF) << 16 | (PrevEntry(i) & 0xFF00) | PrevEntry(i) >> 16);
    CFlicFile flic;
    // Setting all of frame 1's entries first separates two outcomes: an entry the case never
    // reaches stays 0xABCDEF, and one it skips over goes back to frame 0's value.
    testflic::LoadBytes(flic, testflic::File({.width = 1, .height = 1, .rows = 1, .lastColumn = 1},
                                             {Frame({Chunk(FLI_COLOR_256, testflic::Color256(0, prev))}),
                                              Frame({Chunk(FLI_COLOR_256, testflic::Color256(0, other)),
                                                     Chunk(FLI_COLOR_256, GetParam().payload),
                                                     Chunk(FLI_BYTE_RUN, {0, 1, 42})})}));
    DWORD expected[256];
    std::fill(std::begin(expected), std::end(expected), 0x00ABCDEFu);
    GetParam().expected(expected);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(flic.GetFramePalette(1)[i], expected[i]) << "entry " << i;
    EXPECT_EQ(flic.GetFramePixels(1)[0], 42) << "the chunk after it was read from the wrong place";
}

// A packet is a skip, a count and that many three-byte entries. Only skipped entries return to the
// previous frame; those after the last packet stay as they were.
const PaletteCase kPaletteCases[] = {
    {"NoPackets", ByteWriter().u16(0), [](DWORD*) {}},
    {"NegativePacketCountReadsNothingMore", ByteWriter().s16(-1), [](DWORD*) {}},
    {"TripleIsStoredInFileOrderFromTheLowestByte", ByteWriter().u16(1).bytes({5, 1, 0x10, 0x20, 0x30}),
     [](DWORD* p) {
         for (int i = 0; i < 5; ++i)
             p[i] = PrevEntry(i);
         p[5] = 0x302010;
     }},
    {"SkipsRunAcrossPackets", ByteWriter().u16(2).bytes({2, 1, 1, 2, 3, 3, 1, 4, 5, 6}),
     [](DWORD* p) {
         // The first packet ends at entry 3, and the second skips 3 more from there, to entry 6.
         for (int i : {0, 1, 3, 4, 5})
             p[i] = PrevEntry(i);
         p[2] = 0x030201, p[6] = 0x060504;
     }},
    {"CopyCountZeroMeans256", ByteWriter().u16(1).bytes({0, 0}).fill(768, 0x11),
     [](DWORD* p) { std::fill(p, p + 256, 0x111111u); }},
    {"TriplesPastEntry255AreReadAndDropped", ByteWriter().u16(1).bytes({250, 10}).fill(30, 0x22),
     [](DWORD* p) {
         for (int i = 0; i < 250; ++i)
             p[i] = PrevEntry(i);
         // Ten entries from 250 would end at 260. Six are stored, and the other four are still
         // read so that the next chunk is found.
         std::fill(p + 250, p + 256, 0x222222u);
     }},
    {"SkipsPastEntry255SetNothing", ByteWriter().u16(2).bytes({200, 1, 1, 1, 1, 200, 1, 9, 9, 9}),
     [](DWORD* p) {
         for (int i = 0; i < 200; ++i)
             p[i] = PrevEntry(i);
         p[200] = 0x010101;
         // The second skip runs from 201 to 401, so it restores the entries up to 255 and its
         // triple of nines has nowhere to go.
         for (int i = 201; i < 256; ++i)
             p[i] = PrevEntry(i);
     }},
};

INSTANTIATE_TEST_SUITE_P(Payloads, Color256, ::testing::ValuesIn(kPaletteCases),
                         testflic::CaseName());

TEST(ByteRun, LiteralBytesReadBeforeTheFileEndedStayInThePicture)
{
    // A 3-byte literal run from x = 0 of a 2 x 1 picture is clipped; the file ends after its
    // first byte, which is kept as an unclipped run keeps it.
    Bytes file = testflic::Concat({testflic::FileHeader({.width = 2, .height = 1}),
                                   testflic::FrameCounted(1, {ByteWriter().u32(6 + 5).u16(FLI_BYTE_RUN).u8(0).s8(-3).u8(0x5A)})});
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, file), "An attempt was made to access an unnamed file past its end.");
    // The pixel is read after the load has failed, so the failure must leave the frame in place
    // with what was decoded.
    EXPECT_EQ(flic.GetFramePixels(0)[0], 0x5A);
}

// ---- other chunk types ----

// The chunk types of FLI files in a grid file: decoded as ordinary files decode them, not
// reported.
struct FliChunkCase {
    const char* name;
    Bytes chunk;
    std::function<void(Picture&)> expected;  // from frame 0's picture
    // Entry 0 of frame 1's palette afterwards. It is 0 where the chunk sets no colour, since frame
    // 0 has no palette chunk to pass on.
    DWORD entry0;
};

const FliChunkCase kFliChunks[] = {
    // A grid frame that no chunk draws keeps its pixels as they were: zeros.
    {"Color64IsWidened", Chunk(FLI_COLOR_64, ByteWriter().u16(1).u8(0).u8(1).bytes({63, 0, 32})),
     [](Picture& p) { p.px.assign(p.px.size(), 0); }, 0x8200FF},
    {"DeltaFliChangesACopyOfThePreviousFrame",
     Chunk(FLI_DELTA_FLI, ByteWriter().u16(2).u16(1).u8(1).u8(3).s8(-2).u8(0xAB)),
     [](Picture& p) { p.at(3, 2) = p.at(4, 2) = 0xAB; }, 0},
    {"BlackClearsThePicture", Chunk(FLI_BLACK, {}), [](Picture& p) { p.px.assign(p.px.size(), 0); }, 0},
    {"FliCopyIsWidthTimesHeightBytes", ChunkSized(6 + W * H - 2, FLI_COPY, Bytes(W * H, 0x5C)),
     [](Picture& p) { p.px.assign(p.px.size(), 0x5C); }, 0},
};

class GridFliChunk : public ::testing::TestWithParam<FliChunkCase> {};

TEST_P(GridFliChunk, DecodesAsInOrdinaryFiles)
{
    const FliChunkCase& c = GetParam();
    testflic::ChunkTypeRecorder reporter;
    CFlicFile flic;
    // The chunk of an unknown type after it shows where the chunk ended, by being reported.
    testflic::LoadBytes(flic, TwoFrameFile({c.chunk, Chunk(99, {})}), &reporter);
    Picture expected;
    // The starting point is frame 0's picture, not the fill that the DELTA_FLC cases start from.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            expected.px.push_back(PrevPixel(x, y));
    c.expected(expected);
    EXPECT_EQ(Frame1Pixels(flic), expected.px);
    EXPECT_EQ(flic.GetFramePalette(1)[0], c.entry0);
    EXPECT_EQ(reporter.types, std::vector<WORD>{99}) << "the next chunk was read from the wrong place";
}

INSTANTIATE_TEST_SUITE_P(Types, GridFliChunk, ::testing::ValuesIn(kFliChunks), testflic::CaseName());

TEST(UnknownChunk, EachTypeIsReportedOncePerLoadAndItsPayloadSkippedWithNoWindow)
{
    testsupport::MessageBoxRecorder boxes;
    testflic::ChunkTypeRecorder reporter;
    // If this payload were not skipped in full, its 0xFF bytes would be taken for the next chunk
    // header.
    const Bytes unknown = Chunk(99, Bytes(7, 0xFF));
    const Bytes file = testflic::File({.width = 2, .height = 1, .rows = 1, .lastColumn = 1},
                                      {Frame({unknown, Chunk(FLI_BYTE_RUN, {0, 2, 3})}),
                                       Frame({Chunk(18, {1, 2, 3, 4}), unknown, Chunk(18, {})})});
    for (int load = 0; load < 2; ++load) {
        CFlicFile flic;
        testflic::LoadBytes(flic, file, &reporter);
        EXPECT_EQ(flic.GetFramePixels(0)[1], 3);
    }
    // Both types occur twice in the file but appear once for each of the two loads, in the order
    // first met. The reporter is shared by the loads, so what has been reported already is
    // remembered per load.
    EXPECT_EQ(reporter.types, (std::vector<WORD>{99, 18, 99, 18}));
    EXPECT_TRUE(boxes.boxes.empty()) << "the decoder showed a window";
    // Without a reporter the load is silent.
    CFlicFile silent;
    testflic::LoadBytes(silent, file);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(UnknownChunk, SizeBelowItsHeaderSkipsNothing)
{
    CFlicFile flic;
    // A size of 2 is less than the six header bytes already read. Loading has to go on right after
    // the header, where the BYTE_RUN chunk begins.
    testflic::LoadBytes(flic, testflic::File({.width = 1, .height = 1},
                                             {Frame({ChunkSized(2, 99, {}), Chunk(FLI_BYTE_RUN, {0, 1, 8})})}));
    EXPECT_EQ(flic.GetFramePixels(0)[0], 8);
}

}  // namespace
