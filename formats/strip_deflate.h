// One zlib stream deflated in strips on several threads, the way pigz splits one: each strip is a
// raw deflate stream seeded with the 32 KiB before it as its dictionary and ended with a sync
// flush (an empty stored block, which leaves the stream on a byte boundary), so the strips join
// into one stream that every inflater reads; the Adler-32 of the whole is combined from the
// strips'. Matches reaching back past the 32 KiB are lost, so the stream is a little larger than
// one deflated whole.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/core/types.h"

struct CDeflateStrip {
    std::vector<BYTE> bytes;  // what comes before the strip (its dictionary), then the strip
    std::size_t nDictionary = 0;  // how many of the bytes come before it; only the last 32 KiB count
};

// Fills the strip of the given number. Called on the worker threads, several at once, each strip
// once, in no set order.
using CDeflateStripSource = std::function<void(std::size_t nStrip, CDeflateStrip& strip)>;
// Takes the stream's next bytes, on the calling thread, in order.
using CDeflateSink = std::function<void(const BYTE* pData, std::size_t nBytes)>;

struct CStripDeflateOptions {
    std::size_t nStrips = 1;  // at least 1
    // Threads deflating beside the calling one, which deflates too while its next strip is not ready.
    int nThreads = 1;
    int nLevel = 6;     // zlib's level
    int nStrategy = 0;  // zlib's strategy (Z_DEFAULT_STRATEGY, Z_FILTERED...)
};

// Writes the zlib stream of strips 0 to nStrips - 1, header and Adler-32 included, to sink. At
// most 2 x nThreads strips are held at a time. Raises std::runtime_error when zlib fails, and
// what source and sink raise.
void DeflateInStrips(const CStripDeflateOptions& options, const CDeflateStripSource& source, const CDeflateSink& sink);
