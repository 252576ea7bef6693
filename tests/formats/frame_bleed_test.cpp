// The bleed of a grid file's frames: every transparent pixel takes the index of an opaque pixel
// nearest to it (the fewest steps to any of the eight neighbours), of equals the lowest, as the
// reference's search outwards finds it, and the bled frame's bits say which pixels are opaque;
// the frames bled while the file loads, on the helpers and on the threads that ask, are those
// bled after it; a load that fails stops the helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/frame_bleed.h"
#include "platform/core/exception.h"
#include "tests/support/flic_writer.h"
#include "tests/support/load_helpers.h"
#include "tests/support/nearest_opaque.h"

namespace {

using namespace testflic;

constexpr unsigned long kKey = 0xFF00FF;

// A grid file of one row of frames of w x h, the palette's entries 255 and those in keyEntries
// the key's colour, the rest other colours.
Bytes GridFile(int w, int h, const std::vector<Bytes>& pixels, const std::vector<unsigned>& keyEntries)
{
    std::vector<unsigned long> entries(256);
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = (i * 0x030507UL + 1) & 0x7F7F7F;
    entries[255] = kKey;
    for (const unsigned i : keyEntries)
        entries[i] = kKey;
    std::vector<Bytes> frames;
    for (std::size_t k = 0; k < pixels.size(); ++k) {
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, entries)));
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(w, h, pixels[k])));
        frames.push_back(Frame(chunks));
    }
    return File({.width = w, .height = h, .rows = 1, .lastColumn = static_cast<int>(pixels.size()) - 1}, frames);
}

// The opaque bits of a bled frame, and those a frame's pixels should give: a bool for each pixel.
std::vector<bool> OpaqueBits(const CBledFrame& bled, int w, int h)
{
    std::vector<bool> bits;
    const std::size_t nRowBytes = CBledFrame::OpaqueRowBytes(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bits.push_back((bled.pOpaque[static_cast<std::size_t>(y) * nRowBytes + static_cast<std::size_t>(x / 8)] >> (x % 8) & 1) != 0);
    return bits;
}

std::vector<bool> OpaqueBits(const BYTE* pPixels, int w, int h, const std::vector<bool>& opaque)
{
    std::vector<bool> bits;
    for (int i = 0; i < w * h; ++i)
        bits.push_back(opaque[pPixels[i]]);
    return bits;
}

// Frame k as bled, checked against the search outwards, bits and all: its indices, or none when
// bleeding changes nothing.
std::vector<BYTE> ExpectBledAsSearched(const CFrameBleed& bleed, const CFlicFile& flic, LONGLONG k, const std::vector<bool>& opaque)
{
    const int w = flic.GetWidth(), h = flic.GetHeight();
    const std::vector<BYTE> expected = NearestOpaqueIndices(w, h, flic.GetFramePixels(k), opaque);
    const CBledFrame bled = bleed.GetBled(k);
    if (expected.empty()) {
        EXPECT_EQ(bled.pIndices, nullptr);
        return {};
    }
    if (bled.pIndices == nullptr) {
        ADD_FAILURE() << "frame " << k << " was not bled";
        return {};
    }
    std::vector<BYTE> got(bled.pIndices, bled.pIndices + w * h);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(OpaqueBits(bled, w, h), OpaqueBits(flic.GetFramePixels(k), w, h, opaque));
    return got;
}

// Random frames of every shape the bleed meets: single rows and columns, frames with no opaque
// pixel, with one, sparse, dense, wholly opaque, opaque blocks with empty rows and columns about
// them, several transparent entries. 20,000 frames, against the search outwards.
TEST(FrameBleed, RandomFramesTakeTheNearestOpaqueIndex)
{
    std::mt19937 random(22);
    const auto below = [&](unsigned n) { return static_cast<int>(random() % n); };
    int nFrames = 0, nBledPixels = 0;
    for (int file = 0; file < 2500; ++file) {
        const int w = 1 + below(file % 4 == 0 ? 3 : 24), h = 1 + below(file % 4 == 1 ? 3 : 24);
        std::vector<unsigned> keyEntries;
        for (int i = below(3); i > 0; --i)
            keyEntries.push_back(static_cast<unsigned>(below(254)));  // never 254, below
        std::vector<bool> opaque(256, true);
        opaque[255] = false;
        for (const unsigned i : keyEntries)
            opaque[i] = false;
        std::vector<BYTE> transparentIndices(keyEntries.begin(), keyEntries.end());
        transparentIndices.push_back(255);
        // Few colours, so that equally near pixels of different indices meet often.
        std::vector<BYTE> colours;
        for (int i = 1 + below(6); i > 0; --i)
            if (const auto index = static_cast<BYTE>(below(255)); opaque[index])
                colours.push_back(index);
        if (colours.empty())
            colours.push_back(254);
        std::vector<Bytes> pixels;
        for (int k = 1 + below(15); k > 0; --k) {
            const int density = std::vector<int>{0, 0, 1, 3, 20, 60, 100, 100}[static_cast<std::size_t>(below(8))];
            const bool bBlock = below(3) == 0;
            const int x0 = below(static_cast<unsigned>(w)), y0 = below(static_cast<unsigned>(h));
            Bytes frame(static_cast<std::size_t>(w * h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const bool bInBlock = x >= x0 && y >= y0 && x < x0 + 1 + w / 3 && y < y0 + 1 + h / 3;
                    const bool bOpaque = bBlock ? bInBlock && below(100) < std::max(density, 50) : below(100) < density;
                    const std::vector<BYTE>& from = bOpaque ? colours : transparentIndices;
                    frame[static_cast<std::size_t>(y * w + x)] = from[static_cast<std::size_t>(below(static_cast<unsigned>(from.size())))];
                }
            pixels.push_back(frame);
        }
        CFlicFile flic;
        LoadBytes(flic, GridFile(w, h, pixels, keyEntries));
        ASSERT_EQ(flic.GetFrameCount(), static_cast<LONGLONG>(pixels.size()));
        CFrameBleed bleed;
        bleed.OnFramesWhole(flic);
        for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k, ++nFrames) {
            SCOPED_TRACE("file " + std::to_string(file) + ", " + std::to_string(w) + " x " + std::to_string(h) +
                         ", frame " + std::to_string(k));
            const std::vector<BYTE> got = ExpectBledAsSearched(bleed, flic, k, opaque);
            if (::testing::Test::HasFailure())
                return;
            nBledPixels += static_cast<int>(std::count_if(got.begin(), got.end(), [&](BYTE i) { return opaque[i]; })) -
                           static_cast<int>(std::count_if(flic.GetFramePixels(k), flic.GetFramePixels(k) + w * h,
                                                          [&](BYTE i) { return opaque[i]; }));
        }
    }
    EXPECT_GE(nFrames, 19000);
    EXPECT_GT(nBledPixels, 100000);
}

// Pixels as far from every opaque one as the map's short words hold (238 steps), and further:
// along a row, and below the band of rows with opaque pixels, where a frame can be known to be
// too far before it is mapped; ties far off; frames near enough before a grid's first far one and
// after it. Each frame against the search outwards.
TEST(FrameBleed, FarPixelsTakeTheNearestOpaqueIndex)
{
    struct COpaquePixel {
        int x, y;
        BYTE index;
    };
    struct CFarCase {
        const char* name;
        int w, h;
        std::vector<std::vector<COpaquePixel>> frames;
    };
    const std::vector<CFarCase> cases = {
        {"a row to the limit, then past it", 241, 2,
         {{{2, 0, 7}}, {{0, 1, 9}, {240, 0, 4}}, {{1, 0, 7}}, {{120, 1, 6}}}},
        {"a row with a tie far off", 481, 2, {{{0, 0, 9}, {480, 1, 4}}, {{240, 0, 7}}}},
        {"a column below the band, to the limit and past it", 3, 300,
         {{{1, 61, 7}}, {{1, 60, 7}}, {{0, 299, 5}, {2, 0, 8}}}},
    };
    std::vector<bool> opaque(256, true);
    opaque[255] = false;
    for (const CFarCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> pixels;
        for (const std::vector<COpaquePixel>& frame : c.frames) {
            Bytes& p = pixels.emplace_back(static_cast<std::size_t>(c.w * c.h), 255);
            for (const COpaquePixel& o : frame)
                p[static_cast<std::size_t>(o.y * c.w + o.x)] = o.index;
        }
        CFlicFile flic;
        LoadBytes(flic, GridFile(c.w, c.h, pixels, {}));
        // No helpers, and in order: each case's first frames are mapped in short words, its far
        // frames again in long ones, and the frames after those in long ones at once.
        CFrameBleed bleed(false);
        bleed.OnFramesWhole(flic);
        for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            ExpectBledAsSearched(bleed, flic, k, opaque);
        }
    }
}

// A grid of frames with a sprite each, large enough that the helpers are still bleeding when the
// rows are asked for: frame k holds a block of colour k % 200 at a place of its own.
Bytes SpriteGrid(int nRows, int nColumns, int nSize)
{
    std::vector<Bytes> frames;
    std::vector<unsigned long> entries(256);
    for (unsigned i = 0; i < 256; ++i)
        entries[i] = i * 0x010101UL;
    entries[255] = kKey;
    for (int k = 0; k < nRows * nColumns; ++k) {
        Bytes pixels(static_cast<std::size_t>(nSize * nSize), 255);
        const int x0 = (k * 7) % (nSize / 2), y0 = (k * 13) % (nSize / 2);
        for (int y = y0; y < y0 + nSize / 4; ++y)
            for (int x = x0; x < x0 + nSize / 3; ++x)
                pixels[static_cast<std::size_t>(y * nSize + x)] = static_cast<BYTE>((k + x / 5) % 200);
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, entries)));
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(nSize, nSize, pixels)));
        frames.push_back(Frame(chunks));
    }
    return File({.width = nSize, .height = nSize, .rows = nRows, .lastColumn = nColumns - 1}, frames);
}

// Hands each frame to the bleed as the load makes it whole.
class CBleedWhileLoading : public CFlicLoadReporter {
public:
    explicit CBleedWhileLoading(CFrameBleed& bleed) : m_bleed(bleed) {}
    void OnUnknownChunkType(WORD) override {}
    void OnGridFrameLoaded(const CFlicFile& flic, LONGLONG k) override { m_bleed.OnFramesWhole(flic, k); }

private:
    CFrameBleed& m_bleed;
};

// The frames bled while the file loads, by the helpers as each frame comes and by several threads
// asking for them at once as soon as the load is done, in no set order, are those bled after the
// load on this thread alone.
TEST(FrameBleed, BledWhileLoadingAsAfter)
{
    const int nSize = 96;
    const Bytes file = SpriteGrid(8, 11, nSize);
    const std::size_t nPixels = static_cast<std::size_t>(nSize * nSize);
    CFlicFile flic;
    LoadBytes(flic, file);
    std::vector<std::vector<BYTE>> expected;
    std::vector<std::vector<bool>> expectedBits;
    {
        CFrameBleed after;
        after.OnFramesWhole(flic);
        for (LONGLONG k = 0; k < flic.GetFrameCount(); ++k) {
            const CBledFrame bled = after.GetBled(k);
            ASSERT_NE(bled.pIndices, nullptr) << "frame " << k;
            expected.emplace_back(bled.pIndices, bled.pIndices + nPixels);
            expectedBits.push_back(OpaqueBits(bled, nSize, nSize));
        }
    }

    // With helpers, and with none (each frame bled by the thread that first asks for it).
    for (const bool bHelpers : {true, false}) {
        SCOPED_TRACE(bHelpers ? "with helpers" : "without helpers");
        CFlicFile loading;
        CFrameBleed bleed(bHelpers);
        CBleedWhileLoading reporter(bleed);
        LoadBytes(loading, file, &reporter);
        constexpr int kThreads = 4;
        std::vector<int> nWrong(kThreads);
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    const auto n = static_cast<LONGLONG>(expected.size());
                    // Each from its own frame on, the last thread backwards.
                    for (LONGLONG i = 0; i < n; ++i) {
                        const LONGLONG k = t + 1 == kThreads ? n - 1 - i : (t * n / kThreads + i) % n;
                        const CBledFrame bled = bleed.GetBled(k);
                        const auto f = static_cast<std::size_t>(k);
                        nWrong[static_cast<std::size_t>(t)] +=
                            bled.pIndices == nullptr || !std::equal(bled.pIndices, bled.pIndices + nPixels, expected[f].begin()) ||
                            OpaqueBits(bled, nSize, nSize) != expectedBits[f];
                    }
                });
        }
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(nWrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
}

// A grid file that ends in its frames fails to load after some frames were handed over: the
// helpers waiting for the rest stop when the bleed goes, before the file does. A bleed that was
// never handed a frame, or dropped at once, goes too.
TEST(FrameBleed, StopsWhenTheLoadFails)
{
    Bytes file = SpriteGrid(2, 11, 64);
    file.resize(file.size() * 2 / 3);
    for (int nRun = 0; nRun < 3; ++nRun) {
        CFlicFile flic;
        CFrameBleed bleed;
        CBleedWhileLoading reporter(bleed);
        bool bFailed = false;
        try {
            LoadBytes(flic, file, &reporter);
        } catch (const CException&) {
            bFailed = true;
        }
        EXPECT_TRUE(bFailed);
    }
    { CFrameBleed unused; }
    CFlicFile flic;
    LoadBytes(flic, SpriteGrid(1, 3, 32));
    { CFrameBleed dropped; dropped.OnFramesWhole(flic); }
}

}  // namespace
