/*
 * Runs one job per input file on several threads while keeping messages, progress bar and counts
 * consistent. PlanBatch turns the names given into jobs, using FindBatchInputs to search folders,
 * and RunBatchCommand prints the plan's problems, runs the jobs through RunBatch and derives the
 * exit code. Workers take jobs from a shared atomic index and report each result under one mutex.
 * A job fails by throwing: its message is printed, the failure is counted and the other jobs go
 * on. Troubles with a single input found while planning mostly become jobs that throw, so they are
 * reported and counted the same way.
 */
#include "tools/sheet_tool/batch.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string_view>
#include <thread>

#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/exception.h"
#include "platform/core/file_error.h"
#include "platform/core/message_box.h"
#include "tools/sheet_tool/interruption.h"

namespace {

using Clock = std::chrono::steady_clock;

// A rate over less time than this, or over one file, says more about the start than the run.
constexpr std::chrono::seconds kRateAfter{1};

// Whether a message already names the file, as a word of its own: "walk.flc has no frames."
bool NamesFile(const std::string& message, const std::string& file)
{
    // A match inside a longer word does not count, so the search moves on one character: "a.flc"
    // is not named by "data.flc is empty", where a 't' comes before it.
    for (std::size_t at = message.find(file); at != std::string::npos; at = message.find(file, at + 1)) {
        const std::size_t end = at + file.size();
        const bool bStarts = at == 0 || message[at - 1] == ' ';
        const bool bEnds = end == message.size() || std::string_view(" :;,.").find(message[end]) != std::string::npos;
        if (bStarts && bEnds)
            return true;
    }
    return false;
}

// The columns of the terminal the bar is drawn on.
std::size_t TerminalColumns(std::FILE* pTerminal)
{
    winsize size {};
    // The call fails when the stream is no terminal, and a terminal of unknown size can report 0
    // columns; both fall back to 80.
    if (::ioctl(::fileno(pTerminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// What the threads share: the next job to take, the counts, and the output, behind one lock.
class CBatchState {
public:
    // Jobs and settings are kept by reference, so both must outlive this object.
    CBatchState(const std::vector<CBatchJob>& jobs, const CBatchSettings& settings)
        : m_jobs(jobs), m_settings(settings), m_start(Clock::now())
    {
    }

    void Work()
    {
        // The atomic increment hands each index to one thread only. Jobs run outside the lock, so
        // they finish in any order; their notes are held back until Finish prints them as one
        // block.
        for (std::size_t i = m_next++; i < m_jobs.size(); i = m_next++) {
            std::vector<std::string> notes;
            std::string failure;
            try {
                m_jobs[i].run(notes);
            } catch (...) {
                // Everything is caught here because an exception leaving a thread's function would
                // end the process. Notes gathered before the throw are still printed.
                const std::string message = AfxGetCurrentExceptionMessage().str();
                failure = NamesFile(message, m_jobs[i].name) ? message : m_jobs[i].name + ": " + message;
            }
            Finish(notes, failure);
        }
    }

    // Takes the lock because an interruption report may call it while workers are still finishing
    // jobs. The bar is cleared so that the summary starts on an empty line.
    CBatchSummary Summary()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ClearBar();
        return m_summary;
    }

private:
    // An empty failure means success, which is why Work puts the job's name before a message that
    // lacks it.
    void Finish(const std::vector<std::string>& notes, const std::string& failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Messages and bar may share a terminal, so the bar is removed before a message and
        // redrawn right after it, whatever the time since the last drawing.
        if (!notes.empty() || !failure.empty())
            ClearBar();
        for (const std::string& note : notes)
            Print(note);
        if (!failure.empty()) {
            Print(failure);
            ++m_summary.nFailed;
        } else {
            ++m_summary.nWritten;
        }
        DrawBar(!notes.empty() || !failure.empty());
    }

    // The caller must hold m_mutex, as for DrawBar and ClearBar.
    void Print(const std::string& line)
    {
        std::fprintf(m_settings.pMessages, "%s: %s\n", m_settings.program.c_str(), line.c_str());
        std::fflush(m_settings.pMessages);
    }

    // At most ten redraws a second, and always the last.
    void DrawBar(bool bNow)
    {
        // Without a progress stream m_bBarShown stays false, so ClearBar never touches the null
        // pointer either.
        if (m_settings.pProgress == nullptr)
            return;
        const std::size_t nDone = m_summary.nWritten + m_summary.nFailed;
        const Clock::time_point now = Clock::now();
        if (!bNow && nDone < m_jobs.size() && now - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = now;
        std::string counts(1, ' ');
        counts += std::to_string(nDone) + "/" + std::to_string(m_jobs.size()) + " files";
        if (now - m_start >= kRateAfter && nDone >= 2) {
            char rate[32];
            std::snprintf(rate, sizeof rate, ", %.1f files/s",
                          static_cast<double>(nDone) / std::chrono::duration<double>(now - m_start).count());
            counts += rate;
        }
        // One line short of the terminal's width, so that it never wraps: the bar gives way first.
        const std::size_t nColumns =
            (m_settings.nProgressColumns > 0 ? m_settings.nProgressColumns : TerminalColumns(m_settings.pProgress)) - 1;
        constexpr std::size_t kBarWidth = 30;
        // The 2 is for the brackets, and the comparison comes first because an unsigned
        // subtraction would wrap. On 80 columns, " 12/40 files" takes 12 of the usable 79, leaving
        // 65, which is capped at 30. On 20 columns only 5 are left, too few for a bar.
        const std::size_t nBar = std::min(kBarWidth, nColumns > counts.size() + 2 ? nColumns - counts.size() - 2 : 0);
        std::string line;
        if (nBar >= 10) {
            // Rounded down, so the bar is full only when every job is done: 12 of 40 fills 9 of 30
            // places.
            const std::size_t nFilled = m_jobs.empty() ? nBar : nDone * nBar / m_jobs.size();
            line.append(1, '[').append(nFilled, '#').append(nBar - nFilled, '.').append(1, ']');
        }
        line += counts;
        // The leading space only separates the counts from the bar.
        if (nBar < 10)
            line.erase(0, 1);
        line.resize(std::min(line.size(), nColumns));
        // Each drawing clears the line first: a shorter one leaves nothing of the one before.
        std::fprintf(m_settings.pProgress, "\r\033[K%s", line.c_str());
        std::fflush(m_settings.pProgress);
        m_bBarShown = true;
    }

    void ClearBar()
    {
        if (!m_bBarShown)
            return;
        std::fputs("\r\033[K", m_settings.pProgress);
        std::fflush(m_settings.pProgress);
        m_bBarShown = false;
    }

    const std::vector<CBatchJob>& m_jobs;
    const CBatchSettings& m_settings;
    // Needs no lock. It runs past the job count as each worker finds nothing left, so it is no
    // measure of progress.
    std::atomic<std::size_t> m_next{0};

    std::mutex m_mutex;  // guards what follows and the two streams
    CBatchSummary m_summary;
    const Clock::time_point m_start;
    Clock::time_point m_lastDraw{};
    bool m_bBarShown = false;
};

}  // namespace

CBatchSummary RunBatch(const std::vector<CBatchJob>& jobs, const CBatchSettings& settings)
{
    CBatchState state(jobs, settings);
    auto printSummary = [&settings](const CBatchSummary& summary) {
        if (settings.pSummary != nullptr)
            std::fprintf(settings.pSummary, "%s\n", FormatBatchSummary(summary).c_str());
    };
    // Its callback uses state and printSummary, so it is declared after them and destroyed before
    // them. Declaring it ahead of the threads covers the whole run.
    const CInterruptionReport interrupted([&] {
        CBatchSummary summary = state.Summary();
        // Whatever has no result yet, started or not: 40 jobs with 12 written and 1 failed leave
        // 27.
        summary.nInterrupted = jobs.size() - summary.nWritten - summary.nFailed;
        printSummary(summary);
    });
    // At least one thread, even for a setting of 0 or less, and no more than there are jobs: 8
    // threads for 3 files become 3.
    const std::size_t nThreads = std::min<std::size_t>(static_cast<std::size_t>(std::max(settings.nThreads, 1)),
                                                       std::max<std::size_t>(jobs.size(), 1));
    std::vector<std::jthread> threads;
    // Counts from 1 because the calling thread is a worker too.
    for (std::size_t t = 1; t < nThreads; ++t)
        threads.emplace_back([&state] { state.Work(); });
    state.Work();
    // This must come before Summary: the calling thread can run out of jobs while others are still
    // busy, and their results would be missing from the counts.
    threads.clear();  // joins
    const CBatchSummary summary = state.Summary();
    printSummary(summary);
    return summary;
}

// Two written and one failed give "3 files: 2 written, 1 failed". Interrupted files are in the
// total but are mentioned only when there are some.
std::string FormatBatchSummary(const CBatchSummary& summary)
{
    const std::size_t nFiles = summary.nWritten + summary.nFailed + summary.nInterrupted;
    std::string text = std::to_string(nFiles) + (nFiles == 1 ? " file: " : " files: ") +
                       std::to_string(summary.nWritten) + " written, " + std::to_string(summary.nFailed) + " failed";
    if (summary.nInterrupted > 0)
        text += ", " + std::to_string(summary.nInterrupted) + " interrupted";
    return text;
}

// The first input to claim a path keeps it, and others get that input's name back; claiming again
// for the same input succeeds. Paths are compared as normalized text, so "out/./a.gif" equals
// "out/a.gif" but links are not resolved. The lock lets running jobs claim their outputs.
std::optional<std::string> CBatchOutputClaims::Claim(const std::filesystem::path& output, const std::string& input)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [it, bNew] = m_inputOf.emplace(output.lexically_normal().string(), input);
    if (bNew || it->second == input)
        return std::nullopt;
    return it->second;
}

int RunBatchCommand(const CBatchPlan& plan, int nThreads)
{
    for (const std::string& problem : plan.problems)
        std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), problem.c_str());
    CBatchSettings settings;
    settings.nThreads = nThreads > 0 ? nThreads : DefaultBatchThreads();
    // Bar and escape codes appear only on a terminal, so a redirected stderr gets plain messages.
    settings.pProgress = ::isatty(STDERR_FILENO) ? stderr : nullptr;
    settings.pSummary = stdout;
    const CBatchSummary summary = RunBatch(plan.jobs, settings);
    // Problems are not jobs and so are missing from the counts, but they still make the exit code
    // 1.
    return summary.nFailed > 0 || !plan.problems.empty() ? 1 : 0;
}

int DefaultBatchThreads()
{
    // The cores this process may run on (taskset, containers), else all the machine's.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

namespace {

bool IsAnimationName(const std::filesystem::path& path)
{
    const std::string extension = AfxAsciiLower(path.extension().string());
    return extension == ".flc" || extension == ".fli" || extension == ".cel";
}

void SearchFolder(const std::filesystem::path& root, const std::filesystem::path& folder,
                  std::vector<CBatchInput>& found)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The folder is listed in full before any subfolder is entered, so the recursion does not hold
    // a directory open at each level.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    // An unreadable folder becomes an entry of its own, replacing whatever was listed before the
    // error, and the search goes on elsewhere.
    if (ec) {
        found.push_back({folder.string(), {}, "%1 could not be read: " + ec.message() + ".", false});
        return;
    }
    // Listing order depends on the file system; sorting makes the run repeatable, including which
    // of two inputs wins a shared output name.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        std::error_code typeError;
        // Linked folders are not entered, so a link to a parent cannot cause an endless search.
        // Links to regular files are accepted.
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError))
            SearchFolder(root, entry.path(), found);
        else if (IsAnimationName(entry.path()) && entry.is_regular_file(typeError))
            found.push_back({entry.path().string(), entry.path().lexically_relative(root), {}, false});
    }
}

}  // namespace

std::vector<CBatchInput> FindBatchInputs(const std::vector<std::string>& names)
{
    std::vector<CBatchInput> found;
    // The files met so far, by device and inode: a file named twice, in two spellings, through a
    // link or in a folder named twice is one input.
    std::set<std::pair<dev_t, ino_t>> files;
    // A path that cannot be examined counts as new, so that its job can report the trouble instead
    // of the name silently vanishing.
    auto isNew = [&files](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) != 0 || files.emplace(st.st_dev, st.st_ino).second;
    };
    for (const std::string& name : names) {
        std::error_code ec;
        // Missing names come this way too. A file named directly is taken whatever its extension
        // and keeps only its file name below the output folder.
        if (!std::filesystem::is_directory(name, ec)) {
            if (isNew(name))
                found.push_back({name, std::filesystem::path(name).filename(), {}, false});
            continue;
        }
        std::vector<CBatchInput> inFolder;
        SearchFolder(name, name, inFolder);
        // Tested before duplicates are dropped, so a folder whose files were all met earlier is
        // not reported as empty.
        if (inFolder.empty())
            found.push_back({name, {}, "%1 holds no .flc, .fli or .cel files.", true});
        for (CBatchInput& input : inFolder)
            if (!input.error.empty() || isNew(input.path))
                found.push_back(std::move(input));
    }
    return found;
}

CBatchPlan PlanBatch(const std::vector<std::string>& names, const std::filesystem::path& outDir,
                     const std::string& outputs, const CBatchWork& work)
{
    namespace fs = std::filesystem;
    // Nothing can be written without the folder: said once, before any work.
    std::error_code ec;
    fs::create_directories(outDir, ec);
    // An existing folder passes the creation step even when it is read-only, so access is tested
    // separately. errno is read at once, before another call can change it.
    if (ec || ::access(outDir.c_str(), W_OK | X_OK) != 0) {
        std::string reason = ec ? ec.message() : std::strerror(errno);
        // The reason follows a colon within a sentence, so its capital is lowered. The cast is
        // needed because tolower is undefined for negative values.
        reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
        throw CFileError(outDir.string(), (ec ? "%1 could not be created: " : "%1 cannot be written: ") + reason + ".");
    }
    CBatchPlan plan;
    std::vector<CBatchJob>& jobs = plan.jobs;
    CBatchOutputClaims stems;
    for (const CBatchInput& input : FindBatchInputs(names)) {
        if (input.bHoldsNothing) {
            plan.problems.push_back(CFileError(input.path, input.error).m_strMessage);
            continue;
        }
        // Thrown from a job rather than here, so one unreadable folder counts as a failure without
        // stopping the batch.
        if (!input.error.empty()) {
            jobs.push_back({input.path, [path = input.path, error = input.error](std::vector<std::string>&) {
                                throw CFileError(path, error);
                            }});
            continue;
        }
        fs::path stem = outDir / input.relative;
        // Only the last extension goes: a/walk.v2.flc becomes a/walk.v2 below the output folder.
        stem.replace_extension();
        // walk.flc and walk.fli in one folder share a stem, and the second becomes a job that
        // fails. Deciding this here, on one thread, keeps the winner independent of timing. The
        // outputs text only completes the name shown in the message.
        if (const auto first = stems.Claim(stem, input.path)) {
            jobs.push_back({input.path, [shown = stem.string() + outputs, first = *first](std::vector<std::string>&) {
                                throw CFileError(shown, "%1 is written from " + first + " already; skipped.");
                            }});
            continue;
        }
        // A failure is kept for the job to throw. The lambda copies the outcome and its text
        // because ec is reused for the next input.
        fs::create_directories(stem.parent_path(), ec);
        jobs.push_back({input.path, [work, path = input.path, stem, made = !ec, reason = ec.message()](
                                        std::vector<std::string>& notes) {
                            if (!made)
                                throw CFileError(stem.parent_path().string(),
                                                 "%1 could not be created: " + reason + ".");
                            work(path, stem, notes);
                        }});
    }
    return plan;
}
