// Work split over a few threads.
#pragma once

#include <algorithm>
#include <array>
#include <exception>
#include <thread>

#include "platform/core/types.h"

// How many parts work is split into: a few cores take most of what parallel first touches gain;
// at least two, so that every machine runs the same code.
inline unsigned GetPartCount()
{
    constexpr unsigned kMostParts = 4;
    return std::clamp(std::thread::hardware_concurrency(), 2u, kMostParts);
}

// Runs work(first, last) over [0, n) in parts, the first on this thread and each other on a thread
// of its own, and returns when all are done. A part whose thread cannot be had runs here. The
// parts must share nothing they write.
template <class Work>
void RunInParts(LONGLONG n, const Work& work)
{
    constexpr unsigned kMostParts = 4;
    const unsigned nParts = std::min(GetPartCount(), kMostParts);
    std::array<std::jthread, kMostParts - 1> helpers;  // joined when they go
    for (unsigned t = 1; t < nParts; ++t) {
        const LONGLONG first = n * t / nParts;
        const LONGLONG last = n * (t + 1) / nParts;
        try {
            helpers[t - 1] = std::jthread(work, first, last);
        } catch (const std::exception&) {
            work(first, last);
        }
    }
    work(0, n / nParts);
}
