// The batch runner on its own: every job once, failures reported whole and counted, the progress
// bar out of the messages' way; and the search of input folders. Built under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <set>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "platform/core/file_error.h"
#include "platform/core/exception.h"
#include "tools/sheet_tool/batch.h"

namespace fs = std::filesystem;

namespace {

// Reads back all that was written to a stream open for both. C requires a flush or a repositioning
// between writing and reading, and the rewind also makes the reading start at the first byte.
std::string ReadStream(std::FILE* fp)
{
    std::fflush(fp);
    std::rewind(fp);
    std::string text;
    char buffer[4096];
    // Appends by count, so zero bytes are kept, and stops at the first read that gives nothing.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, fp)) > 0;)
        text.append(buffer, n);
    return text;
}

// Splits at newlines; the newline that ends the text doesn't produce an empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// An anonymous file that goes away when closed. RunBatch gets the bare pointer, so the object has
// to outlive the call.
struct TmpFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp{std::tmpfile(), std::fclose};
};

// Job i fails in the way i mod 5 says (0 succeeds), and every third leaves a note.
std::vector<CBatchJob> MakeJobs(std::size_t n, std::vector<int>& runs)
{
    // The jobs hold a reference to the run counts, so the vector must outlive them, have at least
    // n entries and not be resized while they run. The index is captured by value.
    std::vector<CBatchJob> jobs;
    for (std::size_t i = 0; i < n; ++i) {
        jobs.push_back({"file" + std::to_string(i), [i, &runs](std::vector<std::string>& notes) {
                            ++runs[i];  // only job i touches its slot
                            // The note is added before the job fails, so a failing job's notes
                            // must be reported too: job 3 leaves a note and then runs out of
                            // memory.
                            if (i % 3 == 0)
                                notes.push_back("note " + std::to_string(i));
                            switch (i % 5) {
                            case 1:
                                // No break is needed, as this call always throws.
                                AfxThrowFileException(CFileException::fileNotFound, -1, ("f" + std::to_string(i)).c_str());
                            case 2:
                                throw CFileError("f" + std::to_string(i), "refused " + std::to_string(i));
                            case 3:
                                throw std::bad_alloc();
                            case 4:
                                // An int belongs to no exception class, so only a catch-all
                                // handler can keep it from ending the program.
                                throw 42;
                            default:
                                break;
                            }
                        }});
    }
    return jobs;
}

// Mirrors the choices in MakeJobs and must change along with them. It is a set because threads
// finish in any order. Job 6 adds two lines: "kovalin-sheet: note 6", without the file's name, and
// "kovalin-sheet: file6: f6 was not found."
std::set<std::string> ExpectedLines(std::size_t n)
{
    std::set<std::string> lines;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string name = "kovalin-sheet: file" + std::to_string(i) + ": ";
        if (i % 3 == 0)
            lines.insert("kovalin-sheet: note " + std::to_string(i));
        switch (i % 5) {
        case 1:
            lines.insert(name + "f" + std::to_string(i) + " was not found.");
            break;
        case 2:
            lines.insert(name + "refused " + std::to_string(i));
            break;
        case 3:
            lines.insert(name + "Out of memory.");
            break;
        case 4:
            lines.insert(name + "Internal application error.");
            break;
        default:
            break;
        }
    }
    return lines;
}

TEST(BatchRunner, RunsEveryJobOnceAndReportsEachFailureWhole)
{
    // From a single thread to many; 203 jobs don't divide evenly among 3, 8 or 64.
    for (const int nThreads : {1, 3, 8, 64}) {
        const std::size_t n = 203;
        std::vector<int> runs(n, 0);
        const std::vector<CBatchJob> jobs = MakeJobs(n, runs);
        TmpFile messages;
        CBatchSettings settings;
        settings.nThreads = nThreads;
        settings.pMessages = messages.fp.get();
        const CBatchSummary summary = RunBatch(jobs, settings);
        // The jobs that succeed are 0, 5, ... 200, which makes 41, and the other 162 fail.
        EXPECT_EQ(summary.nWritten, 41u) << nThreads << " threads";
        EXPECT_EQ(summary.nFailed, 162u);
        EXPECT_EQ(FormatBatchSummary(summary), "203 files: 41 written, 162 failed");
        // All n counters being exactly 1 rules out both a skipped job and one run twice.
        EXPECT_EQ(std::count(runs.begin(), runs.end(), 1), static_cast<long>(n)) << nThreads << " threads";
        const std::vector<std::string> lines = Lines(ReadStream(messages.fp.get()));
        const std::set<std::string> expected = ExpectedLines(n);
        // Turning the lines into a set would hide a repeated one, so their number is compared
        // first: 162 failures and 68 notes make 230.
        EXPECT_EQ(lines.size(), expected.size()) << "a line split or repeated";
        EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    }
}

// The bar shares the terminal with the messages: each message starts on a cleared line and the
// bar is gone at the end.
TEST(BatchRunner, ProgressBarMakesWayForMessages)
{
    const std::size_t n = 40;
    std::vector<int> runs(n, 0);
    const std::vector<CBatchJob> jobs = MakeJobs(n, runs);
    TmpFile terminal;
    CBatchSettings settings;
    settings.nThreads = 4;
    settings.pMessages = terminal.fp.get();
    // The same stream as the messages, so the text read back holds both in the order a terminal
    // would get them.
    settings.pProgress = terminal.fp.get();
    RunBatch(jobs, settings);
    const std::string text = ReadStream(terminal.fp.get());
    // Back to the first column, then erase to the end of the line.
    const std::string clear = "\r\033[K";
    EXPECT_NE(text.find(clear + "[##############################] 40/40 files" + clear), std::string::npos) << text;
    // Guards the subtraction below, which would wrap round on a shorter text.
    ASSERT_GE(text.size(), clear.size());
    EXPECT_EQ(text.substr(text.size() - clear.size()), clear) << "the bar is left on the terminal";
    // A message may start the text, follow another message's newline or follow a clearing.
    // Anything else before it means that part of the bar was still on the line.
    for (std::size_t at = text.find("kovalin-sheet: "); at != std::string::npos; at = text.find("kovalin-sheet: ", at + 1))
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n' || (at >= clear.size() && text.substr(at - clear.size(), clear.size()) == clear))
            << "a message written over the bar at " << at;
}

// Each drawing clears the line and fits it; a rate shows once a second has gone by, never from the
// first file's time alone.
TEST(BatchRunner, ProgressBarRedrawsOneLineThatFits)
{
    // The narrowest width is just enough for the count alone: "61/61 files" has 11 characters, one
    // fewer than 12 columns.
    for (const std::size_t nColumns : {80u, 40u, 12u}) {
        std::vector<CBatchJob> jobs;
        for (int i = 0; i < 60; ++i)
            jobs.push_back({"file" + std::to_string(i), [](std::vector<std::string>&) {}});
        // The last job waits long enough that the last drawing has a rate.
        jobs.push_back({"slow", [](std::vector<std::string>&) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
                        }});
        TmpFile terminal;
        CBatchSettings settings;
        settings.pMessages = terminal.fp.get();
        settings.pProgress = terminal.fp.get();
        settings.nProgressColumns = nColumns;
        RunBatch(jobs, settings);
        const std::string text = ReadStream(terminal.fp.get());
        const std::string clear = "\r\033[K";
        // The splitting below takes it that the text starts with a clearing.
        ASSERT_EQ(text.rfind(clear, 0), 0u) << text;
        std::vector<std::string> drawings;
        // Cuts the text at each clearing; what lies between two of them is one drawing. The
        // clearing at the end gives an empty last entry.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t next = text.find(clear, at + clear.size());
            const std::size_t start = at + clear.size();
            drawings.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
            at = next == std::string::npos ? text.size() : next;
        }
        // The first drawing, the full one and the empty entry after the final clearing; this also
        // makes the index size() - 2 valid.
        ASSERT_GE(drawings.size(), 3u) << text;
        for (const std::string& drawing : drawings) {
            // Strictly less: a drawing as wide as the terminal fails too.
            EXPECT_LT(drawing.size(), nColumns) << "wraps on " << nColumns << " columns: " << drawing;
            EXPECT_EQ(drawing.find_first_of("\r\n"), std::string::npos) << drawing;
        }
        EXPECT_EQ(drawings.front().find("files/s"), std::string::npos) << drawings.front();
        const std::string& last = drawings[drawings.size() - 2];  // the final one is the clearing
        // From 40 columns on, the comma shows that something follows the count; at 12 there is
        // room only for the count.
        EXPECT_NE(last.find(nColumns >= 40 ? "61/61 files, " : "61/61 files"), std::string::npos) << last;
        if (nColumns >= 40) {
            EXPECT_NE(last.find(" files/s"), std::string::npos) << last;
        }
    }
}

// The total is the sum of the three counts, so 40 + 0 + 272 gives 312 files. One file is in the
// singular, and the interrupted part appears only when its count isn't 0.
TEST(BatchRunner, SummaryCountsInWords)
{
    const struct {
        CBatchSummary summary;
        const char* text;
    } cases[] = {
        {{1, 0, 0}, "1 file: 1 written, 0 failed"},
        {{0, 1, 0}, "1 file: 0 written, 1 failed"},
        {{2, 1, 0}, "3 files: 2 written, 1 failed"},
        {{40, 0, 272}, "312 files: 40 written, 0 failed, 272 interrupted"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatBatchSummary(c.summary), c.text);
}

// An empty list has to return even though eight threads are asked for, and 0 takes the plural.
TEST(BatchRunner, NoJobsNoThreads)
{
    CBatchSettings settings;
    settings.nThreads = 8;
    const CBatchSummary summary = RunBatch({}, settings);
    EXPECT_EQ(FormatBatchSummary(summary), "0 files: 0 written, 0 failed");
}

TEST(BatchInputs, FoldersAreSearchedForAnimationsAndNamedFilesStandForThemselves)
{
    const fs::path dir = fs::temp_directory_path() / ("kovalin-batch-inputs-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // Extensions count in any case, so b.FLI and c.Cel are found, while notes.txt and e.png are
    // passed over. The file elsewhere/x.flc can be reached only through the link made below.
    for (const char* name : {"in/a.flc", "in/b.FLI", "in/notes.txt", "in/sub/c.Cel", "in/sub/deep/d.flc", "in/sub/e.png",
                             "elsewhere/x.flc", "named.dat"}) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name) << "x";
    }
    fs::create_directory(dir / "in" / "folder.flc");  // a folder with an animation's name is searched
    std::ofstream(dir / "in" / "folder.flc" / "f.fli") << "x";
    fs::create_directory_symlink(dir / "elsewhere", dir / "in" / "link");  // not followed

    // A file named directly is taken whatever its extension, as named.dat is. The missing file
    // comes back as an input without an error, so its absence is left for the job that opens it.
    const std::vector<CBatchInput> found =
        FindBatchInputs({(dir / "in").string(), (dir / "named.dat").string(), (dir / "missing.flc").string()});
    std::vector<std::string> relative;
    for (const CBatchInput& input : found) {
        relative.push_back(input.relative.string());
        EXPECT_EQ(input.error, "");
    }
    // Files found in a folder come in sorted order with paths below that folder. The arguments
    // keep the order given: named.dat stays before missing.flc, and each has just its file name.
    EXPECT_EQ(relative, (std::vector<std::string>{"a.flc", "b.FLI", "folder.flc/f.fli", "sub/c.Cel", "sub/deep/d.flc",
                                                   "named.dat", "missing.flc"}));
    // Fatal, since the lines below index into the list.
    ASSERT_EQ(found.size(), 7u);
    EXPECT_EQ(found[3].path, (dir / "in" / "sub" / "c.Cel").string());
    EXPECT_EQ(found[5].path, (dir / "named.dat").string());
    fs::remove_all(dir);
}

}  // namespace
