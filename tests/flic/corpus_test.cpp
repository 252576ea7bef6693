// Files written by other encoders, normal and malformed: every one loads or fails with one of
// the program's messages, as it is and with its grid words patched to a few shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "tests/support/load_helpers.h"

namespace {

namespace fs = std::filesystem;
using testflic::Bytes;

const fs::path kCorpus = fs::path(KOVALIN_TEST_DATA) / "corpus";

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes WithGrid(Bytes bytes, int rows, int lastColumn)
{
    if (bytes.size() >= 100) {
        bytes[96] = static_cast<BYTE>(rows), bytes[97] = static_cast<BYTE>(rows >> 8);
        bytes[98] = static_cast<BYTE>(lastColumn), bytes[99] = static_cast<BYTE>(lastColumn >> 8);
    }
    return bytes;
}

int HeaderFrames(const Bytes& bytes)
{
    return bytes.size() >= 8 ? bytes[6] | bytes[7] << 8 : 0;
}

bool IsProgramMessage(const std::string& message)
{
    static const std::regex known(
        "|An attempt was made to access an unnamed file past its end\\.|Out of memory\\."
        "|an unnamed file holds no sprite grid\\.|an unnamed file has more picture chunks than its frames can use\\."
        "|an unnamed file holds no frames\\.|an unnamed file is not a FLIC animation\\.|an unnamed file is a kind of FLIC animation that Kovalin does not read\\."
        "|an unnamed file asks for [0-9]+ frames? of -?[0-9]+ x -?[0-9]+ pixels \\([0-9.]+ [KMGTP]?i?B?(bytes)?\\), more than "
        "Kovalin loads \\([0-9.]+ [KMGTP]?i?B?(bytes)? on this machine\\)\\."
        "|an unnamed file has frames of more chunks than Kovalin loads\\.");
    return std::regex_match(message, known);
}

std::vector<fs::path> CorpusFiles()
{
    std::vector<fs::path> files;
    for (const char* dir : {"real", "malformed"})
        for (const auto& entry : fs::directory_iterator(kCorpus / dir))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Corpus, EveryFileLoadsOrFailsWithAProgramMessage)
{
    const std::vector<fs::path> files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        const Bytes bytes = ReadFile(path);
        const int frames = std::max(HeaderFrames(bytes), 1);
        const struct {
            int rows, lastColumn;
        } shapes[] = {{-1, -1}, {1, frames - 1}, {8, 10}, {1, 0}, {frames, 0}};
        for (const auto& shape : shapes) {
            const Bytes file = shape.rows == -1 ? bytes : WithGrid(bytes, shape.rows, shape.lastColumn);
            CFlicFile flic;
            const std::string message = testflic::LoadFailure(flic, file);
            EXPECT_TRUE(IsProgramMessage(message))
                << path.filename() << " as " << shape.rows << "x" << shape.lastColumn + 1 << ": " << message;
        }
    }
}

TEST(Corpus, AnimatorProFileWithPrefixDecodesEveryFrame)
{
    // A prefix record, then a first frame of postage stamp, palette and BYTE_RUN, then DELTA_FLC
    // frames: read as a 1 x 27 grid every frame decodes, and the postage stamp is reported once.
    testflic::ChunkTypeRecorder reporter;
    CFlicFile flic;
    testflic::LoadBytes(flic, WithGrid(ReadFile(kCorpus / "real/2422.flc"), 1, 26), &reporter);
    EXPECT_EQ(reporter.types, std::vector<WORD>{18});
    // Read as a frame, the prefix record would shift every frame and leave the last one unread:
    // frame 0 holds the stamp, the palette and a BYTE_RUN picture, 24 of the 26 frames after it a
    // delta (frames 6 and 13 are empty).
    EXPECT_EQ(flic.GetChunkTypeCounts(),
              (std::map<WORD, LONGLONG>{{FLI_COLOR_256, 1}, {FLI_DELTA_FLC, 24}, {FLI_BYTE_RUN, 1}, {FLI_PSTAMP, 1}}))
        << "the prefix record was read as a frame";
    // The first frame is a black character on white.
    const Bytes firstPicture(flic.GetFramePixels(0), flic.GetFramePixels(0) + 320 * 200);
    EXPECT_EQ(flic.GetFramePalette(0)[firstPicture[0]] & 0xF0F0F0u, 0xF0F0F0u);
    EXPECT_GE(std::set<BYTE>(firstPicture.begin(), firstPicture.end()).size(), 2u);
}

TEST(Corpus, PaletteBeforeOrAfterThePixelsGivesTheSamePicture)
{
    CFlicFile a, b;
    testflic::LoadBytes(a, WithGrid(ReadFile(kCorpus / "real/hopper.fli"), 1, 0));
    testflic::LoadBytes(b, WithGrid(ReadFile(kCorpus / "real/hopper_palette_chunk_second.fli"), 1, 0));
    const int n = 128 * 128;
    EXPECT_EQ(Bytes(a.GetFramePixels(0), a.GetFramePixels(0) + n),
              Bytes(b.GetFramePixels(0), b.GetFramePixels(0) + n));
    EXPECT_TRUE(std::equal(std::begin(a.GetFramePalette(0)), std::end(a.GetFramePalette(0)),
                           std::begin(b.GetFramePalette(0))));
    EXPECT_NE(a.GetFramePalette(0)[1], 0u);
}

TEST(Corpus, ShortFlicopyChunkKeepsTheNextFrameAligned)
{
    // M-BULLET.CEL's FLI_COPY chunk is declared 2 bytes short; its second frame must still start
    // where the frame before it ends, so the load reaches its end without a stray header.
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, WithGrid(ReadFile(kCorpus / "real/M-BULLET.CEL"), 1, 0)), "");
}

TEST(Corpus, NotAFlicFileFailsWithAMessage)
{
    CFlicFile flic;
    EXPECT_EQ(testflic::LoadFailure(flic, ReadFile(kCorpus / "real/ZIN.CEL")), "an unnamed file is not a FLIC animation.");
}

}  // namespace
