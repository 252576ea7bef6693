#include "tools/sheet_tool/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

#include <sched.h>
#include <unistd.h>

#include "platform/core/exception.h"
#include "platform/core/file_error.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the threads share: the next job to take, the counts, and the output, behind one lock.
class CBatchState {
public:
    CBatchState(const std::vector<CBatchJob>& jobs, const CBatchSettings& settings)
        : m_jobs(jobs), m_settings(settings), m_start(Clock::now())
    {
    }

    void Work()
    {
        for (std::size_t i = m_next++; i < m_jobs.size(); i = m_next++) {
            std::vector<std::string> notes;
            std::string failure;
            try {
                m_jobs[i].run(notes);
            } catch (...) {
                failure = m_jobs[i].name + ": " + AfxGetCurrentExceptionMessage().str();
            }
            Finish(notes, failure);
        }
    }

    CBatchSummary Summary()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ClearBar();
        return m_summary;
    }

private:
    void Finish(const std::vector<std::string>& notes, const std::string& failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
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

    void Print(const std::string& line)
    {
        std::fprintf(m_settings.pMessages, "%s: %s\n", m_settings.program.c_str(), line.c_str());
        std::fflush(m_settings.pMessages);
    }

    // At most ten redraws a second, and always the last.
    void DrawBar(bool bNow)
    {
        if (m_settings.pProgress == nullptr)
            return;
        const std::size_t nDone = m_summary.nWritten + m_summary.nFailed;
        const Clock::time_point now = Clock::now();
        if (!bNow && nDone < m_jobs.size() && now - m_lastDraw < std::chrono::milliseconds(100))
            return;
        m_lastDraw = now;
        constexpr std::size_t kBarWidth = 30;
        const std::size_t nFilled = m_jobs.empty() ? kBarWidth : nDone * kBarWidth / m_jobs.size();
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        std::fprintf(m_settings.pProgress, "\r[%s%s] %zu/%zu files, %.1f files/s", std::string(nFilled, '#').c_str(),
                     std::string(kBarWidth - nFilled, '.').c_str(), nDone, m_jobs.size(),
                     seconds > 0 ? static_cast<double>(nDone) / seconds : 0.0);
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
    const std::size_t nThreads = std::min<std::size_t>(static_cast<std::size_t>(std::max(settings.nThreads, 1)),
                                                       std::max<std::size_t>(jobs.size(), 1));
    std::vector<std::jthread> threads;
    for (std::size_t t = 1; t < nThreads; ++t)
        threads.emplace_back([&state] { state.Work(); });
    state.Work();
    threads.clear();  // joins
    return state.Summary();
}

std::string FormatBatchSummary(const CBatchSummary& summary)
{
    return std::to_string(summary.nWritten + summary.nFailed) + " files: " + std::to_string(summary.nWritten) +
           " written, " + std::to_string(summary.nFailed) + " failed";
}

std::optional<std::string> CBatchOutputClaims::Claim(const std::filesystem::path& output, const std::string& input)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [it, bNew] = m_inputOf.emplace(output.lexically_normal().string(), input);
    if (bNew || it->second == input)
        return std::nullopt;
    return it->second;
}

int RunBatchCommand(const std::vector<CBatchJob>& jobs, int nThreads)
{
    CBatchSettings settings;
    settings.nThreads = nThreads > 0 ? nThreads : DefaultBatchThreads();
    settings.pProgress = ::isatty(STDERR_FILENO) ? stderr : nullptr;
    const CBatchSummary summary = RunBatch(jobs, settings);
    std::printf("%s\n", FormatBatchSummary(summary).c_str());
    return summary.nFailed > 0 ? 1 : 0;
}

int DefaultBatchThreads()
{
    // The cores this process may run on (taskset, containers), else all the machine's.
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        return std::max(1, CPU_COUNT(&cpus));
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
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    if (ec) {
        found.push_back({folder.string(), {}, "the folder could not be read: " + ec.message() + "."});
        return;
    }
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        std::error_code typeError;
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError))
            SearchFolder(root, entry.path(), found);
        else if (IsAnimationName(entry.path()) && entry.is_regular_file(typeError))
            found.push_back({entry.path().string(), entry.path().lexically_relative(root), {}});
    }
}

}  // namespace

std::vector<CBatchInput> FindBatchInputs(const std::vector<std::string>& names)
{
    std::vector<CBatchInput> found;
    for (const std::string& name : names) {
        std::error_code ec;
        if (std::filesystem::is_directory(name, ec))
            SearchFolder(name, name, found);
        else
            found.push_back({name, std::filesystem::path(name).filename(), {}});
    }
    return found;
}

std::vector<CBatchJob> PlanBatch(const std::vector<std::string>& names, const std::filesystem::path& outDir,
                                 const std::string& outputs, const CBatchWork& work)
{
    namespace fs = std::filesystem;
    std::vector<CBatchJob> jobs;
    CBatchOutputClaims stems;
    for (const CBatchInput& input : FindBatchInputs(names)) {
        if (!input.error.empty()) {
            jobs.push_back({input.path, [path = input.path, error = input.error](std::vector<std::string>&) {
                                throw CFileError(path, error);
                            }});
            continue;
        }
        fs::path stem = outDir / input.relative;
        stem.replace_extension();
        if (const auto first = stems.Claim(stem, input.path)) {
            jobs.push_back({input.path, [shown = stem.string() + outputs, first = *first](std::vector<std::string>&) {
                                throw CFileError(shown, "%1 is written from " + first + " already; skipped.");
                            }});
            continue;
        }
        std::error_code ec;
        fs::create_directories(stem.parent_path(), ec);
        jobs.push_back({input.path, [work, path = input.path, stem](std::vector<std::string>& notes) {
                            work(path, stem, notes);
                        }});
    }
    return jobs;
}
