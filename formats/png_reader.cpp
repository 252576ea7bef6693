#include "formats/png_reader.h"

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <png.h>

#include "platform/core/file_error.h"
#include "platform/core/file.h"

namespace {

// Ancillary chunks are read with a bound, so that a small file cannot make libpng inflate a
// large text or profile chunk (none of them is used).
constexpr png_alloc_size_t kChunkMallocMax = png_alloc_size_t{8} << 20;

// A palette PNG of this many pixels or more has the entries its rows use marked on a thread of
// its own.
constexpr LONGLONG kMarkerThreadPixels = 1000000;

// libpng reports failures by jumping back to setjmp, so the functions that call it hold nothing
// that needs destroying: everything lives here, owned by the caller.
struct PngRead {
    CFile* pFile;
    // Bytes already taken from the file, given to libpng ahead of the rest.
    const BYTE* pHead = nullptr;
    std::size_t nHead = 0;
    bool bTruncated = false;
    std::optional<CFileException> fileError;  // a read of the file that failed
    char szError[256] = {};
    png_structp png = nullptr;
    png_infop info = nullptr;
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* pRead = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(pRead->szError, sizeof pRead->szError, "%s", message);
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp)
{
}

void OnPngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* pRead = static_cast<PngRead*>(png_get_io_ptr(png));
    std::size_t done = std::min(length, pRead->nHead);
    std::memcpy(data, pRead->pHead, done);
    pRead->pHead += done;
    pRead->nHead -= done;
    try {
        while (done < length) {
            const auto want = static_cast<UINT>(std::min<std::size_t>(length - done, 1u << 30));
            const UINT n = pRead->pFile->Read(data + done, want);
            if (n == 0)
                break;
            done += n;
        }
    } catch (const CFileException& e) {
        pRead->fileError = e;
    }
    if (done < length) {
        pRead->bTruncated = !pRead->fileError;
        png_error(png, "the file ends early");
    }
}

struct Geometry {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool bPalette = false;
    bool bAnimated = false;  // an APNG: libpng reads only its default image
    png_size_t rowBytes = 0;
    int nPasses = 1;  // 7 for an interlaced image
};

// An APNG's animation control chunk, which comes before the image data.
constexpr png_byte kAnimationControl[5] = {'a', 'c', 'T', 'L', '\0'};

// Reads up to the image data and sets up the transformations; false on a libpng error.
bool ReadInfo(PngRead& r, Geometry& g)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, OnPngRead);
    png_set_chunk_malloc_max(r.png, kChunkMallocMax);
    // Everything but the header, palette, transparency, text and image data is skipped unread, and
    // the 8 bytes of an APNG's animation control kept to tell that it is one.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    static constexpr png_byte kText[] = {'t', 'E', 'X', 't', '\0'};
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kText, 1);
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_ALWAYS, kAnimationControl, 1);
    png_read_info(r.png, r.info);
    png_unknown_chunkp pChunks = nullptr;
    const int nChunks = png_get_unknown_chunks(r.png, r.info, &pChunks);
    for (int i = 0; i < nChunks; ++i)
        g.bAnimated = g.bAnimated || std::memcmp(pChunks[i].name, kAnimationControl, 4) == 0;

    g.width = png_get_image_width(r.png, r.info);
    g.height = png_get_image_height(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    g.bPalette = colorType == PNG_COLOR_TYPE_PALETTE;
    if (g.bPalette) {
        png_set_packing(r.png);
    } else {
        png_set_scale_16(r.png);
        png_set_expand(r.png);  // grey below 8 bits to 8, a tRNS colour to alpha
        png_set_gray_to_rgb(r.png);
        png_set_add_alpha(r.png, 0xFF, PNG_FILLER_AFTER);
    }
    g.nPasses = png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    g.rowBytes = png_get_rowbytes(r.png, r.info);
    return true;
}

// Marks the entries that n indices use. A sheet is mostly long runs of one index: a word equal
// to the one before adds nothing, and 32 bytes of such words are passed over at once.
void MarkUsed(const BYTE* p, std::size_t n, std::array<bool, 256>& used)
{
    std::size_t i = 0;
    std::uint64_t last = 0;
    auto mark = [&](std::uint64_t word) {
        if (word == last)
            return;
        last = word;
        for (int b = 0; b < 64; b += 8)
            used[(word >> b) & 0xFF] = true;
    };
    if (n >= 8) {
        std::memcpy(&last, p, 8);
        last = ~last;  // unlike the first word, which is then marked
    }
    for (; i + 32 <= n; i += 32) {
        std::uint64_t words[4];
        std::memcpy(words, p + i, 32);
        if (((words[0] ^ last) | (words[1] ^ last) | (words[2] ^ last) | (words[3] ^ last)) == 0)
            continue;
        for (const std::uint64_t word : words)
            mark(word);
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        mark(word);
    }
    for (; i < n; ++i)
        used[p[i]] = true;
}

// Marks the entries that a palette PNG's rows use. A large image's rows are marked on a thread of
// its own, handed over in bands as they are read, so that the reading thread only reads; a small
// one's on the reading thread, each row as it is read, while it is fresh in the cache (a thread
// costs more to start than it saves there). Every row read has been marked once Finish returns.
class CUsedMarker {
public:
    CUsedMarker(const png_bytep* rows, std::size_t nRowBytes, std::array<bool, 256>& used, bool bThread)
        : m_rows(rows), m_nRowBytes(nRowBytes), m_used(used)
    {
        if (!bThread)
            return;
        try {
            m_thread = std::jthread([this] { Run(); });
        } catch (const std::system_error&) {
            // marked here instead
        }
    }
    ~CUsedMarker() { Stop(m_nHanded); }
    CUsedMarker(const CUsedMarker&) = delete;
    CUsedMarker& operator=(const CUsedMarker&) = delete;

    // Rows 0 to nRows - 1 have been read.
    void Read(png_uint_32 nRows)
    {
        if (!m_thread.joinable()) {
            Mark(nRows);
        } else if (nRows - m_nHanded >= kBand) {
            m_nHanded = nRows;
            const std::lock_guard lock(m_mutex);
            m_nRead = nRows;
            m_wake.notify_one();
        }
    }
    // Every one of rows 0 to nRows - 1 has been read.
    void Finish(png_uint_32 nRows)
    {
        Stop(nRows);
        Mark(nRows);
    }

private:
    static constexpr png_uint_32 kBand = 16;

    void Mark(png_uint_32 nRows)
    {
        for (; m_nMarked < nRows; ++m_nMarked)
            MarkUsed(m_rows[m_nMarked], m_nRowBytes, m_used);
    }
    void Run()
    {
        for (;;) {
            png_uint_32 nRead = 0;
            bool bDone = false;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_bDone || m_nRead > m_nMarked; });
                nRead = m_nRead;
                bDone = m_bDone;
            }
            Mark(nRead);
            if (bDone)
                return;
        }
    }
    // Has the thread mark up to row nRows and end.
    void Stop(png_uint_32 nRows)
    {
        if (!m_thread.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_nRead = std::max(m_nRead, nRows);
            m_bDone = true;
            m_wake.notify_one();
        }
        m_thread.join();
    }

    const png_bytep* m_rows;
    std::size_t m_nRowBytes;
    std::array<bool, 256>& m_used;
    png_uint_32 m_nMarked = 0;  // on the thread while it runs
    png_uint_32 m_nHanded = 0;  // on the reading thread
    std::mutex m_mutex;
    std::condition_variable m_wake;
    png_uint_32 m_nRead = 0;
    bool m_bDone = false;
    std::jthread m_thread;  // last: it ends before the members it uses
};

// Reads the rows, telling pMarker of each as it is read (of an interlaced image, nothing: its rows
// are whole only once every pass is done).
bool ReadRows(PngRead& r, const Geometry& g, png_bytepp rows, CUsedMarker* pMarker)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    if (g.nPasses > 1) {
        png_read_image(r.png, rows);
    } else {
        for (png_uint_32 y = 0; y < g.height; ++y) {
            png_read_row(r.png, rows[y], nullptr);
            if (pMarker != nullptr)
                pMarker->Read(y + 1);
        }
    }
    // Into the same info: a text chunk may come after the image data too.
    png_read_end(r.png, r.info);
    return true;
}

// Hands each row of a non-interlaced image to the sink as it is read, through one row's buffer.
bool StreamRows(PngRead& r, const Geometry& g, png_bytep row, CPngRowSink& sink)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    for (png_uint_32 y = 0; y < g.height; ++y) {
        png_read_row(r.png, row, nullptr);
        sink.TakeRow(row, static_cast<LONG>(y));
    }
    png_read_end(r.png, r.info);
    return true;
}

// libpng names a zero side only in a warning before its generic "Invalid IHDR data"; the header
// itself says it plainly, at a fixed place after the signature.
bool HasNoPixels(const BYTE* header, std::size_t size)
{
    if (size < 24 || std::memcmp(header + 12, "IHDR", 4) != 0)
        return false;
    auto word = [header](int at) {
        return static_cast<png_uint_32>(header[at]) << 24 | static_cast<png_uint_32>(header[at + 1]) << 16 |
               static_cast<png_uint_32>(header[at + 2]) << 8 | header[at + 3];
    };
    return word(16) == 0 || word(20) == 0;
}

CPngImage TakeTexts(const PngRead& r, CPngImage image)
{
    png_textp texts = nullptr;
    const int nTexts = png_get_text(r.png, r.info, &texts, nullptr);
    for (int i = 0; i < nTexts; ++i)
        image.m_texts.emplace(texts[i].key, std::string(texts[i].text, texts[i].text_length));
    return image;
}

CPngImage ReadPng(CFile& file, const CString& name, LONGLONG nMaxPixels, CPngRowSink* pRgbaRows)
{
    // The signature and the header's size fields, read first so that the commonest faults get
    // their own message.
    BYTE head[24] = {};
    std::size_t nHead = 0;
    while (nHead < sizeof head) {
        const UINT n = file.Read(head + nHead, static_cast<UINT>(sizeof head - nHead));
        if (n == 0)
            break;
        nHead += n;
    }
    if (nHead < 8 || png_sig_cmp(head, 0, 8) != 0)
        throw CFileError(name.str(), "%1 is not a PNG file.");
    if (HasNoPixels(head, nHead))
        throw CFileError(name.str(), "%1 has no pixels: its header says 0 pixels wide or high.");

    PngRead r;
    r.pFile = &file;
    r.pHead = head;
    r.nHead = nHead;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, OnPngError, OnPngWarning);
    if (r.png == nullptr)
        AfxThrowMemoryException();
    r.info = png_create_info_struct(r.png);
    struct Cleanup {
        PngRead& r;
        ~Cleanup() { png_destroy_read_struct(&r.png, r.info != nullptr ? &r.info : nullptr, nullptr); }
    } cleanup{r};
    if (r.info == nullptr)
        AfxThrowMemoryException();

    auto failed = [&]() {
        if (r.fileError)
            throw *r.fileError;
        if (r.bTruncated)
            throw CFileError(name.str(), "%1 is truncated: it ends before its image data does.");
        throw CFileError(name.str(), std::string("%1 is not a valid PNG file: ") + r.szError + ".");
    };

    Geometry g;
    if (!ReadInfo(r, g))
        failed();
    if (g.bAnimated)
        throw CFileError(name.str(), "%1 is an animated PNG; pack reads one still sheet.");
    const LONGLONG nPixels = LONGLONG{g.width} * g.height;
    if (nPixels > nMaxPixels)
        throw CFileError(name.str(), "%1 is " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                                         " pixels; at most " + std::to_string(nMaxPixels) +
                                         " pixels fit in a grid file's frames.");
    const png_size_t pixelBytes = g.bPalette ? 1 : 4;
    if (g.rowBytes != g.width * pixelBytes)
        throw CFileError(name.str(), "%1 is not a PNG file Kovalin can read (rows of " +
                                         std::to_string(g.rowBytes) + " bytes).");

    CPngImage image;
    image.m_nWidth = static_cast<LONG>(g.width);
    image.m_nHeight = static_cast<LONG>(g.height);
    image.m_bPalette = g.bPalette;
    if (pRgbaRows != nullptr && !g.bPalette && g.nPasses == 1) {
        std::vector<BYTE> row(g.rowBytes);
        pRgbaRows->BeginRows(image.m_nWidth, image.m_nHeight);
        if (!StreamRows(r, g, row.data(), *pRgbaRows))
            failed();
        return TakeTexts(r, std::move(image));
    }
    image.m_pixels.resize(static_cast<std::size_t>(nPixels) * pixelBytes);
    std::vector<png_bytep> rows(g.height);
    for (png_uint_32 y = 0; y < g.height; ++y)
        rows[y] = image.m_pixels.data() + std::size_t{y} * g.rowBytes;
    std::optional<CUsedMarker> marker;
    if (g.bPalette)
        marker.emplace(rows.data(), g.rowBytes, image.m_used, g.nPasses == 1 && nPixels >= kMarkerThreadPixels);
    if (!ReadRows(r, g, rows.data(), marker ? &*marker : nullptr))
        failed();
    if (marker)
        marker->Finish(g.height);

    if (g.bPalette) {
        png_colorp plte = nullptr;
        int nEntries = 0;
        png_get_PLTE(r.png, r.info, &plte, &nEntries);
        png_bytep trans = nullptr;
        int nTrans = 0;
        png_get_tRNS(r.png, r.info, &trans, &nTrans, nullptr);
        for (int i = 0; i < nEntries; ++i) {
            image.m_palette.push_back(DWORD{plte[i].red} | DWORD{plte[i].green} << 8 | DWORD{plte[i].blue} << 16);
            image.m_alpha.push_back(i < nTrans ? trans[i] : 255);
        }
        // libpng lets an index past the palette through; viewers differ on what it shows. The
        // entries used tell whether one is; only then is it found.
        const bool bPast = std::find(image.m_used.begin() + nEntries, image.m_used.end(), true) != image.m_used.end();
        const auto past = !bPast ? image.m_pixels.end() : std::find_if(image.m_pixels.begin(), image.m_pixels.end(),
                                                                       [nEntries](BYTE index) { return index >= nEntries; });
        if (past != image.m_pixels.end()) {
            const auto at = static_cast<std::size_t>(past - image.m_pixels.begin());
            throw CFileError(name.str(), "%1 has the palette index " + std::to_string(*past) + " at pixel (" +
                                             std::to_string(at % g.width) + ", " + std::to_string(at / g.width) +
                                             "), past the last of its " + std::to_string(nEntries) +
                                             " palette entries.");
        }
    }
    return TakeTexts(r, std::move(image));
}

}  // namespace

CPngImage ReadPngFile(const CString& strPath, LONGLONG nMaxPixels, CPngRowSink* pRgbaRows)
{
    CFile file;
    CFileException error;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyNone, &error))
        throw error;
    return ReadPng(file, strPath, nMaxPixels, pRgbaRows);
}

CPngImage ReadPngBytes(const BYTE* pData, std::size_t nSize, const CString& strName, LONGLONG nMaxPixels,
                       CPngRowSink* pRgbaRows)
{
    CMemFile file(pData, nSize);
    return ReadPng(file, strName, nMaxPixels, pRgbaRows);
}
