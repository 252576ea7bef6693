// Zeroed buffers: every size gives zeroed, writable bytes; large ones start on a huge-page
// boundary and are given back to the system whole when released (except under AddressSanitizer,
// where every block comes from its allocator).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/memory.h"
#include "tests/support/case_name.h"

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct SizeCase {
    const char* name;
    std::size_t nBytes;
};

const SizeCase kSizes[] = {
    {"empty", 0},
    {"oneByte", 1},
    {"justBelowAHugePage", kHugePage - 1},
    {"oneHugePage", kHugePage},
    {"oddSizeAboveTwoHugePages", 2 * kHugePage + 4097},
};

class ZeroedBytes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ZeroedBytes, AreZeroedAndWritableToTheLastByte)
{
    const std::size_t n = GetParam().nBytes;
    CZeroedBytes p = AfxAllocZeroedBytes(static_cast<LONGLONG>(n));
    ASSERT_NE(p, nullptr);
    for (std::size_t i = 0; i < n; i += 4093)
        ASSERT_EQ(p[i], 0) << "byte " << i;
    if (n > 0) {
        EXPECT_EQ(p[n - 1], 0);
        p[n - 1] = 2;
        p[0] = 1;
        EXPECT_EQ(p[0], 1);
    }
    if (kAfxMapsLargeBuffers && n >= kHugePage) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p.get()) % kHugePage, 0u) << "not on a huge-page boundary";
    }
}

// A vector on them: its resize makes no pass, so the bytes are zero only because the blocks are;
// growing past its block moves what it holds into a new one.
TEST_P(ZeroedBytes, GiveAVectorZeroedBytesAsItGrows)
{
    const std::size_t n = GetParam().nBytes;
    std::vector<BYTE, CZeroedAllocator<BYTE>> v;
    v.resize(n);
    for (std::size_t i = 0; i < n; i += 4093)
        ASSERT_EQ(v[i], 0) << "byte " << i;
    v.push_back(7);
    v.resize(n + 1 + kHugePage);
    EXPECT_EQ(v[n], 7);
    for (std::size_t i = n + 1; i < v.size(); i += 4093)
        ASSERT_EQ(v[i], 0) << "byte " << i;
    EXPECT_EQ(v.back(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ZeroedBytes, ::testing::ValuesIn(kSizes), testflic::CaseName());

// mincore answers ENOMEM where any page of the range is not mapped.
bool AllMapped(const void* p, std::size_t nBytes)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((nBytes + page - 1) / page);
    return ::mincore(const_cast<void*>(p), nBytes, resident.data()) == 0;
}

bool NoneMapped(const void* p, std::size_t nBytes)
{
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(1);
    for (std::size_t at = 0; at < nBytes; at += page)
        if (::mincore(static_cast<char*>(const_cast<void*>(p)) + at, 1, resident.data()) == 0 || errno != ENOMEM)
            return false;
    return true;
}

TEST(ZeroedBytes, ALargeBlockIsGivenBackWhole)
{
    if (!kAfxMapsLargeBuffers)
        GTEST_SKIP() << "large blocks come from the sanitizer's allocator";
    const std::size_t n = 3 * kHugePage + 5;
    const std::size_t nPages = (n + 4095) / 4096 * 4096;
    CZeroedBytes p = AfxAllocZeroedBytes(static_cast<LONGLONG>(n));
    const BYTE* const pAt = p.get();
    ASSERT_TRUE(AllMapped(pAt, nPages));
    p.reset();
    EXPECT_TRUE(NoneMapped(pAt, nPages)) << "pages of the block are still mapped";
}

}  // namespace
