// The animation file read into memory: a grid FLC file, whose frames are held row by row (the
// frame with index k is in row k / C and column k mod C, where C = lastColumn + 1), or an
// ordinary FLI or FLC animation, whose frames are held in the order they play.
#pragma once

#include <map>
#include <memory>

#include "platform/core/archive.h"
#include "platform/core/memory.h"
#include "platform/core/object.h"
#include "platform/core/string.h"

class CFlicFile;
struct CFlicLoadContext;

inline constexpr WORD FLI_COLOR_256 = 4;
inline constexpr WORD FLI_DELTA_FLC = 7;
inline constexpr WORD FLI_COLOR_64 = 11;
inline constexpr WORD FLI_DELTA_FLI = 12;
inline constexpr WORD FLI_BLACK = 13;
inline constexpr WORD FLI_BYTE_RUN = 15;
inline constexpr WORD FLI_COPY = 16;
inline constexpr WORD FLI_PSTAMP = 18;
// The record type of a frame; an ordinary file's other records are skipped by their size.
inline constexpr WORD FLI_FRAME_TYPE = 0xF1FA;
// The record Animator Pro writes between the file header and the first frame.
inline constexpr WORD FLI_PREFIX_TYPE = 0xF100;

// The header's type word: FLI and FLC are read; the other FLIC kinds are known but not read.
inline constexpr WORD FLIC_TYPE_FLI = 0xAF11;
inline constexpr WORD FLIC_TYPE_FLC = 0xAF12;
inline constexpr WORD FLIC_TYPE_DEEP_COLOR = 0xAF44;
inline constexpr WORD FLIC_TYPE_HUFFMAN = 0xAF30;
inline constexpr WORD FLIC_TYPE_BWT = 0xAF31;

inline constexpr int kFlicHeaderSize = 128;
inline constexpr int kFrameHeaderSize = 16;
inline constexpr int kChunkHeaderSize = 6;
inline constexpr int kPaletteSize = 256;

class CChunkHeader : public CObject {
public:
    void Serialize(CArchive& ar) override;

    DWORD size = 0;
    WORD type = 0;
};

class CFrameHeader : public CObject {
public:
    void Serialize(CArchive& ar) override;

    DWORD size = 0;
    WORD type = 0;
    SHORT chunks = 0;
    BYTE reserved[8] = {};
};

class CFlicHeader : public CObject {
public:
    void Serialize(CArchive& ar) override;

    DWORD size = 0;
    WORD type = 0;
    WORD frames = 0;
    SHORT width = 0;
    SHORT height = 0;
    WORD depth = 0;
    WORD flags = 0;
    DWORD speed = 0;
    WORD reserved1 = 0;
    DWORD created = 0;
    DWORD creator = 0;
    DWORD updated = 0;
    DWORD updater = 0;
    WORD aspect_dx = 0;
    WORD aspect_dy = 0;
    WORD ext_flags = 0;
    WORD keyframes = 0;
    WORD totalframes = 0;
    DWORD req_memory = 0;
    WORD max_regions = 0;
    WORD transp_num = 0;
    BYTE reserved2[24] = {};
    DWORD oframe1 = 0;
    DWORD oframe2 = 0;
    BYTE reserved3[8] = {};
    // The grid: words 96 and 98 lie in the format's reserved area, which every other encoder
    // leaves 0, so a file with both 0 is an ordinary animation rather than a grid of no frames.
    SHORT rows = 0;
    SHORT lastColumn = 0;
    BYTE reserved4[28] = {};
};

// One chunk of a frame, as its header says; the load context decodes its payload.
class CFlicChunk : public CObject {
public:
    CChunkHeader m_header;
};

class CFlicFrame : public CObject {
public:
    CFlicFrame() = default;
    ~CFlicFrame() override = default;
    CFlicFrame(const CFlicFrame&) = delete;
    CFlicFrame& operator=(const CFlicFrame&) = delete;

    int m_nIndex = 0;
    CFrameHeader m_header;
    std::unique_ptr<CFlicChunk[]> m_pChunks;  // as many as m_header.chunks once read
    // The chunks read: all m_header.chunks of a loaded grid frame; an ordinary frame's chunks end
    // with its bytes, whatever its header counts.
    int m_nChunksRead = 0;
    // Width x height palette indices, row by row: the frame's own part of its file's pixel store,
    // which the file releases with the frames.
    BYTE* m_pPixels = nullptr;
    DWORD m_palette[kPaletteSize] = {};  // first | second << 8 | third << 16 of each triple
    CFlicFrame* m_pPrev = nullptr;    // not owned: frame k - 1, and for frame 0 the last frame
};

// What one load may spend: the one place of the load's limits. A hostile header must not make
// the program commit memory or time that no real sprite file needs, and a large real one must load
// where the machine can hold it.
struct CFlicLoadBudget {
    // The frames' pixels and, for a grid file, the sheet built from them (a bitmap word a pixel)
    // may take a quarter of the machine's physical memory, and never less than the 384 MiB that
    // the fixed limits before allowed (256 MiB of frames, a sheet of 32 Mi pixels).
    static constexpr LONGLONG kLeastPictureBytes = LONGLONG{384} << 20;
    static constexpr LONGLONG kPhysicalMemoryShare = 4;  // a quarter
    static constexpr LONGLONG kGridBytesPerPixel = 1 + 4;
    static constexpr LONGLONG kOrdinaryBytesPerPixel = 1;  // an ordinary file has no sheet
    // The largest bitmap the sheet can make: four bytes a pixel, sized in a signed 32-bit count.
    static constexpr LONGLONG kLargestBitmapBytes = 0x7FFFFFFF;
    // Frame records and chunk arrays together: building them is work whatever the pictures, so
    // their bound stays fixed.
    static constexpr LONGLONG kRecordBytes = LONGLONG{256} << 20;
    // Bytes a load may read: four for each pixel of every frame (a BYTE_RUN or DELTA_FLC chunk
    // of single-pixel packets takes two) and a floor for palettes, headers and records skipped.
    static constexpr LONGLONG kReadBytesPerPixel = 4;
    static constexpr LONGLONG kReadFloorBytes = LONGLONG{64} << 20;
    // Whole-picture passes (DELTA_FLC fills and line copies) allowed per frame on average, and
    // a floor of bytes so small pictures may carry many chunks.
    static constexpr LONGLONG kPicturePassesPerFrame = 4;
    static constexpr LONGLONG kPicturePassFloorBytes = LONGLONG{64} << 20;

    // The bytes the pictures of one load may take on a machine of nPhysicalBytes (0: unknown).
    static LONGLONG PictureBytesFor(LONGLONG nPhysicalBytes);
    // The most pixels all frames of a file may hold together on this machine: a grid file's
    // (whose sheet must also fit one bitmap), or an ordinary file's.
    static LONGLONG LargestPixelCount(bool bOrdinary);

    LONGLONG nRecordBytesLeft = kRecordBytes;
    LONGLONG nPicturePassBytesLeft = 0;

    // Takes nBytes for frame records or chunk arrays; false when the load has none left.
    bool SpendRecordBytes(LONGLONG nBytes);
    // Takes nBytes of whole-picture work; false when the load has none left.
    bool SpendPicturePasses(LONGLONG nBytes);
};

// Told what a load meets and skips. The loader shows nothing itself: the viewer shows a message
// box, kovalin-sheet prints a line, tests record.
class CFlicLoadReporter {
public:
    virtual ~CFlicLoadReporter() = default;
    // A chunk of a grid file whose type the decoders do not draw; its payload is skipped. Called
    // once per load for each distinct type, when its first chunk is met: a viewer that shows one
    // box per load shows it on the first call, a tool that lists the types gathers them all.
    virtual void OnUnknownChunkType(WORD type) = 0;
    // Frame k of a grid file is decoded whole: its pixels and palette stay as they are, and may be
    // read on other threads while the load goes on, until the file is loaded again or goes. Called
    // for each frame in order, on the loading thread.
    virtual void OnGridFrameLoaded(const CFlicFile& /*flic*/, LONGLONG /*k*/) {}
};

// The palette index that stands for the transparent key in a grid file's frames.
inline constexpr BYTE kKeyIndex = 255;

// The loaded animation. Its records keep the format's names for the loader and the decoders;
// everything else reads it through the const face below.
class CFlicFile : public CObject {
public:
    CFlicFile() = default;
    ~CFlicFile() override = default;
    CFlicFile(const CFlicFile&) = delete;
    CFlicFile& operator=(const CFlicFile&) = delete;
    // A loaded animation handed on, as from the thread that loaded it; the frames stay where they are.
    CFlicFile(CFlicFile&&) noexcept = default;
    CFlicFile& operator=(CFlicFile&&) noexcept = default;

    // Reads and decodes the whole file at the path, telling pReporter (null: nobody) what it
    // skips; every failure is an exception of the platform (file, archive, memory) or a
    // CFlicFormatException.
    void Load(CString path, CFlicLoadReporter* pReporter = nullptr);
    // Reads the animation from the archive, as Load does.
    void Serialize(CArchive& ar) override { Serialize(ar, nullptr); }
    void Serialize(CArchive& ar, CFlicLoadReporter* pReporter);

    // An ordinary FLIC animation (type FLI or FLC, grid words 0/0): each frame its own palette,
    // opaque, played at the file's speed. A grid file otherwise.
    bool IsOrdinary() const { return m_bOrdinary; }
    // Whether the header's type is FLI (else FLC).
    bool IsFli() const { return m_header.type == FLIC_TYPE_FLI; }
    // The size of every frame in pixels, as the header gives it (0 or less: no picture). The
    // words are signed in grid files and unsigned, as the format defines them, in ordinary ones.
    int GetWidth() const { return m_bOrdinary ? static_cast<WORD>(m_header.width) : m_header.width; }
    int GetHeight() const { return m_bOrdinary ? static_cast<WORD>(m_header.height) : m_header.height; }
    // A grid file's rows and columns (rows and lastColumn + 1), as the header gives them; an
    // ordinary file has none.
    LONG GetRows() const { return m_bOrdinary ? 0 : m_header.rows; }
    LONG GetColumns() const { return m_bOrdinary ? 0 : LONG{m_header.lastColumn} + 1; }
    // The frames held, 0 until loaded: rows x columns for a grid file, the header's frames for
    // an ordinary one (fewer when it is truncated). Frame k of a grid is in row k / columns and
    // column k mod columns.
    LONGLONG GetFrameCount() const { return m_pFrames != nullptr ? m_nFramesHeld : 0; }
    // The frames the header declares: rows x columns, or an ordinary file's frames.
    LONGLONG GetDeclaredFrameCount() const;
    // An ordinary file whose data ends before its last frame is whole: the index of the frame it
    // ends in, else -1. The frames before it are whole; that frame is held as decoded up to the
    // end when its header was there (GetFrameCount() is then TruncatedAt() + 1), else not.
    LONGLONG TruncatedAt() const { return m_nTruncatedAt; }
    // Frame k's width x height palette indices, row by row, and its 256 palette entries
    // (first | second << 8 | third << 16 of each triple), for 0 <= k < GetFrameCount().
    const BYTE* GetFramePixels(LONGLONG k) const { return m_pFrames[k].m_pPixels; }
    const DWORD (&GetFramePalette(LONGLONG k) const)[kPaletteSize] { return m_pFrames[k].m_palette; }
    // A grid file's transparent key: entry kKeyIndex of frame 0's palette (0 with no frames).
    // Every index of frame 0's palette whose colour equals it shows transparent too.
    DWORD GetKeyColour() const;
    bool IsKeyColour(DWORD entry) const { return (entry & 0x00FFFFFF) == GetKeyColour(); }
    // How long each frame shows: 40 ms for grid files. An ordinary file's speed is in 1/70 s for
    // FLI and in milliseconds for FLC; 0 means 70 ms.
    int GetFrameDelayMs() const;
    // An ordinary file that carries the ring frame after its frames (the delta from its last frame
    // back to its first, for players that loop); it is not one of the frames shown.
    bool HasRingFrame() const { return m_bRingFrame; }
    // How many chunks of each type the frames held (the chunks read, in ordinary frames).
    std::map<WORD, LONGLONG> GetChunkTypeCounts() const;

private:
    // An ordinary file's frames, read from where they start.
    void ReadOrdinaryFrames(CArchive& ar, CFlicLoadContext& context, LONGLONG nFrames);
    // A grid file's frames, read from where they start.
    void ReadGridFrames(CArchive& ar, CFlicLoadContext& context, LONGLONG nFrames);

    CFlicHeader m_header;
    // Every frame's pixels in one block, frame k's at k x width x height: one allocation per load
    // lets the system back it with huge pages. Declared before the frames, so it outlives them.
    CZeroedBytes m_pPixelStore;
    std::unique_ptr<CFlicFrame[]> m_pFrames;  // null until loaded
    LONGLONG m_nFramesHeld = 0;
    LONGLONG m_nTruncatedAt = -1;
    bool m_bOrdinary = false;
    bool m_bRingFrame = false;
};

// A file that is readable but cannot be shown.
class CFlicFormatException : public CException {
public:
    enum Cause {
        notFlic,          // the header's type word is no FLIC type
        unreadFlicKind,   // a FLIC type other than FLI and FLC (deep colour, compressed)
        noSpriteGrid,     // rows x (lastColumn + 1) is 0
        noFrames,         // an ordinary file of no frames, or of no picture
        tooMuchDecoding,  // its chunks would redraw whole pictures far more often than any file does
        tooLarge,         // its frames ask for more than the load's limit (m_nFrames, m_nWidth, m_nHeight)
        tooManyChunks,    // its frames count more chunks than the load's limit
    };

    CFlicFormatException(Cause cause, const CString& strFileName) : m_cause(cause), m_strFileName(strFileName) {}
    // A tooLarge file: nFrames of nWidth x nHeight pixels, where the load allows nLimitPixels.
    CFlicFormatException(const CString& strFileName, LONGLONG nFrames, LONG nWidth, LONG nHeight, LONGLONG nLimitPixels)
        : m_cause(tooLarge), m_strFileName(strFileName), m_nFrames(nFrames), m_nWidth(nWidth), m_nHeight(nHeight),
          m_nLimitPixels(nLimitPixels)
    {
    }
    CString GetErrorMessage() const override;

    Cause m_cause;
    CString m_strFileName;
    LONGLONG m_nFrames = 0;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    LONGLONG m_nLimitPixels = 0;
};
