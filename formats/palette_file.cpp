/*
 * Turns a palette file of several formats into 256 packed colours. ReadPaletteFile reads the start
 * of the file, picks the format by the .act extension or else by the content, and hands over to
 * one parser. The text and .act parsers work on the bytes already read, while the FLIC and PNG
 * readers open the path again through their own loaders. Entries that a shorter palette does not
 * fill stay 0, which is black, and failures leave as exceptions.
 */
#include "formats/palette_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "flic/flic_file.h"
#include "platform/core/file_error.h"
#include "formats/grid_packer.h"
#include "formats/png_reader.h"
#include "platform/core/file.h"

namespace {

// Text palettes of 256 named colours are a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxTextBytes = std::size_t{1} << 20;
constexpr std::size_t kActBytes = 768;
constexpr std::size_t kActBytesWithCount = 772;  // Photoshop adds the colour count and a transparent index

// At most nMax + 1 bytes of the file: enough to tell that it is larger than nMax.
std::string ReadStart(const CString& path, std::size_t nMax)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone, &error))
        throw error;
    std::string bytes;
    char buffer[65536];
    // Whole blocks are appended until the size passes nMax or the file ends, so a caller detects
    // an oversized file by comparing the size with its limit.
    while (bytes.size() <= nMax) {
        const UINT n = file.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

// Red goes in the lowest byte: 255, 128, 0 gives 0x0080FF. Each value must already be at most 255,
// or it would spill into the next colour.
DWORD Entry(unsigned r, unsigned g, unsigned b)
{
    return r | g << 8 | b << 16;
}

// The lines of a text palette, without their line ends (LF or CR LF).
std::vector<std::string_view> Lines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. Blank lines are kept so
    // that index + 1 is the line number in messages; a final line end adds no extra line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view s)
{
    // The cast is needed because isspace is undefined for a negative char, such as a UTF-8 byte
    // where char is signed.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Reads a decimal number from the front of s, after blanks.
bool TakeNumber(std::string_view& s, unsigned& value)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // from_chars accepts no sign for an unsigned value and reports overflow, so "-1" and
    // "99999999999" both fail. It stops at the first non-digit: "12 34" yields 12 and leaves " 34"
    // for the next call.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end == s.data())
        return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    return true;
}

// "R G B" and, for GIMP, a name after them.
bool ParseColour(std::string_view line, bool bNameAllowed, DWORD& entry)
{
    unsigned rgb[3];
    // Each call consumes its number from line, so what remains after three is the name. "10 20"
    // fails for want of a third number and "10 20 300" for its range; entry is then left unset.
    for (unsigned& v : rgb)
        if (!TakeNumber(line, v) || v > 255)
            return false;
    line = Trim(line);
    if (!line.empty() && !bNameAllowed)
        return false;
    entry = Entry(rgb[0], rgb[1], rgb[2]);
    return true;
}

std::string LineMessage(std::size_t number, std::string_view line)
{
    // Cut to 40 bytes so that a long line does not flood the message.
    std::string shown(line.substr(0, 40));
    if (line.size() > 40)
        shown += "...";
    return "line " + std::to_string(number) + " is not a colour (red, green and blue, 0 to 255): '" + shown + "'.";
}

void AddColour(const CString& name, std::vector<DWORD>& colours, DWORD entry)
{
    // Tested before the push: the 256th colour is still accepted and the 257th throws. This keeps
    // the copy in Entries within its array.
    if (colours.size() == 256)
        throw CFileError(name.str(), "%1 has more than 256 colours; a palette holds 256.");
    colours.push_back(entry);
}

// Expects at most 256 colours, as the copy has no bound of its own.
CPaletteEntries Entries(const CString& name, const std::vector<DWORD>& colours)
{
    if (colours.empty())
        throw CFileError(name.str(), "%1 holds no colours.");
    CPaletteEntries palette{};
    std::copy(colours.begin(), colours.end(), palette.begin());
    return palette;
}

// GIMP: "GIMP Palette", then optional "Name:" and "Columns:" lines, '#' comments and colours.
CPaletteEntries ParseGimp(const CString& name, const std::vector<std::string_view>& lines)
{
    std::vector<DWORD> colours;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = Trim(lines[i]);
        if (line.empty() || line.front() == '#' || line.starts_with("Name:") || line.starts_with("Columns:"))
            continue;
        DWORD entry;
        if (!ParseColour(line, true, entry))
            throw CFileError(name.str(), "%1 " + LineMessage(i + 1, lines[i]));
        AddColour(name, colours, entry);
    }
    return Entries(name, colours);
}

// JASC (Paint Shop Pro): "JASC-PAL", the version "0100", the colour count, then the colours.
CPaletteEntries ParseJasc(const CString& name, const std::vector<std::string_view>& lines)
{
    unsigned count = 0;
    std::string_view countLine = lines.size() > 2 ? Trim(lines[2]) : std::string_view();
    // The size test comes first so that lines[1] is not read from a shorter file. TakeNumber
    // leaves the rest of the line in countLine, so "16 x" is refused.
    if (lines.size() < 3 || Trim(lines[1]) != "0100" || !TakeNumber(countLine, count) || !countLine.empty())
        throw CFileError(name.str(),
                         "%1 is not a JASC palette: it must start with the lines JASC-PAL, 0100 and the colour count.");
    if (count > 256)
        throw CFileError(name.str(),
                         "%1 says it has " + std::to_string(count) + " colours; a palette holds at most 256.");
    std::vector<DWORD> colours;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (Trim(lines[i]).empty())
            continue;
        DWORD entry;
        if (!ParseColour(Trim(lines[i]), false, entry))
            throw CFileError(name.str(), "%1 " + LineMessage(i + 1, lines[i]));
        AddColour(name, colours, entry);
    }
    // The count must match exactly, which reveals a truncated or wrongly edited file; blank lines
    // were skipped and do not count.
    if (colours.size() != count)
        throw CFileError(name.str(), "%1 says it has " + std::to_string(count) + " colours but holds " +
                                         std::to_string(colours.size()) + ".");
    return Entries(name, colours);
}

CPaletteEntries ParseAct(const CString& name, const std::string& bytes)
{
    if (bytes.size() != kActBytes && bytes.size() != kActBytesWithCount)
        throw CFileError(name.str(), "%1 is " + std::to_string(bytes.size()) +
                                         " bytes; an .act palette is 768 bytes (256 colours of 3 bytes), or 772 with "
                                         "Photoshop's colour count.");
    std::size_t count = 256;
    if (bytes.size() == kActBytesWithCount) {
        // The count is big-endian; 0 and anything past 256 mean all 256.
        count = static_cast<unsigned char>(bytes[768]) << 8 | static_cast<unsigned char>(bytes[769]);
        if (count == 0 || count > 256)
            count = 256;
    }
    CPaletteEntries palette{};
    for (std::size_t i = 0; i < count; ++i) {
        // Without the cast a signed char of 0xFF would extend to 0xFFFFFFFF and overwrite the
        // other colours in the entry.
        auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[3 * i + k]); };
        palette[i] = Entry(byte(0), byte(1), byte(2));
    }
    return palette;
}

CPaletteEntries ReadFlicPalette(const CString& path)
{
    // Unknown chunk types do not matter for a palette.
    CFlicFile flic;
    flic.Load(path);
    CPaletteEntries palette{};
    // Takes the palette of the first frame, copied out because flic is destroyed on return.
    std::copy_n(flic.GetFramePalette(0), kPaletteSize, palette.begin());
    return palette;
}

CPaletteEntries ReadPngPalette(const CString& path)
{
    const CPngImage png = ReadPngFile(path, CFlicLoadBudget::LargestPixelCount(false));
    if (!png.m_bPalette)
        throw CFileError(path.str(), "%1 is a PNG without a palette; a palette PNG (colour type 3) is needed.");
    // A PNG palette may be shorter than 256: 16 colours fill entries 0 to 15.
    return Entries(path, png.m_palette);
}

}  // namespace

CPaletteEntries ReadPaletteFile(const CString& strPath)
{
    const std::string ext = AfxAsciiLower(std::filesystem::path(strPath.str()).extension().string());
    // The limit for .act is 772 bytes, so a longer file comes back with more than that and
    // ParseAct refuses its size.
    const std::string start = ReadStart(strPath, ext == ".act" ? kActBytesWithCount : kMaxTextBytes);
    // An .act file is bare colour triples: only its name says what it is.
    if (ext == ".act")
        return ParseAct(strPath, start);

    static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (start.size() >= 8 && std::equal(kPngSignature, kPngSignature + 8, start.begin(),
                                        [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }))
        return ReadPngPalette(strPath);
    if (start.size() >= 6) {
        // A FLIC header starts with a four-byte file size, followed by the type, low byte first:
        // 0x12 0xAF reads as 0xAF12.
        const unsigned type = static_cast<unsigned char>(start[4]) | static_cast<unsigned char>(start[5]) << 8;
        if (type == FLIC_TYPE_FLI || type == FLIC_TYPE_FLC)
            return ReadFlicPalette(strPath);
    }
    // Text is tried last, once the binary signatures have failed. The lines are views into start,
    // which lives until the parsers return.
    const std::vector<std::string_view> lines = Lines(start);
    const std::string_view first = lines.empty() ? std::string_view() : Trim(lines[0]);
    if (first == "GIMP Palette" || first == "JASC-PAL") {
        // Checked only after the heading matched, so a large file of another kind gets the general
        // message below, and before parsing, since start may hold just part of the file.
        if (start.size() > kMaxTextBytes)
            throw CFileError(strPath.str(), "%1 is larger than 1 MiB, too large for a palette file.");
        return first == "GIMP Palette" ? ParseGimp(strPath, lines) : ParseJasc(strPath, lines);
    }
    throw CFileError(strPath.str(), "%1 is not a palette file Kovalin reads: give a FLC or FLI file, a palette PNG, a "
                                    "GIMP .gpl, a JASC .pal or a 768-byte .act file.");
}
