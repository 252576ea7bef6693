// CFlicWriter: writes a grid FLC file, frame by frame, in the order the loader reads it (row by
// row, column by column). The first frame is a COLOR_256 palette and a BYTE_RUN picture; every
// later frame is, by default, the smaller of a DELTA_FLC and a BYTE_RUN chunk (one well under the
// other's estimate from a sample of lines is taken without coding the other).
//
// DELTA_FLC frames are coded for the grid reader, which starts each delta frame as a fill of the
// previous frame's top-left pixel: every pixel that must keep the previous frame's value is
// covered by a line skip or a column skip, and only pixels that equal the fill value in both
// frames are left uncoded. An ordinary player starts a delta frame as a copy of the previous one,
// and such a delta decodes to the same frame there too.
#pragma once

#include <cstddef>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/output_file.h"

class CFlicWriter {
public:
    // What the frames after the first are coded as.
    enum Encoding {
        encodeSmaller,  // the smaller of DELTA_FLC and BYTE_RUN (see above)
        encodeDelta,    // DELTA_FLC, always
        encodeByteRun,  // BYTE_RUN, always
    };

    // What the header's words hold: width, height, rows and lastColumn are signed 16-bit words,
    // the frame count an unsigned one.
    static constexpr int kMaxSide = 0x7FFF;
    static constexpr int kMaxRows = 0x7FFF;
    static constexpr int kMaxColumns = 0x8000;
    static constexpr LONGLONG kMaxFrames = 0xFFFF;

    // Why a file of nRows x nCols frames of nWidth x nHeight pixels cannot be written, or nullptr.
    static const char* GeometryError(int nWidth, int nHeight, int nRows, int nCols);

    // Starts the file at the start of out: the header, which holds the file's size, is written
    // there last, by Close. pPalette is the file's one palette (256 entries, red | green << 8 |
    // blue << 16, as the loader holds them). Raises out's failure (CFileError) for a geometry that
    // GeometryError refuses.
    CFlicWriter(CByteSink& out, int nWidth, int nHeight, int nRows, int nCols, const DWORD* pPalette,
                Encoding encoding = encodeSmaller);
    CFlicWriter(const CFlicWriter&) = delete;
    CFlicWriter& operator=(const CFlicWriter&) = delete;

    // A frame's pixels: width indices a line, each line nStride bytes after the one before (a
    // frame of its own, or a cell of a larger picture).
    struct CFrameLines {
        const BYTE* pFirst;
        std::size_t nStride;
        const BYTE* Line(int y) const { return pFirst + static_cast<std::size_t>(y) * nStride; }
    };

    // Codes the next frame: width x height palette indices, row by row. Raises out's failure when
    // the file would pass 4 GiB; std::logic_error when every frame has been written.
    void WriteFrame(const BYTE* pPixels);
    // The next frames.size() frames, all of whose pixels stay unchanged in place until the last
    // has been written (a sheet's cells, say), so that the writer keeps no copy of them: coded on
    // up to nThreads threads (a grid of few pixels on this one) and written in order, the same
    // bytes as WriteFrame frame by frame. At most 4 x nThreads coded frames are held at a time.
    void WriteFramesInPlace(const std::vector<CFrameLines>& frames, unsigned nThreads);
    // Writes the header once every frame has been written. Throws std::logic_error when frames
    // are missing.
    void Close();

    // The frames written so far as DELTA_FLC (the others are BYTE_RUN, the first included).
    LONGLONG GetDeltaFrameCount() const { return m_nDeltaFrames; }

    // Chunk payloads, without the 6-byte chunk header.
    static std::vector<BYTE> EncodeColor256(const DWORD* pPalette);
    static std::vector<BYTE> EncodeByteRun(const BYTE* pPixels, int nWidth, int nHeight);
    // A delta from pPrevious to pCurrent. pLastPixelWords, when given, receives how many lines
    // needed a last-pixel word (only odd widths do).
    static std::vector<BYTE> EncodeDeltaFlc(const BYTE* pPrevious, const BYTE* pCurrent, int nWidth, int nHeight,
                                            LONGLONG* pLastPixelWords = nullptr);

    // Frames of fewer pixels than this, together, are coded on the calling thread.
    static constexpr ULONGLONG kThreadedPixels = 1000000;

private:
    struct CCodedFrame {
        std::vector<BYTE> bytes;  // the frame's header and chunks
        bool bDelta = false;      // coded as DELTA_FLC
    };
    // Codes the frame and writes it out.
    void Code(CFrameLines frame);
    // Codes frame nFrame (from 0) from its previous one; touches nothing of the writer's, so that
    // frames can be coded on several threads at once.
    CCodedFrame CodeFrame(CFrameLines previous, CFrameLines pixels, LONGLONG nFrame) const;
    // Writes the next frame.
    void Put(const CCodedFrame& coded);

    CByteSink& m_out;
    int m_nWidth;
    int m_nHeight;
    int m_nRows;
    int m_nCols;
    DWORD m_palette[kPaletteSize];
    Encoding m_encoding;
    LONGLONG m_nFramesWritten = 0;
    LONGLONG m_nDeltaFrames = 0;
    ULONGLONG m_nFileSize = kFlicHeaderSize;
    DWORD m_nSecondFrame = 0;
    CFrameLines m_previous{};       // the frame written last
    std::vector<BYTE> m_previousCopy;  // its pixels, when the caller's do not stay in place
};
