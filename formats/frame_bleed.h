// The nearest opaque pixel of every transparent one, frame by frame, for a grid file's sheet whose
// transparent pixels take the colour of the sprite beside them (so that linear filtering at a
// sprite's edge mixes in nothing but the sprite).
//
// Each transparent pixel of a frame takes the index of an opaque pixel nearest to it (the fewest
// steps to any of the eight neighbours), of equals the lowest; a pixel of an index whose colour is
// the key's is transparent. Opaque pixels keep their own index, and so does every pixel of a frame
// with no opaque pixel. The frames are bled on a few helper threads as they are handed over (while
// the file still loads, or all at once), and a frame the helpers have not begun is bled by the
// thread that asks for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/memory.h"

// A frame as bled: each pixel's index, a transparent one's that of its nearest opaque pixel, and
// a bit for each pixel, set where it is opaque, so that a reader need not look at the frame too.
struct CBledFrame {
    const BYTE* pIndices = nullptr;  // width x height, row by row
    // Each row from a byte of its own (OpaqueRowBytes), pixel x at bit x % 8 of byte x / 8.
    const BYTE* pOpaque = nullptr;

    static std::size_t OpaqueRowBytes(std::size_t nWidth) { return (nWidth + 7) / 8; }
};

// Scratch for one frame's map of distances, in 16-bit words or, for a frame with pixels far from
// every opaque one, 32-bit words. Zeroed by the system, not by a pass of its own (every word is
// written before it is read).
struct CBleedScratch {
    std::vector<std::uint16_t, CZeroedAllocator<std::uint16_t>> narrow;
    std::vector<std::uint32_t, CZeroedAllocator<std::uint32_t>> wide;
};

class CFrameBleed {
public:
    // With bHelpers false, each frame is bled by the thread that first asks for it: for a caller
    // whose cores are all busy already (a batch with a file on each).
    explicit CFrameBleed(bool bHelpers = true) : m_bHelpers(bHelpers) {}
    // Stops the helpers, which leave the frames they have not begun, and joins them.
    ~CFrameBleed();
    CFrameBleed(const CFrameBleed&) = delete;
    CFrameBleed& operator=(const CFrameBleed&) = delete;

    // Frames 0 to k of the grid file are whole, and stay as they are; the helpers may bleed them.
    // Called for rising k from 0, on one thread; the flic must outlive this object. The first call
    // allocates the bled frames and starts the helpers (raising what that raises).
    void OnFramesWhole(const CFlicFile& flic, LONGLONG k);
    // All of the grid file's frames, when it has loaded.
    void OnFramesWhole(const CFlicFile& flic) { OnFramesWhole(flic, flic.GetFrameCount() - 1); }

    // Bleeds frame k here unless another thread has begun it. Any thread, once frame k is whole.
    void BleedUnlessBegun(LONGLONG k) const;
    // Frame k as bled, once bled: bleeds it here if no thread has begun it, else waits for it.
    // Null pointers when bleeding changes nothing: the frame has no opaque pixel, or no
    // transparent one. Any thread, once frame k is whole.
    CBledFrame GetBled(LONGLONG k) const;

private:
    static constexpr int kNotBled = 0, kBleeding = 1, kBled = 2, kUnchanged = 3;
    void Start(const CFlicFile& flic);
    // A frame's part of m_pBled, and of m_pOpaque.
    std::size_t FrameBytes() const { return m_nFrameWidth * m_nFrameHeight; }
    std::size_t OpaqueBytes() const { return CBledFrame::OpaqueRowBytes(m_nFrameWidth) * m_nFrameHeight; }
    void Help();
    // Bleeds frame k unless another thread has claimed it; returns its state.
    int TryBleed(LONGLONG k) const;
    // The scratch of the bleeding, one for each thread bleeding at a time, kept for the next frame.
    CBleedScratch TakeScratch() const;
    void GiveScratch(CBleedScratch scratch) const;

    const CFlicFile* m_pFlic = nullptr;
    std::size_t m_nFrameWidth = 0, m_nFrameHeight = 0;
    LONGLONG m_nFrames = 0;
    bool m_bHelpers = true;
    bool m_bOpaque[kPaletteSize] = {};         // in frame 0's palette
    // Written each frame once, by a helper or an asking thread: the indices and the opaque bits.
    CZeroedBytes m_pBled;
    CZeroedBytes m_pOpaque;
    std::unique_ptr<std::atomic<int>[]> m_pState;  // of each frame's part of m_pBled
    std::atomic<LONGLONG> m_nWhole{0};             // frames whole, for the helpers
    std::atomic<LONGLONG> m_nNextForHelpers{0};    // the next frame a helper takes
    std::atomic<bool> m_bStop{false};
    mutable std::mutex m_scratchLock;
    mutable std::vector<CBleedScratch> m_spareScratch;
    // Set once a frame needed 32-bit words: the frames after it are mapped in them at once.
    mutable std::atomic<bool> m_bWideMaps{false};
    // Last: joined before the buffers they write go.
    std::vector<std::jthread> m_helpers;
};
