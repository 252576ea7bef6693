/*
 * Writes a zlib stream in three parts: the header, the strips' raw deflate data and the checksum.
 * RunInOrder calls one function to fill and deflate each strip, possibly several at once, and
 * another to pass the results on in strip order. Each strip brings its own Adler-32 and input
 * length, which the ordered function folds into the running checksum. Input buffers go round
 * through a spare list under a mutex, the one thing the deflating threads share for writing.
 */
#include "formats/strip_deflate.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

#include <zlib.h>

#include "platform/core/ordered_work.h"

namespace {

// Deflate's farthest reach back, 2^15 bytes, in step with the 15 window bits given to
// deflateInit2.
constexpr std::size_t kWindowBytes = 32768;

struct CDeflatedStrip {
    std::vector<BYTE> bytes;
    // 1 is the Adler-32 of no bytes.
    uLong nAdler = 1;
    // The length before compression, which adler32_combine needs to join two checksums.
    std::size_t nInput = 0;
};

[[noreturn]] void ZlibFailed(int nCode, const z_stream& z)
{
    throw std::runtime_error(std::string("zlib: ") + (z.msg != nullptr ? z.msg : "error " + std::to_string(nCode)));
}

// Owns a raw deflate stream.
struct CDeflater {
    // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's own.
    // Negative window bits there mean raw deflate, so no strip carries a header or checksum of its
    // own.
    z_stream z{};
    CDeflater(int nLevel, int nStrategy)
    {
        // Window and memory as zlib's defaults, as libpng uses them.
        if (const int nCode = deflateInit2(&z, nLevel, Z_DEFLATED, -15, 8, nStrategy); nCode != Z_OK)
            ZlibFailed(nCode, z);
    }
    ~CDeflater() { deflateEnd(&z); }
    // zlib's state is tied to this z_stream, and a copy would end it a second time.
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
};

CDeflatedStrip Deflate(const CStripDeflateOptions& options, std::size_t nStrip, const CDeflateStrip& strip)
{
    CDeflater deflater(options.nLevel, options.nStrategy);
    z_stream& z = deflater.z;
    const std::size_t nDictionary = std::min(strip.nDictionary, kWindowBytes);
    if (nDictionary > 0) {
        // Keeps the end of the dictionary, the part nearest the strip: of 40000 bytes, the last
        // 32768 are used, from offset 7232.
        const BYTE* pDictionary = strip.bytes.data() + strip.nDictionary - nDictionary;
        if (const int nCode = deflateSetDictionary(&z, pDictionary, static_cast<uInt>(nDictionary)); nCode != Z_OK)
            ZlibFailed(nCode, z);
    }
    const BYTE* pInput = strip.bytes.data() + strip.nDictionary;
    const std::size_t nInput = strip.bytes.size() - strip.nDictionary;
    const bool bLast = nStrip + 1 == options.nStrips;

    CDeflatedStrip out;
    out.nInput = nInput;
    // The dictionary is left out, as its bytes are counted in the strips they belong to.
    out.nAdler = adler32_z(adler32(0, nullptr, 0), pInput, nInput);
    // Room for the whole strip at once, and for the flush's few bytes.
    out.bytes.resize(deflateBound(&z, static_cast<uLong>(nInput)) + 16);
    z.next_in = const_cast<BYTE*>(pInput);
    z.avail_in = static_cast<uInt>(nInput);
    z.next_out = out.bytes.data();
    z.avail_out = static_cast<uInt>(out.bytes.size());
    // Only the last strip may mark its block as final: an inflater would stop there and never read
    // a strip after it.
    const int nFlush = bLast ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int nCode = deflate(&z, nFlush);
        // A sync flush is complete only if output room is left over. With avail_out at 0, part of
        // the flush may still be waiting inside zlib.
        if (nCode == Z_STREAM_END || (nCode == Z_OK && !bLast && z.avail_in == 0 && z.avail_out > 0))
            break;
        if (nCode != Z_OK && nCode != Z_BUF_ERROR)
            ZlibFailed(nCode, z);
        // Measured before the resize, which may move the buffer and leave next_out pointing at
        // freed memory.
        const std::size_t nUsed = out.bytes.size() - z.avail_out;
        out.bytes.resize(out.bytes.size() * 2);
        z.next_out = out.bytes.data() + nUsed;
        z.avail_out = static_cast<uInt>(out.bytes.size() - nUsed);
    }
    out.bytes.resize(out.bytes.size() - z.avail_out);
    out.bytes.shrink_to_fit();  // the strips waiting for their turn hold only what they need
    return out;
}

// zlib's two header bytes: a 32 KiB window, the level's class, the check bits.
void PutZlibHeader(int nLevel, const CDeflateSink& sink)
{
    // Z_DEFAULT_COMPRESSION is -1, so it must be tested before the "below 2" case.
    const int nLevelClass = nLevel == Z_DEFAULT_COMPRESSION || nLevel == 6 ? 2 : nLevel < 2 ? 0 : nLevel < 6 ? 1 : 3;
    const unsigned nHeader = 0x7800u | static_cast<unsigned>(nLevelClass) << 6;
    // Makes the two bytes, read as one big-endian number, a multiple of 31. Level 6 gives 0x7880,
    // with remainder 3; adding 28 gives 0x789C. The low five bits are clear beforehand, so the OR
    // adds.
    const BYTE header[2] = {0x78, static_cast<BYTE>((nHeader | (31 - nHeader % 31)) & 0xFF)};
    sink(header, sizeof header);
}

}  // namespace

void DeflateInStrips(const CStripDeflateOptions& options, const CDeflateStripSource& source, const CDeflateSink& sink)
{
    const auto nThreads = static_cast<unsigned>(std::clamp<long long>(
        options.nThreads, 1, static_cast<long long>(std::max<std::size_t>(options.nStrips, 1))));
    PutZlibHeader(options.nLevel, sink);
    uLong nAdler = adler32(0, nullptr, 0);
    // The strips' input buffers, kept for the next strips: fresh ones would each be new pages.
    std::mutex spareLock;
    std::vector<CDeflateStrip> spare;
    // nThreads deflating beside this one, which writes the strips out in order and deflates too
    // while the next is not ready.
    RunInOrder(
        options.nStrips, nThreads + 1, 2 * std::size_t{nThreads},
        [&](std::size_t nStrip) {
            CDeflateStrip strip;
            {
                const std::lock_guard lock(spareLock);
                if (!spare.empty()) {
                    strip = std::move(spare.back());
                    spare.pop_back();
                }
            }
            // Clearing keeps the capacity, which is the point of reusing the buffer, while the
            // source still starts from an empty strip.
            strip.bytes.clear();
            strip.nDictionary = 0;
            source(nStrip, strip);
            CDeflatedStrip deflated = Deflate(options, nStrip, strip);
            const std::lock_guard lock(spareLock);
            spare.push_back(std::move(strip));
            return deflated;
        },
        [&](std::size_t, const CDeflatedStrip& strip) {
            // Combining depends on order: the running checksum must cover exactly the bytes before
            // this strip.
            nAdler = adler32_combine(nAdler, strip.nAdler, static_cast<z_off_t>(strip.nInput));
            sink(strip.bytes.data(), strip.bytes.size());
        });
    // zlib stores the checksum with its high byte first.
    const BYTE trailer[4] = {static_cast<BYTE>(nAdler >> 24), static_cast<BYTE>(nAdler >> 16),
                             static_cast<BYTE>(nAdler >> 8), static_cast<BYTE>(nAdler)};
    sink(trailer, sizeof trailer);
}
