// Pages faulted in ahead of a writer: never more than the lead past it, and never a byte changed,
// wherever the writer stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/fault_ahead.h"
#include "platform/core/memory.h"

namespace {

constexpr std::size_t kPage = kAfxHugePageBytes;

// Whether every 4 KiB page of the huge page is in memory, or none is.
enum class Residence { none, some, all };

Residence ResidenceOf(const BYTE* pBlock, std::size_t hugePage)
{
    const std::size_t nSmall = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kPage / nSmall);
    if (::mincore(const_cast<BYTE*>(pBlock) + hugePage * kPage, kPage, resident.data()) != 0)
        return Residence::none;
    std::size_t n = 0;
    for (unsigned char r : resident)
        n += r & 1;
    return n == 0 ? Residence::none : n == resident.size() ? Residence::all : Residence::some;
}

// Waits for the helpers to fault in the huge page; false when they have not in a minute.
bool AwaitFaultedIn(const BYTE* pBlock, std::size_t hugePage)
{
    for (int i = 0; i < 60000; ++i) {
        if (ResidenceOf(pBlock, hugePage) == Residence::all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(FaultAhead, FaultsInWhatLiesWithinTheLeadOfTheWriterAndNothingPastIt)
{
    if (!kAfxMapsLargeBuffers)
        GTEST_SKIP() << "large blocks come from the sanitizer's allocator";
    constexpr std::size_t nPages = 12;
    CZeroedBytes block = AfxAllocZeroedBytes(static_cast<LONGLONG>(nPages * kPage));
    const BYTE* p = block.get();
    {
        CFaultAhead faultAhead(block.get(), nPages * kPage, 2, 2 * kPage);
        // The writer at 0: huge page 1 ends at the lead (page 0 is the writer's own).
        ASSERT_TRUE(AwaitFaultedIn(p, 1));
        // At 3 pages and a bit, huge pages up to 4 end within the lead, 5 does not.
        faultAhead.Reached(3 * kPage + 12345);
        ASSERT_TRUE(AwaitFaultedIn(p, 4));
        // Time for helpers that did not wait for the writer to show it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(ResidenceOf(p, 0), Residence::none) << "the writer's first page";
        for (std::size_t page = 5; page < nPages; ++page)
            EXPECT_EQ(ResidenceOf(p, page), Residence::none) << "huge page " << page << ", past the lead";
    }
    for (std::size_t i = 0; i < nPages * kPage; i += 4099)
        ASSERT_EQ(p[i], 0) << "byte " << i;
}

// A writer that has written the first pages before the helpers start goes on while they fault in
// the pages behind and ahead of it, each step an odd size; where it stops, the helpers stop too,
// and the bytes are what it wrote, the rest still 0.
TEST(FaultAhead, ChangesNoByteWhereverTheWriterIsAndStops)
{
    constexpr std::size_t nBytes = 9 * kPage + 777;
    constexpr std::size_t nBefore = 4 * kPage;
    const auto value = [](std::size_t i) { return static_cast<BYTE>(i % 251 + 1); };
    for (const std::size_t stop : {nBytes, 6 * kPage + 5, nBefore}) {
        CZeroedBytes block = AfxAllocZeroedBytes(static_cast<LONGLONG>(nBytes));
        for (std::size_t i = 0; i < nBefore; ++i)
            block[i] = value(i);
        {
            CFaultAhead faultAhead(block.get(), nBytes, CFaultAhead::kMostHelpers);
            constexpr std::size_t kStep = 300007;
            for (std::size_t at = nBefore; at < stop; at += kStep) {
                faultAhead.Reached(at);
                const std::size_t end = std::min(at + kStep, stop);
                for (std::size_t i = at; i < end; ++i)
                    block[i] = value(i);
            }
        }
        for (std::size_t i = 0; i < nBytes; ++i)
            ASSERT_EQ(block[i], i < stop ? value(i) : 0) << "byte " << i << ", the writer stopping at " << stop;
    }
}

// A batch that keeps every core busy with a file of its own: a load there starts no helper.
TEST(FaultAhead, StartsNoHelperWhileEveryCoreIsBusy)
{
    const unsigned nCores = std::max(std::thread::hardware_concurrency(), 1u);
    std::atomic<unsigned> nSpinning{0};
    std::atomic<bool> bStop{false};
    std::vector<std::jthread> spinners;
    for (unsigned t = 0; t < nCores; ++t)
        spinners.emplace_back([&] {
            ++nSpinning;
            while (!bStop.load(std::memory_order_relaxed)) {
            }
        });
    while (nSpinning.load() < nCores)
        std::this_thread::yield();
    EXPECT_EQ(CFaultAhead::IdleHelpers(), 0u);
    bStop = true;
}

}  // namespace
