#include "platform/core/fault_ahead.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include <sys/mman.h>

#include "platform/core/memory.h"
#include "platform/core/parts.h"

namespace {

std::size_t HugePagesOf(std::size_t nBytes)
{
    if (!kAfxMapsLargeBuffers || nBytes < kAfxHugePageBytes)
        return 0;
    return nBytes / kAfxHugePageBytes + (nBytes % kAfxHugePageBytes != 0 ? 1 : 0);
}

// The threads running or waiting for a core at this moment, this one among them, as the system
// counts them: the first number of the fourth field of /proc/loadavg ("running/total"). 0 when it
// does not say.
unsigned RunnableThreads()
{
    std::FILE* pFile = std::fopen("/proc/loadavg", "r");
    if (pFile == nullptr)
        return 0;
    unsigned nRunnable = 0;
    if (std::fscanf(pFile, "%*f %*f %*f %u/", &nRunnable) != 1)
        nRunnable = 0;
    std::fclose(pFile);
    return nRunnable;
}

}  // namespace

unsigned CFaultAhead::IdleHelpers()
{
    const unsigned nCores = std::max(std::thread::hardware_concurrency(), 1u);
    const unsigned nIdle = nCores - std::min(nCores, std::max(RunnableThreads(), 1u));
    return std::min({GetPartCount() - 1, kMostHelpers, nIdle});
}

CFaultAhead::CFaultAhead(BYTE* pBlock, std::size_t nBytes, unsigned nHelpers, std::size_t nLead)
    : m_pBlock(pBlock), m_nPages(HugePagesOf(nBytes)), m_nLead(nLead)
{
    if (m_nPages < 2)
        return;
    const std::size_t nStarted = std::min<std::size_t>(
        {nHelpers == kIdleHelpers ? IdleHelpers() : nHelpers, kMostHelpers, m_nPages - 1});
    // Held while the helpers start: a helper faulting in a page holds the address space's lock,
    // which the next thread's stack waits for to be mapped.
    const std::lock_guard lock(m_mutex);
    for (std::size_t t = 0; t < nStarted; ++t) {
        try {
            m_helpers[t] = std::jthread([this] { FaultIn(); });
        } catch (const std::system_error&) {
            break;  // the writer faults in what no helper does
        }
    }
}

CFaultAhead::~CFaultAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_reached = kStopped;
    }
    m_moved.notify_all();
}

void CFaultAhead::Reached(std::size_t nBytes)
{
    bool bWake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_reached == kStopped)
            return;
        // Helpers are woken only when another page comes within the lead, a few times in a load
        // rather than at every step: each wake-up costs the writer a system call.
        bWake = m_nWaiting > 0 && (nBytes + m_nLead) / kAfxHugePageBytes > (m_reached + m_nLead) / kAfxHugePageBytes;
        m_reached = nBytes;
    }
    if (bWake)
        m_moved.notify_all();
}

void CFaultAhead::FaultIn()
{
    for (;;) {
        const std::size_t page = m_nextPage.fetch_add(1, std::memory_order_relaxed);
        if (page >= m_nPages)
            return;
        const std::size_t start = page * kAfxHugePageBytes;
        {
            std::unique_lock lock(m_mutex);
            ++m_nWaiting;
            m_moved.wait(lock, [&] {
                return m_reached == kStopped || start + kAfxHugePageBytes <= m_reached + m_nLead;
            });
            --m_nWaiting;
            if (m_reached == kStopped)
                return;
            // A page the writer has got to is its own already: a helper that fell behind (its
            // core busy with other work) catches up.
            if (start < m_reached)
                continue;
        }
        // The system faults in what is not there yet, zeroed, as a write would, and leaves what
        // is. Where it cannot (a system without this advice, no memory left) the writer's own
        // writes fault the pages in, and fail, as they would have.
        if (::madvise(m_pBlock + start, kAfxHugePageBytes, MADV_POPULATE_WRITE) != 0)
            return;
    }
}
