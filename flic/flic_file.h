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

// What one load may spend. A hostile header must not make the program commit memory or time
// that no real sprite file needs. Fresh memory costs about a second a gigabyte to touch, and a
// load with its sheet must stay well within a second whatever the file says.
struct CFlicLoadBudget {
    // Frame records, pixel buffers and chunk arrays together.
    static constexpr LONGLONG kMemoryBytes = LONGLONG{256} << 20;
    // The largest bitmap the sheet can make: four bytes a pixel, sized in a signed 32-bit count.
    static constexpr LONGLONG kLargestBitmapBytes = 0x7FFFFFFF;
    // The largest sheet a file may ask for at load time (32 Mi pixels of four bytes), far beyond
    // any sprite grid and well below the largest bitmap.
    static constexpr LONGLONG kLargestFileSheetBytes = LONGLONG{128} << 20;
    // Bytes a load may read: four for each pixel of every frame (a BYTE_RUN or DELTA_FLC chunk
    // of single-pixel packets takes two) and a floor for palettes, headers and records skipped.
    static constexpr LONGLONG kReadBytesPerPixel = 4;
    static constexpr LONGLONG kReadFloorBytes = LONGLONG{64} << 20;
    // Whole-picture passes (DELTA_FLC fills and line copies) allowed per frame on average, and
    // a floor of bytes so small pictures may carry many chunks.
    static constexpr LONGLONG kPicturePassesPerFrame = 4;
    static constexpr LONGLONG kPicturePassFloorBytes = LONGLONG{64} << 20;

    LONGLONG nMemoryLeft = kMemoryBytes;
    LONGLONG nPicturePassBytesLeft = 0;

    // Takes nBytes of memory from the budget, or raises CMemoryException.
    void SpendMemory(LONGLONG nBytes);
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
    // The size of every frame in pixels, as the header gives it (0 or less: no picture).
    int GetWidth() const { return m_header.width; }
    int GetHeight() const { return m_header.height; }
    // A grid file's rows and columns (rows and lastColumn + 1), as the header gives them; an
    // ordinary file has none.
    LONG GetRows() const { return m_bOrdinary ? 0 : m_header.rows; }
    LONG GetColumns() const { return m_bOrdinary ? 0 : LONG{m_header.lastColumn} + 1; }
    // The frames held, 0 until loaded: rows x columns for a grid file, the header's frames for
    // an ordinary one. Frame k of a grid is in row k / columns and column k mod columns.
    LONGLONG GetFrameCount() const;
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
    };

    CFlicFormatException(Cause cause, const CString& strFileName) : m_cause(cause), m_strFileName(strFileName) {}
    CString GetErrorMessage() const override;

    Cause m_cause;
    CString m_strFileName;
};
