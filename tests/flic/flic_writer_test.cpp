// The grid FLC writer: its chunk coders on frames made to be hard, and whole files read back by
// the strict reference decoder (with either start of a delta frame) and by the loader.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "flic/flic_writer.h"
#include "tests/support/case_name.h"
#include "tests/support/load_helpers.h"
#include "tests/support/reference_decoder.h"

namespace {

using reference::Bytes;
using reference::DeltaStart;

// --- The delta and run-length coders on frames made to be hard ---------------------------------

struct FramePair {
    // Both pictures hold w * h bytes, row by row; the delta leads from previous to current.
    Bytes previous, current;
};

struct CoderCase {
    const char* name;
    int width, height;
    std::function<FramePair(int w, int h)> make;
};

// The sequence of std::mt19937 is fixed by the standard, so a seed gives the same bytes
// everywhere. A small `values` makes equal neighbours common, which gives the coders runs to find.
Bytes Random(std::size_t n, unsigned seed, int values)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (BYTE& v : b)
        v = static_cast<BYTE>(rng() % static_cast<unsigned>(values));
    return b;
}

// Copies `from` and changes a share of its pixels, in runs of random length.
Bytes Mutate(const Bytes& from, unsigned seed, double share, int values)
{
    std::mt19937 rng(seed);
    Bytes b = from;
    std::uniform_real_distribution<double> chance(0, 1);
    for (std::size_t i = 0; i < b.size();) {
        // One draw decides for a whole run of 1 to 40 pixels. A changed pixel may be given its old
        // value again, so the real share of changes is below `share`, by about half when values is
        // 2.
        const std::size_t run = 1 + rng() % 40;
        if (chance(rng) < share)
            for (std::size_t k = i; k < std::min(b.size(), i + run); ++k)
                b[k] = static_cast<BYTE>(rng() % static_cast<unsigned>(values));
        i += run;
    }
    return b;
}

// The cast comes before the multiplication, so the product is formed as std::size_t. At(w, 0, h)
// is one past the last pixel and serves as the picture's size.
std::size_t At(int w, int x, int y)
{
    return static_cast<std::size_t>(y) * w + x;
}

// Each delta has to be right from two starting pictures, the fill (the previous frame's top-left
// pixel) and a copy of the previous frame. Most of these pairs contain pixels that one start
// already has right and the other has not.
const CoderCase kCoderCases[] = {
    {"IdenticalAllFill", 8, 4,
     [](int w, int h) { return FramePair{Bytes(At(w, 0, h), 9), Bytes(At(w, 0, h), 9)}; }},
    {"IdenticalPictures", 9, 5,
     [](int w, int h) {
         Bytes b = Random(At(w, 0, h), 1, 4);
         return FramePair{b, b};
     }},
    {"OnlyLastLineChanges", 10, 6,
     [](int w, int h) {
         Bytes p = Random(At(w, 0, h), 2, 4), c = p;
         // Flipping the lowest bit is certain to change the pixel and keeps it within 0 to 3.
         c[At(w, 3, h - 1)] ^= 1;
         return FramePair{p, c};
     }},
    {"UnchangedLastLineOverBlankLine", 6, 6,
     [](int w, int h) {
         Bytes p(At(w, 0, h), 0), c = p;
         p[At(w, 2, 1)] = 3;
         c[At(w, 2, 1)] = 4;
         p[At(w, 1, 4)] = c[At(w, 1, 4)] = 5;
         return FramePair{p, c};
     }},
    {"OddWidthLastPixel", 7, 3,
     [](int w, int h) {
         // Packets draw pairs, so on a width of 7 the pixel at x = 6 is left over. The three lines
         // need it set, cleared and kept.
         Bytes p(At(w, 0, h), 0), c = p;
         c[At(w, w - 1, 0)] = 6;  // set against the fill
         p[At(w, w - 1, 1)] = 6;  // back to the fill, from a copy's point of view
         p[At(w, w - 1, 2)] = c[At(w, w - 1, 2)] = 8;  // kept
         return FramePair{p, c};
     }},
    {"TailBackToFill", 12, 2,
     [](int w, int h) {
         // The fill is 1, so the tail is already right for a decoder that starts from it, but a
         // copy still holds 2 there and needs the pixels written.
         Bytes p(At(w, 0, h), 1), c = p;
         for (int x = 6; x < w; ++x)
             p[At(w, x, 0)] = 2;  // the tail returns to the fill value
         return FramePair{p, c};
     }},
    {"FillUnlikeTheBackground", 16, 8,
     [](int w, int h) {
         // c is copied before p[0] is set, so the first pixel also changes, from 3 to 255.
         Bytes p(At(w, 0, h), 255), c = p;
         p[0] = 3;  // the fill is 3, the picture mostly 255
         c[At(w, 5, 2)] = 7;
         return FramePair{p, c};
     }},
    {"LongRunsAndSpans", 1021, 3,
     [](int w, int h) {
         Bytes p = Random(At(w, 0, h), 3, 256), c = p;
         // 400 equal pixels are 200 words, and a signed count byte repeats at most 128.
         for (int x = 0; x < 400; ++x)
             c[At(w, x, 0)] = 5;  // a repeated word longer than one run packet
         // 700 pixels are 350 words, against at most 127 in a literal packet. The step of 7 makes
         // each word differ from the next, so none can be coded as a repeat.
         for (int x = 300; x < 1000; ++x)
             c[At(w, x, 1)] = static_cast<BYTE>(x * 7 + 1);  // literals longer than one packet
         c[At(w, 1020, 2)] ^= 1;  // after 1020 kept pixels: several skip packets
         return FramePair{p, c};
     }},
    {"ChangesPastOneSkipPacketsReach", 1100, 14,
     [](int w, int h) {
         // One column skip says at most 254 pixels: each line's one change lies just before,
         // at or past the reach of one or several.
         constexpr int kKept[] = {252, 253, 254, 255, 256, 257, 258, 259, 508, 509, 510, 511, 1019, 1020};
         // kKept has one entry per line, so the case's height of 14 must match its length, and its
         // width must exceed 1020.
         Bytes p = Random(At(w, 0, h), 13, 4), c = p;
         for (int y = 0; y < h; ++y)
             c[At(w, kKept[y], y)] ^= 1;
         return FramePair{p, c};
     }},
    {"SkipOverLongerThanOneWord", 1, 40000,
     [](int w, int h) {
         // One word skips at most 16384 lines, so the 39998 lines before the change are more than
         // one can cover. The line after the change must be kept as well.
         Bytes p = Random(At(w, 0, h), 4, 3), c = p;
         c[At(w, 0, h - 2)] ^= 1;
         return FramePair{p, c};
     }},
    {"DenseNoise", 301, 9,
     [](int w, int h) {
         // Two unrelated noise pictures, where hardly anything can be skipped or repeated.
         return FramePair{Random(At(w, 0, h), 5, 256), Random(At(w, 0, h), 6, 256)};
     }},
    {"SparseOddWidth", 255, 40,
     [](int w, int h) {
         Bytes p = Random(At(w, 0, h), 7, 3);
         return FramePair{p, Mutate(p, 8, 0.1, 3)};
     }},
    {"HalfChangedEvenWidth", 256, 40,
     [](int w, int h) {
         Bytes p = Random(At(w, 0, h), 9, 2);
         return FramePair{p, Mutate(p, 10, 0.5, 2)};
     }},
    {"SparseNarrow", 3, 50,
     [](int w, int h) {
         // At width 3 a line has one pair and one leftover pixel, so changes keep hitting the
         // row's end.
         Bytes p = Random(At(w, 0, h), 11, 2);
         return FramePair{p, Mutate(p, 12, 0.3, 2)};
     }},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const CoderCase& c, std::ostream* os)
{
    *os << c.name;
}

class Coder : public testing::TestWithParam<CoderCase> {};

TEST_P(Coder, DeltaReproducesTheFrameWithEitherStart)
{
    const CoderCase& c = GetParam();
    const FramePair f = c.make(c.width, c.height);
    // The frame is coded once, and the same payload is decoded from both starts; the coder is not
    // told which one a reader will use.
    const Bytes payload = CFlicWriter::EncodeDeltaFlc(f.previous.data(), f.current.data(), c.width, c.height);
    for (DeltaStart start : {DeltaStart::fill, DeltaStart::copy}) {
        Bytes decoded(f.current.size(), 0);
        reference::DecodeDeltaFlc(payload, f.previous, decoded, c.width, c.height, start);
        EXPECT_TRUE(decoded == f.current) << (start == DeltaStart::fill ? "fill" : "copy");
    }
}

TEST_P(Coder, ByteRunReproducesTheFrame)
{
    const CoderCase& c = GetParam();
    const FramePair f = c.make(c.width, c.height);
    Bytes decoded(f.current.size(), 0);
    // Whole-frame coding takes only the current picture, so the previous one plays no part here.
    const Bytes payload = CFlicWriter::EncodeByteRun(f.current.data(), c.width, c.height);
    reference::DecodeByteRun(payload, decoded, c.width, c.height);
    EXPECT_TRUE(decoded == f.current);
}

INSTANTIATE_TEST_SUITE_P(FramePairs, Coder, testing::ValuesIn(kCoderCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(DeltaCoder, CodesNothingWhenEveryPixelIsTheFillInBothFrames)
{
    const Bytes blank(64, 9);
    // Fill and copy both give the finished picture already, so the payload is just a group count
    // of 0.
    EXPECT_EQ(CFlicWriter::EncodeDeltaFlc(blank.data(), blank.data(), 8, 8), (Bytes{0, 0}));
}


// --- Whole files --------------------------------------------------------------------------------

struct Grid {
    int width, height, rows, cols;
};

reference::Palette TestPalette()
{
    reference::Palette p{};
    // Each entry fits in 24 bits, the size of a palette triple, so it can come back from a file
    // unchanged.
    for (DWORD i = 0; i < 256; ++i)
        p[i] = (i * 7) | (255 - i) << 8 | (i * 13 % 256) << 16;
    return p;
}

// `frames` must hold exactly rows * cols pictures, because Close throws when some are missing and
// WriteFrame throws when there is one too many.
Bytes WriteFile(const Grid& g, const std::vector<Bytes>& frames, CFlicWriter::Encoding encoding)
{
    CMemorySink out;
    const reference::Palette palette = TestPalette();
    CFlicWriter writer(out, g.width, g.height, g.rows, g.cols, palette.data(), encoding);
    for (const Bytes& f : frames)
        writer.WriteFrame(f.data());
    writer.Close();
    return out.m_bytes;
}

unsigned Word(const Bytes& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8;
}

unsigned long Dword(const Bytes& b, std::size_t at)
{
    return Word(b, at) | static_cast<unsigned long>(Word(b, at + 2)) << 16;
}

// Sparse changes from frame to frame, so the smaller coding mixes deltas and whole frames.
std::vector<Bytes> Frames(const Grid& g, unsigned seed)
{
    std::vector<Bytes> frames;
    Bytes f = Random(At(g.width, 0, g.height), seed, 5);
    for (int k = 0; k < g.rows * g.cols; ++k) {
        // Each picture is made from the one before. Every third one is full-range noise, which a
        // delta can hardly shorten, and the others change about a fifth of their runs.
        f = k % 3 == 2 ? Random(f.size(), seed + k, 256) : Mutate(f, seed + k, 0.2, 5);
        frames.push_back(f);
    }
    return frames;
}

TEST(FlicWriter, HeaderHoldsTheGridSpeedAndFrameOffsets)
{
    const Grid g{5, 3, 3, 2};
    const Bytes file = WriteFile(g, Frames(g, 1), CFlicWriter::encodeSmaller);
    EXPECT_EQ(Dword(file, 0), file.size());
    EXPECT_EQ(Word(file, 4), 0xAF12u);
    EXPECT_EQ(Word(file, 6), 6u);  // frames
    EXPECT_EQ(Word(file, 8), 5u);
    EXPECT_EQ(Word(file, 10), 3u);
    EXPECT_EQ(Word(file, 12), 8u);    // depth
    EXPECT_EQ(Dword(file, 16), 40u);  // speed, ms
    // Rows are stored as a count and columns as the last index: 3 rows by 2 columns give 3 and 1.
    EXPECT_EQ(Word(file, 96), 3u);    // rows
    EXPECT_EQ(Word(file, 98), 1u);    // lastColumn
    // oframe1 is the first frame; oframe2 the second, right after the first.
    EXPECT_EQ(Dword(file, 80), 128u);
    // A frame starts with its own size, so the size read at 128 leads to the second frame. Its
    // type word follows four bytes in.
    EXPECT_EQ(Dword(file, 84), 128u + Dword(file, 128));
    EXPECT_EQ(Word(file, Dword(file, 84) + 4), 0xF1FAu);
}

TEST(FlicWriter, SingleFrameFileHasNoSecondFrameOffset)
{
    const Grid g{4, 4, 1, 1};
    const Bytes file = WriteFile(g, Frames(g, 2), CFlicWriter::encodeSmaller);
    EXPECT_EQ(Dword(file, 80), 128u);
    EXPECT_EQ(Dword(file, 84), 0u);
}

struct FileCase {
    const char* name;
    Grid grid;
    CFlicWriter::Encoding encoding;
};

// Odd and even widths are both here because only an odd width leaves a pixel that pairs cannot
// reach.
const FileCase kFileCases[] = {
    {"SmallerOddWidth", {7, 5, 2, 3}, CFlicWriter::encodeSmaller},
    {"SmallerEvenWidth", {16, 9, 3, 4}, CFlicWriter::encodeSmaller},
    {"DeltaOddWidth", {7, 5, 2, 3}, CFlicWriter::encodeDelta},
    {"ByteRun", {9, 4, 1, 5}, CFlicWriter::encodeByteRun},
};

class WrittenFile : public testing::TestWithParam<FileCase> {};

TEST_P(WrittenFile, DecodesToItsFramesWithEitherDeltaStartAndThroughTheLoader)
{
    const FileCase& c = GetParam();
    const std::vector<Bytes> frames = Frames(c.grid, 3);
    const Bytes file = WriteFile(c.grid, frames, c.encoding);
    // The file is decoded three times, by the reference with each start and then by the loader, so
    // an error shared by the writer and one reader does not go unseen.
    for (DeltaStart start : {DeltaStart::fill, DeltaStart::copy}) {
        const reference::File decoded = reference::Decode(file, start);
        ASSERT_EQ(decoded.frames.size(), frames.size());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            EXPECT_EQ(decoded.frames[k].pixels, frames[k]) << "frame " << k;
            // Only the first frame carries a palette chunk, so the later frames have to inherit
            // it.
            EXPECT_EQ(decoded.frames[k].palette, TestPalette()) << "frame " << k;
        }
    }
    CFlicFile flic;
    testflic::LoadBytes(flic, file);
    ASSERT_EQ(flic.GetFrameCount(), static_cast<LONGLONG>(frames.size()));
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const BYTE* p = flic.GetFramePixels(k);
        EXPECT_EQ(Bytes(p, p + frames[k].size()), frames[k]) << "frame " << k;
    }
}

TEST_P(WrittenFile, CodesEachFrameAsAsked)
{
    const FileCase& c = GetParam();
    const std::vector<Bytes> frames = Frames(c.grid, 4);
    const reference::File decoded = reference::Decode(WriteFile(c.grid, frames, c.encoding), DeltaStart::fill);
    // The first frame is a palette (4) and a whole picture (15) in all the encodings, encodeDelta
    // included, as it has no frame before it.
    EXPECT_EQ(decoded.frames[0].chunkTypes, (std::vector<unsigned>{4, 15}));
    for (std::size_t k = 1; k < frames.size(); ++k) {
        LONGLONG lastPixelWords = 0;
        const Bytes& prev = frames[k - 1];
        const std::size_t delta =
            CFlicWriter::EncodeDeltaFlc(prev.data(), frames[k].data(), c.grid.width, c.grid.height, &lastPixelWords).size();
        const std::size_t whole = CFlicWriter::EncodeByteRun(frames[k].data(), c.grid.width, c.grid.height).size();
        // For encodeSmaller this repeats the writer's choice: a delta (7) if it needs no
        // last-pixel word and is no longer than the whole frame, with a tie going to the delta;
        // otherwise the whole frame.
        unsigned expected = c.encoding == CFlicWriter::encodeDelta     ? 7
                            : c.encoding == CFlicWriter::encodeByteRun ? 15
                            : (lastPixelWords == 0 && delta <= whole) ? 7
                                                                      : 15;
        EXPECT_EQ(decoded.frames[k].chunkTypes, (std::vector<unsigned>{expected})) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, WrittenFile, testing::ValuesIn(kFileCases), testflic::CaseName());

TEST(FlicWriter, SmallerCodingNeverWritesALastPixelWord)
{
    // ffmpeg puts a last-pixel word past the line's visible end. On an odd width, a frame whose
    // last column changes is coded whole; one that leaves it to the fill stays a delta.
    const Grid g{7, 4, 1, 3};
    Bytes first(At(7, 0, 4), 0);
    Bytes lastColumn = first, inside = first;
    // x = 6 is the unpaired pixel of a row of 7. Setting it to 9 takes a last-pixel word, and so
    // does clearing it again in the next frame.
    lastColumn[At(7, 6, 2)] = 9;
    inside[At(7, 2, 1)] = 9;
    const reference::File decoded =
        reference::Decode(WriteFile(g, {first, lastColumn, inside}, CFlicWriter::encodeSmaller), DeltaStart::copy);
    EXPECT_EQ(decoded.frames[1].chunkTypes, (std::vector<unsigned>{15}));
    EXPECT_EQ(decoded.frames[2].chunkTypes, (std::vector<unsigned>{15}));  // from a non-blank last column
    // Here the last column is 0 in all three frames, which is also the fill, so both later frames
    // can be deltas.
    const reference::File again =
        reference::Decode(WriteFile(g, {first, inside, inside}, CFlicWriter::encodeSmaller), DeltaStart::copy);
    EXPECT_EQ(again.frames[1].chunkTypes, (std::vector<unsigned>{7}));
    EXPECT_EQ(again.frames[2].chunkTypes, (std::vector<unsigned>{7}));
}

TEST(FlicWriter, RefusesGeometryItCannotWrite)
{
    // 256 x 257 is 65792 frames, more than a 16-bit count can hold. The other four break a single
    // limit each: no width, a height of 32768, no rows, and 32768 rows.
    const Grid bad[] = {{0, 4, 1, 1}, {4, 32768, 1, 1}, {4, 4, 0, 3}, {4, 4, 256, 257}, {4, 4, 32768, 1}};
    const reference::Palette palette = TestPalette();
    for (const Grid& g : bad) {
        CMemorySink out;
        EXPECT_THROW(CFlicWriter(out, g.width, g.height, g.rows, g.cols, palette.data()), CFileError)
            << g.width << "x" << g.height << " " << g.rows << "x" << g.cols;
        EXPECT_NE(CFlicWriter::GeometryError(g.width, g.height, g.rows, g.cols), nullptr);
    }
    // These sit exactly on the limits: 255 x 257 is 65535 frames, and 32768 columns are stored as
    // a last index of 32767.
    EXPECT_EQ(CFlicWriter::GeometryError(32767, 1, 255, 257), nullptr);
    EXPECT_EQ(CFlicWriter::GeometryError(1, 1, 1, 32768), nullptr);
}

TEST(FlicWriter, ReportsMisuseAndAFailingSink)
{
    const reference::Palette palette = TestPalette();
    const Bytes frame(4, 1);
    {
        CMemorySink out;
        CFlicWriter writer(out, 2, 2, 1, 2, palette.data());
        writer.WriteFrame(frame.data());
        // The grid needs two frames and has one. The refused Close must leave the writer usable,
        // since the missing frame is written next.
        EXPECT_THROW(writer.Close(), std::logic_error);
        writer.WriteFrame(frame.data());
        EXPECT_THROW(writer.WriteFrame(frame.data()), std::logic_error);
    }
    // A sink that takes nothing raises its own failure.
    struct Refusing : CMemorySink {
        void Write(const void*, std::size_t) override { Fail("refused"); }
    } refusing;
    try {
        CFlicWriter(refusing, 2, 2, 1, 1, palette.data());
        // Reached only if building the writer raises nothing; without it the test would then pass
        // unnoticed.
        ADD_FAILURE() << "no failure raised";
    } catch (const CFileError& e) {
        EXPECT_EQ(e.m_strMessage, "An error occurred while writing memory: refused.");
    }
}

}  // namespace
