// The thumbnailer run through its installed entry, as file managers run it: %s, %i (or a file://
// URI) and %o filled in, each a word of its own. The PNG is read back with libpng and compared
// with the cell's pixels worked out from the fixture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include "flic/flic_file.h"
#include "tests/cli/run_command.h"
#include "tests/support/case_name.h"
#include "tests/support/folder.h"
#include "tests/support/flic_writer.h"
#include "tests/support/png_file.h"

namespace fs = std::filesystem;

namespace {

using testflic::Bytes;

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The value of key in the [Thumbnailer Entry] group of a key file, or "".
std::string EntryValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    bool bInGroup = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] == '[')
            bInGroup = line == "[Thumbnailer Entry]";
        else if (bInGroup && line.compare(0, key.size() + 1, key + "=") == 0)
            return line.substr(key.size() + 1);
    }
    return {};
}

// "file:///a%20b/c.flc" for "/a b/c.flc", as GLib writes a local file's URI.
std::string FileUri(const fs::path& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const unsigned char ch : path.string()) {
        const bool bPlain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                            std::string("/-_.~").find(static_cast<char>(ch)) != std::string::npos;
        if (bPlain) {
            uri += static_cast<char>(ch);
        } else {
            uri += '%';
            uri += kHex[ch >> 4];
            uri += kHex[ch & 15];
        }
    }
    return uri;
}

// The fixture's palette: entries 1 to 6 distinct colours, entry 7 the key's colour under another
// index (the sheet masks by colour, so it is transparent too), entry 255 the key.
constexpr unsigned long kColours[7] = {0x000000, 0xE01010, 0x10E010, 0x1010E0, 0xE0E010, 0x808080, 0x10E0E0};
constexpr unsigned long kKey = 0xFF00FF;
// Frame 2 sets entry 1 to this; the sheet shows every cell in frame 0's palette all the same.
constexpr unsigned long kLaterRed = 0x400000;
// Frame 1 of the ordinary file, in a palette of its own.
constexpr unsigned long kOrdinaryLater = 0x20A0F0;

std::vector<unsigned long> FirstPalette()
{
    std::vector<unsigned long> entries(256, 0);
    for (int i = 0; i < 7; ++i)
        entries[static_cast<std::size_t>(i)] = kColours[i];
    entries[7] = kKey;
    entries[255] = kKey;
    return entries;
}

// The picture the thumbnail is made of: 3 x 2 blocks of 2 x 2 pixels (so that any nearest
// neighbour of a block's pixels is the block), two of them transparent; transposed, 2 x 3 blocks.
constexpr int kBlock = 2;
const BYTE kBlocks[2][3] = {{1, 2, 255}, {3, 7, 4}};

struct Picture {
    int blocksX = 3;
    int blocksY = 2;
    bool bTransposed = false;
    BYTE At(int bx, int by) const { return bTransposed ? kBlocks[bx][by] : kBlocks[by][bx]; }
    int Width() const { return blocksX * kBlock; }
    int Height() const { return blocksY * kBlock; }
};

Bytes PicturePixels(const Picture& p)
{
    Bytes pixels;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            pixels.push_back(p.At(x / kBlock, y / kBlock));
    return pixels;
}

Bytes Uniform(const Picture& p, BYTE index)
{
    return Bytes(static_cast<std::size_t>(p.Width() * p.Height()), index);
}

// A grid of rows x 2 columns whose thumbnail cell (row 1, or row 0 of a one-row grid) holds the
// picture and every other cell index 5.
Bytes GridFile(const Picture& p, int rows)
{
    using namespace testflic;
    const int thumbnailFrame = rows > 1 ? 2 : 0;
    std::vector<Bytes> frames;
    for (int k = 0; k < rows * 2; ++k) {
        std::vector<Bytes> chunks;
        if (k == 0)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(0, FirstPalette())));
        if (k == 2)
            chunks.push_back(Chunk(FLI_COLOR_256, Color256(1, {kLaterRed})));
        const Bytes pixels = k == thumbnailFrame ? PicturePixels(p) : Uniform(p, 5);
        chunks.push_back(Chunk(FLI_BYTE_RUN, ByteRunLiteral(p.Width(), p.Height(), pixels)));
        frames.push_back(Frame(chunks));
    }
    return File({.width = p.Width(), .height = p.Height(), .rows = rows, .lastColumn = 1}, frames);
}

// An ordinary animation of two frames: frame 0 the picture, frame 1 another palette and pixels.
Bytes OrdinaryFile(const Picture& p)
{
    using namespace testflic;
    std::vector<Bytes> frames;
    frames.push_back(Frame({Chunk(FLI_COLOR_256, Color256(0, FirstPalette())),
                            Chunk(FLI_BYTE_RUN, ByteRunLiteral(p.Width(), p.Height(), PicturePixels(p)))}));
    frames.push_back(Frame({Chunk(FLI_COLOR_256, Color256(1, {kOrdinaryLater})),
                            Chunk(FLI_BYTE_RUN, ByteRunLiteral(p.Width(), p.Height(), Uniform(p, 1)))}));
    return File({.width = p.Width(), .height = p.Height(), .rows = 0, .lastColumn = 0, .frames = 2, .speed = 50},
                frames);
}

// red << 24 | green << 16 | blue << 8 | alpha of a palette index as the thumbnail shows it.
unsigned long Expected(BYTE index, bool bOrdinary)
{
    const unsigned long rgb = index < 7 ? kColours[index] : kKey;
    const bool bTransparent = !bOrdinary && rgb == kKey;
    // The fixture writer's triples are red << 16 | green << 8 | blue.
    return (rgb << 8) | (bTransparent ? 0 : 0xFF);
}

// Installs the build into a prefix of its own, once for the test program.
class Thumbnailer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_prefix = new fs::path(fs::temp_directory_path() / ("kovalin-thumbnailer-" + std::to_string(::getpid())));
        fs::remove_all(*s_prefix);
        const testflic::CommandResult install =
            testflic::RunCommand({KOVALIN_CMAKE, "--install", KOVALIN_BUILD, "--prefix", s_prefix->string()});
        ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*s_prefix);
        delete s_prefix;
    }

    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A space in the folder's name: the file manager gives each path as one word.
        m_dir = *s_prefix / "work dir" / info->name();
        fs::create_directories(m_dir);
        const std::string text = ReadAll(*s_prefix / "share/thumbnailers/kovalin.thumbnailer");
        m_exec = EntryValue(text, "Exec");
        ASSERT_FALSE(m_exec.empty()) << "the installed entry has no Exec line:\n" << text;
    }

    // The program an Exec or TryExec word names, found as the session's PATH would find it with
    // the prefix's bin/ on it.
    static fs::path Program(const std::string& word)
    {
        return word.find('/') != std::string::npos ? fs::path(word) : *s_prefix / "bin" / word;
    }

    // Runs the Exec line with its field codes filled in, each word passed as it is.
    testflic::CommandResult RunEntry(const std::string& size, const std::string& input, const fs::path& output) const
    {
        std::vector<std::string> argv;
        std::istringstream words(m_exec);
        std::string word;
        while (words >> word) {
            if (word == "%s")
                argv.push_back(size);
            else if (word == "%i" || word == "%u")
                argv.push_back(input);
            else if (word == "%o")
                argv.push_back(output.string());
            else
                argv.push_back(argv.empty() ? Program(word).string() : word);
        }
        return testflic::RunCommand(argv);
    }

    // The names in the folder.
    std::vector<std::string> Names() const { return testsupport::FolderNames(m_dir); }

    static fs::path* s_prefix;
    fs::path m_dir;
    std::string m_exec;
};

fs::path* Thumbnailer::s_prefix = nullptr;

// The entry names the installed program for the MIME type the desktop entry opens.
TEST_F(Thumbnailer, EntryNamesTheInstalledProgramForFlicFiles)
{
    const std::string text = ReadAll(*s_prefix / "share/thumbnailers/kovalin.thumbnailer");
    EXPECT_EQ(EntryValue(text, "MimeType"), "video/x-flic;");
    for (const std::string key : {"TryExec", "Exec"}) {
        std::istringstream words(EntryValue(text, key));
        std::string program;
        words >> program;
        const fs::path path = Program(program);
        EXPECT_TRUE(fs::exists(path) && (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none)
            << key << " names " << program << ", which the install does not provide";
    }
    const fs::path desktop = *s_prefix / "share/applications/kovalin.desktop";
    if (fs::exists(desktop)) {
        EXPECT_NE(ReadAll(desktop).find("\nMimeType=" + EntryValue(text, "MimeType") + "\n"), std::string::npos);
    }
}

struct ThumbnailCase {
    const char* name;
    bool bOrdinary;
    int rows;  // of a grid file
    bool bTransposed;
    const char* size;
    unsigned width;
    unsigned height;
};

class ThumbnailOf : public Thumbnailer, public ::testing::WithParamInterface<ThumbnailCase> {};

// The cell of the fixture at each size: shrunk until its longer side is the size, grown by
// whole factors only, its aspect kept; every pixel the picture's block under it.
TEST_P(ThumbnailOf, IsTheCellScaledToFit)
{
    const ThumbnailCase& c = GetParam();
    const Picture picture{.blocksX = c.bTransposed ? 2 : 3, .blocksY = c.bTransposed ? 3 : 2,
                          .bTransposed = c.bTransposed};
    const fs::path input = m_dir / "walk cycle.flc";
    WriteAll(input, c.bOrdinary ? OrdinaryFile(picture) : GridFile(picture, c.rows));
    const fs::path output = m_dir / "thumbnail.png";

    // Tumbler (Thunar) and Caja make the output file, run the thumbnailer and read the file through
    // the handle they hold; Nautilus's factory names a file in a folder of its own and reads it.
    struct Call {
        std::string input;
        bool bHeldOpen;
    };
    for (const Call& call : {Call{input.string(), true}, Call{FileUri(input), false}}) {
        SCOPED_TRACE(call.input);
        fs::remove(output);
        const int fd = call.bHeldOpen ? ::open(output.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600) : -1;
        ASSERT_EQ(fd >= 0, call.bHeldOpen);
        const testflic::CommandResult result = RunEntry(c.size, call.input, output);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(Names(), (std::vector<std::string>{"thumbnail.png", "walk cycle.flc"}));

        const std::string read = call.bHeldOpen ? "/proc/self/fd/" + std::to_string(fd) : output.string();
        const testpng::PngFile png = testpng::ReadPngFile(read);
        const std::string bytes = ReadAll(read);
        if (fd >= 0)
            ::close(fd);
        ASSERT_EQ(png.error, "");
        // 8-bit RGBA, not interlaced (the interlace byte of IHDR), as the thumbnail standard asks.
        EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGBA);
        EXPECT_EQ(png.bitDepth, 8);
        ASSERT_GT(bytes.size(), 28u);
        EXPECT_EQ(bytes[28], '\0');
        ASSERT_EQ(png.width, c.width);
        ASSERT_EQ(png.height, c.height);
        for (unsigned y = 0; y < png.height; ++y)
            for (unsigned x = 0; x < png.width; ++x) {
                const BYTE index = picture.At(static_cast<int>(x * static_cast<unsigned>(picture.blocksX) / png.width),
                                              static_cast<int>(y * static_cast<unsigned>(picture.blocksY) / png.height));
                const unsigned long expected = Expected(index, c.bOrdinary);
                const unsigned long got = png.RgbaAt(x, y);
                // A transparent pixel's colour does not show.
                if ((expected & 0xFF) == 0)
                    EXPECT_EQ(got & 0xFF, 0u) << "at " << x << ", " << y;
                else
                    EXPECT_EQ(got, expected) << std::hex << "at " << std::dec << x << ", " << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailOf,
    ::testing::Values(ThumbnailCase{"gridShrunk", false, 8, false, "3", 3, 2},
                      ThumbnailCase{"gridAsItIs", false, 8, false, "6", 6, 4},
                      ThumbnailCase{"gridGrownTwice", false, 2, false, "12", 12, 8},
                      ThumbnailCase{"gridGrownByWholeFactors", false, 2, false, "17", 12, 8},
                      ThumbnailCase{"gridOfOneRow", false, 1, false, "6", 6, 4},
                      ThumbnailCase{"tallCellShrunk", false, 2, true, "3", 2, 3},
                      ThumbnailCase{"tallCellGrown", false, 2, true, "128", 84, 126},
                      ThumbnailCase{"ordinaryFirstFrame", true, 0, false, "12", 12, 8}),
    testflic::CaseName());

struct FailureCase {
    const char* name;
    Bytes input;          // written as the input file unless bMissing
    bool bMissing;
    bool bOutputIsInput;
    bool bRemoteUri;
    bool bHandedOver = false;  // the output exists, empty, as tumbler and Caja hand it over
};

class ThumbnailFailure : public Thumbnailer, public ::testing::WithParamInterface<FailureCase> {};

// A file that cannot be shown fails with its name in the message and leaves nothing behind,
// so the file manager shows its own icon; the input stays as it was.
TEST_P(ThumbnailFailure, WritesNothing)
{
    const FailureCase& c = GetParam();
    const fs::path input = m_dir / "broken.flc";
    if (!c.bMissing)
        WriteAll(input, c.input);
    const fs::path output = c.bOutputIsInput ? input : m_dir / "thumbnail.png";
    if (c.bHandedOver)
        std::ofstream(output).close();
    const std::string given = c.bRemoteUri ? "file://elsewhere" + input.string() : input.string();

    const testflic::CommandResult result = RunEntry("128", given, output);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("kovalin-thumbnailer: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.bRemoteUri ? given : input.string()), std::string::npos) << result.err;
    std::vector<std::string> names;
    if (!c.bMissing)
        names.push_back("broken.flc");
    if (c.bHandedOver)
        names.push_back("thumbnail.png");
    EXPECT_EQ(Names(), names);
    if (c.bHandedOver) {
        EXPECT_EQ(fs::file_size(output), 0u);
    }
    if (!c.bMissing) {
        EXPECT_EQ(ReadAll(input), std::string(c.input.begin(), c.input.end()));
    }
}

Bytes Truncated()
{
    Bytes bytes = GridFile(Picture{}, 2);
    bytes.resize(bytes.size() - 5);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailFailure,
    ::testing::Values(FailureCase{"truncatedGrid", Truncated(), false, false, false},
                      FailureCase{"truncatedGridIntoAFileHandedOver", Truncated(), false, false, false, true},
                      FailureCase{"notFlic", Bytes(300, 'x'), false, false, false},
                      FailureCase{"empty", {}, false, false, false},
                      FailureCase{"missing", {}, true, false, false},
                      FailureCase{"outputIsTheInput", GridFile(Picture{}, 2), false, true, false},
                      FailureCase{"fileOnAnotherMachine", GridFile(Picture{}, 2), false, false, true}),
    testflic::CaseName());

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
};

class ThumbnailerUsage : public Thumbnailer, public ::testing::WithParamInterface<UsageCase> {};

// A command line it does not understand exits with 2 and the usage, and writes nothing.
TEST_P(ThumbnailerUsage, ExitsWithTwo)
{
    const fs::path input = m_dir / "walk.flc";
    WriteAll(input, GridFile(Picture{}, 2));
    std::vector<std::string> argv{(*s_prefix / "bin/kovalin-thumbnailer").string()};
    for (const std::string& arg : GetParam().args)
        argv.push_back(arg == "IN" ? input.string() : arg == "OUT" ? (m_dir / "out.png").string() : arg);
    const testflic::CommandResult result = testflic::RunCommand(argv);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("usage: kovalin-thumbnailer -s SIZE INPUT OUTPUT"), std::string::npos) << result.err;
    EXPECT_EQ(Names(), std::vector<std::string>{"walk.flc"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ThumbnailerUsage,
                         ::testing::Values(UsageCase{"noSize", {"IN", "OUT"}},
                                           UsageCase{"sizeZero", {"-s", "0", "IN", "OUT"}},
                                           UsageCase{"sizeTooLarge", {"-s", "4097", "IN", "OUT"}},
                                           UsageCase{"sizeNotANumber", {"-s", "large", "IN", "OUT"}},
                                           UsageCase{"noOutput", {"-s", "128", "IN"}}),
                         testflic::CaseName());

}  // namespace
