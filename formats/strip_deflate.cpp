#include "formats/strip_deflate.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include <zlib.h>

namespace {

constexpr std::size_t kWindowBytes = 32768;

struct CDeflatedStrip {
    std::vector<BYTE> bytes;
    uLong nAdler = 1;
    std::size_t nInput = 0;
    bool bDone = false;
};

[[noreturn]] void ZlibFailed(int nCode, const z_stream& z)
{
    throw std::runtime_error(std::string("zlib: ") + (z.msg != nullptr ? z.msg : "error " + std::to_string(nCode)));
}

// Owns a raw deflate stream.
struct CDeflater {
    z_stream z{};
    CDeflater(int nLevel, int nStrategy)
    {
        // Window and memory as zlib's defaults, as libpng uses them.
        if (const int nCode = deflateInit2(&z, nLevel, Z_DEFLATED, -15, 8, nStrategy); nCode != Z_OK)
            ZlibFailed(nCode, z);
    }
    ~CDeflater() { deflateEnd(&z); }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
};

CDeflatedStrip Deflate(const CStripDeflateOptions& options, std::size_t nStrip, const CDeflateStrip& strip)
{
    CDeflater deflater(options.nLevel, options.nStrategy);
    z_stream& z = deflater.z;
    const std::size_t nDictionary = std::min(strip.nDictionary, kWindowBytes);
    if (nDictionary > 0) {
        const BYTE* pDictionary = strip.bytes.data() + strip.nDictionary - nDictionary;
        if (const int nCode = deflateSetDictionary(&z, pDictionary, static_cast<uInt>(nDictionary)); nCode != Z_OK)
            ZlibFailed(nCode, z);
    }
    const BYTE* pInput = strip.bytes.data() + strip.nDictionary;
    const std::size_t nInput = strip.bytes.size() - strip.nDictionary;
    const bool bLast = nStrip + 1 == options.nStrips;

    CDeflatedStrip out;
    out.nInput = nInput;
    out.nAdler = adler32_z(adler32(0, nullptr, 0), pInput, nInput);
    // Room for the whole strip at once, and for the flush's few bytes.
    out.bytes.resize(deflateBound(&z, static_cast<uLong>(nInput)) + 16);
    z.next_in = const_cast<BYTE*>(pInput);
    z.avail_in = static_cast<uInt>(nInput);
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    const int nFlush = bLast ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int nCode = deflate(&z, nFlush);
        if (nCode == Z_STREAM_END || (nCode == Z_OK && !bLast && z.avail_in == 0 && z.avail_out > 0))
            break;
        if (nCode != Z_OK && nCode != Z_BUF_ERROR)
            ZlibFailed(nCode, z);
        const std::size_t nUsed = out.bytes.size() - z.avail_out;
        out.bytes.resize(out.bytes.size() * 2);
        z.next_out = out.bytes.data() + nUsed;
        z.avail_out = static_cast<uInt>(out.bytes.size() - nUsed);
    }
    out.bytes.resize(out.bytes.size() - z.avail_out);
    out.bytes.shrink_to_fit();  // the strips waiting for their turn hold only what they need
    out.bDone = true;
    return out;
}

// zlib's two header bytes: a 32 KiB window, the level's class, the check bits.
void PutZlibHeader(int nLevel, const CDeflateSink& sink)
{
    const int nLevelClass = nLevel == Z_DEFAULT_COMPRESSION || nLevel == 6 ? 2 : nLevel < 2 ? 0 : nLevel < 6 ? 1 : 3;
    const unsigned nHeader = 0x7800u | static_cast<unsigned>(nLevelClass) << 6;
    const BYTE header[2] = {0x78, static_cast<BYTE>((nHeader | (31 - nHeader % 31)) & 0xFF)};
    sink(header, sizeof header);
}

// The strips in flight between the workers and the calling thread.
class CStripQueue {
public:
    CStripQueue(std::size_t nStrips, std::size_t nAhead) : m_strips(nStrips), m_nAhead(nAhead) {}

    // The next strip to deflate, or false when there is none or the work stopped.
    bool Take(std::size_t& nStrip)
    {
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_bStopped || m_nNext >= m_strips.size() || m_nNext < m_nTaken + m_nAhead; });
        if (m_bStopped || m_nNext >= m_strips.size())
            return false;
        nStrip = m_nNext++;
        return true;
    }
    void Put(std::size_t nStrip, CDeflatedStrip strip)
    {
        const std::lock_guard lock(m_mutex);
        m_strips[nStrip] = std::move(strip);
        m_ready.notify_all();
    }
    void Fail(std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::move(failure);
        m_bStopped = true;
        m_room.notify_all();
        m_ready.notify_all();
    }
    void Stop()
    {
        const std::lock_guard lock(m_mutex);
        m_bStopped = true;
        m_room.notify_all();
    }
    // Strip nStrip once deflated (strips are taken in order); raises a worker's failure.
    CDeflatedStrip Wait(std::size_t nStrip)
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [&] { return m_failure || m_strips[nStrip].bDone; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_nTaken = nStrip + 1;
        m_room.notify_all();
        return std::move(m_strips[nStrip]);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_room;
    std::condition_variable m_ready;
    std::vector<CDeflatedStrip> m_strips;
    std::size_t m_nAhead;
    std::size_t m_nNext = 0;
    std::size_t m_nTaken = 0;
    bool m_bStopped = false;
    std::exception_ptr m_failure;
};

}  // namespace

void DeflateInStrips(const CStripDeflateOptions& options, const CDeflateStripSource& source, const CDeflateSink& sink)
{
    const auto nThreads = static_cast<std::size_t>(std::clamp<long long>(
        options.nThreads, 1, static_cast<long long>(std::max<std::size_t>(options.nStrips, 1))));
    CStripQueue queue(options.nStrips, 2 * nThreads);
    auto work = [&] {
        try {
            std::size_t nStrip = 0;
            CDeflateStrip strip;
            while (queue.Take(nStrip)) {
                strip.bytes.clear();
                strip.nDictionary = 0;
                source(nStrip, strip);
                queue.Put(nStrip, Deflate(options, nStrip, strip));
            }
        } catch (...) {
            queue.Fail(std::current_exception());
        }
    };
    std::vector<std::jthread> workers;
    // Declared after the workers, so that it stops them before they are joined, however this ends.
    struct CStopOnExit {
        CStripQueue& queue;
        ~CStopOnExit() { queue.Stop(); }
    } stop{queue};
    for (std::size_t i = 0; i < nThreads; ++i)
        workers.emplace_back(work);

    PutZlibHeader(options.nLevel, sink);
    uLong nAdler = adler32(0, nullptr, 0);
    for (std::size_t i = 0; i < options.nStrips; ++i) {
        const CDeflatedStrip strip = queue.Wait(i);
        nAdler = adler32_combine(nAdler, strip.nAdler, static_cast<z_off_t>(strip.nInput));
        sink(strip.bytes.data(), strip.bytes.size());
    }
    const BYTE trailer[4] = {static_cast<BYTE>(nAdler >> 24), static_cast<BYTE>(nAdler >> 16),
                             static_cast<BYTE>(nAdler >> 8), static_cast<BYTE>(nAdler)};
    sink(trailer, sizeof trailer);
}
