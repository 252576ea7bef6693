// A large fresh block's pages faulted in on other threads, just ahead of the one thread that
// writes it.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/core/types.h"

// Faults in the pages of a block of AfxAllocZeroedBytes on a few other threads, ahead of a writer
// that goes through it front to back. In a fresh process the system's clearing of fresh pages is
// most of what the first write of a large block costs; this way it runs on other cores while the
// writer works. At most nLead bytes past where the writer has got are faulted in: near enough
// that the cleared lines are still in the caches when the writer comes to them, and so that a
// writer that stops early (a file that ends inside its frames) has not made the system give it
// the rest. Faulting in changes no byte. A block that is not mapped on its own (below a huge
// page, or any under AddressSanitizer) is left to the writer.
class CFaultAhead {
public:
    static constexpr std::size_t kDefaultLead = std::size_t{8} << 20;
    static constexpr unsigned kMostHelpers = 3;

    // As many helpers as IdleHelpers gives when they start.
    static constexpr unsigned kIdleHelpers = ~0u;

    // How many helpers the machine has idle cores for now, at most kMostHelpers: none when its
    // cores are all busy (a batch with a file on each, say), where helpers would only take cores
    // from the writers.
    static unsigned IdleHelpers();

    // Starts up to nHelpers helpers (at most kMostHelpers), none for a block of one huge page.
    CFaultAhead(BYTE* pBlock, std::size_t nBytes, unsigned nHelpers = kIdleHelpers, std::size_t nLead = kDefaultLead);
    // Stops the helpers and waits for them, after which the block may be released.
    ~CFaultAhead();
    CFaultAhead(const CFaultAhead&) = delete;
    CFaultAhead& operator=(const CFaultAhead&) = delete;

    // The writer has got as far as byte nBytes of the block; called with growing counts.
    void Reached(std::size_t nBytes);

private:
    static constexpr std::size_t kStopped = ~std::size_t{0};

    void FaultIn();

    BYTE* const m_pBlock;
    const std::size_t m_nPages;  // huge pages of the block, 0 when it is left to the writer
    const std::size_t m_nLead;
    // The next huge page a helper takes: the writer faults in the first itself while they start.
    std::atomic<std::size_t> m_nextPage{1};
    // Where the writer has got, or kStopped; a helper that may not fault in its page yet waits for
    // the writer to move on.
    std::mutex m_mutex;
    std::condition_variable m_moved;
    std::size_t m_reached = 0;
    unsigned m_nWaiting = 0;
    std::array<std::jthread, kMostHelpers> m_helpers;  // declared last: joined before the rest goes
};
