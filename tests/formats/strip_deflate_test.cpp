// The zlib stream deflated in strips on several threads: zlib inflates it (its Adler-32
// included) back to the input, whatever the strips and threads; seeded with their dictionaries
// the strips cost little over one whole stream; a failure on a worker or in the sink comes back
// to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include <zlib.h>

#include "formats/strip_deflate.h"
#include "tests/support/case_name.h"

namespace {

using Bytes = std::vector<BYTE>;

// Compressible bytes whose repeats reach back across every strip boundary: runs copied from up
// to 20 KiB before, between runs of noise.
Bytes RepetitiveBytes(std::size_t n)
{
    std::mt19937 random(11);
    Bytes bytes;
    while (bytes.size() < n) {
        if (bytes.size() < 1000 || random() % 3 == 0) {
            for (int i = 0; i < 40; ++i)
                bytes.push_back(static_cast<BYTE>(random()));
            continue;
        }
        const std::size_t back = 1 + random() % std::min<std::size_t>(bytes.size(), 20000);
        const std::size_t length = 20 + random() % 200;
        for (std::size_t i = 0; i < length; ++i)
            bytes.push_back(bytes[bytes.size() - back]);
    }
    bytes.resize(n);
    return bytes;
}

// The input's strips of nStripBytes, each after as much of what comes before as nDictionary.
CDeflateStripSource StripsOf(const Bytes& input, std::size_t nStripBytes, std::size_t nDictionary)
{
    return [&input, nStripBytes, nDictionary](std::size_t nStrip, CDeflateStrip& strip) {
        const std::size_t begin = nStrip * nStripBytes;
        const std::size_t end = std::min(input.size(), begin + nStripBytes);
        const std::size_t from = begin - std::min(begin, nDictionary);
        strip.bytes.assign(input.begin() + static_cast<long>(from), input.begin() + static_cast<long>(end));
        strip.nDictionary = begin - from;
    };
}

Bytes Deflate(const Bytes& input, std::size_t nStripBytes, int nThreads, std::size_t nDictionary, int nLevel = 6)
{
    Bytes out;
    const CStripDeflateOptions options{.nStrips = (input.size() + nStripBytes - 1) / nStripBytes,
                                       .nThreads = nThreads,
                                       .nLevel = nLevel};
    DeflateInStrips(options, StripsOf(input, nStripBytes, nDictionary),
                    [&out](const BYTE* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

// zlib's inflation of the whole stream; it checks the header and the Adler-32.
Bytes Inflate(const Bytes& stream, std::size_t nExpected)
{
    Bytes out(nExpected + 1);
    uLongf nOut = out.size();
    const int nCode = uncompress(out.data(), &nOut, stream.data(), stream.size());
    EXPECT_EQ(nCode, Z_OK);
    out.resize(nCode == Z_OK ? nOut : 0);
    return out;
}

struct StripCase {
    const char* name;
    std::size_t nBytes;
    std::size_t nStripBytes;
    int nThreads;
    std::size_t nDictionary;  // bytes before each strip the source gives; the last 32 KiB count
    int nLevel;
};

const StripCase kCases[] = {
    {"oneStrip", 100000, 100000, 4, 32768, 6},
    {"manyStripsManyThreads", 1 << 20, 40000, 8, 32768, 6},
    {"moreThreadsThanStrips", 70000, 30000, 16, 32768, 6},
    {"longerDictionaryThanTheWindow", 300000, 50000, 3, 100000, 6},
    {"shortDictionary", 300000, 50000, 3, 1000, 6},
    {"noDictionary", 300000, 50000, 3, 0, 6},
    {"tinyStrips", 20000, 7, 4, 32768, 6},
    {"levelNine", 400000, 64000, 4, 32768, 9},
    {"levelOne", 400000, 64000, 4, 32768, 1},
};

class StripDeflate : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripDeflate, InflatesToTheInput)
{
    const StripCase& c = GetParam();
    const Bytes input = RepetitiveBytes(c.nBytes);
    const Bytes stream = Deflate(input, c.nStripBytes, c.nThreads, c.nDictionary, c.nLevel);
    EXPECT_TRUE(Inflate(stream, input.size()) == input);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripDeflate, ::testing::ValuesIn(kCases), testflic::CaseName());

// With its dictionary a strip refers back into the one before as the whole stream would; without
// one the repeats across boundaries are lost.
TEST(StripDeflateSize, DictionariesKeepTheStreamNearOneDeflatedWhole)
{
    const Bytes input = RepetitiveBytes(2 << 20);
    Bytes whole(compressBound(input.size()));
    uLongf nWhole = whole.size();
    ASSERT_EQ(compress2(whole.data(), &nWhole, input.data(), input.size(), 6), Z_OK);
    const Bytes seeded = Deflate(input, 256 * 1024, 4, 32768);
    const Bytes unseeded = Deflate(input, 256 * 1024, 4, 0);
    EXPECT_LE(static_cast<double>(seeded.size()), 1.02 * static_cast<double>(nWhole));
    EXPECT_LT(seeded.size(), unseeded.size());
}

TEST(StripDeflateFailure, ASourceFailingOnAWorkerReachesTheCaller)
{
    const Bytes input = RepetitiveBytes(1 << 20);
    const CDeflateStripSource strips = StripsOf(input, 10000, 32768);
    const CStripDeflateOptions options{.nStrips = 105, .nThreads = 6};
    EXPECT_THROW(DeflateInStrips(
                     options,
                     [&](std::size_t nStrip, CDeflateStrip& strip) {
                         if (nStrip == 40)
                             throw std::runtime_error("no row 40");
                         strips(nStrip, strip);
                     },
                     [](const BYTE*, std::size_t) {}),
                 std::runtime_error);
}

TEST(StripDeflateFailure, ASinkFailingStopsTheWorkers)
{
    const Bytes input = RepetitiveBytes(1 << 20);
    std::size_t nCalls = 0;
    EXPECT_THROW(DeflateInStrips({.nStrips = 105, .nThreads = 6}, StripsOf(input, 10000, 32768),
                                 [&](const BYTE*, std::size_t) {
                                     if (++nCalls == 3)
                                         throw std::runtime_error("disk full");
                                 }),
                 std::runtime_error);
    EXPECT_EQ(nCalls, 3u);
}

}  // namespace
