// Many files at once: a list of jobs run on N threads, each on its own, with a progress bar on a
// terminal and a summary at the end. A job's failure is reported and the others go on. Jobs
// share nothing through the runner: each reports through its own notes and its exception, and
// the runner prints every line whole, from one thread at a time.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct CBatchJob {
    std::string name;  // the input, as the user named it: "kovalin-sheet: NAME: MESSAGE"
    // Does the work; raises on failure (the platform's exceptions, CFileError, or any other,
    // reported as an internal error). Notes are printed as "kovalin-sheet: NOTE" whether
    // or not it failed.
    std::function<void(std::vector<std::string>& notes)> run;
};

struct CBatchSettings {
    int nThreads = 1;                 // at least 1; never more threads than jobs
    std::string program = "kovalin-sheet";
    std::FILE* pMessages = stderr;    // failures and notes
    std::FILE* pProgress = nullptr;   // a terminal to draw the progress bar on, or null
    std::size_t nProgressColumns = 0;  // its width; 0: as the terminal says
    // Where the summary line goes at the end, and when the run is interrupted (what was finished
    // by then), or null.
    std::FILE* pSummary = nullptr;
};

struct CBatchSummary {
    std::size_t nWritten = 0;
    std::size_t nFailed = 0;
    std::size_t nInterrupted = 0;  // not finished when the run was interrupted
};

CBatchSummary RunBatch(const std::vector<CBatchJob>& jobs, const CBatchSettings& settings);

// "312 files: 309 written, 3 failed", "1 file: 1 written, 0 failed", and after an interruption
// "312 files: 40 written, 0 failed, 272 interrupted".
std::string FormatBatchSummary(const CBatchSummary& summary);

// The outputs of a batch and the inputs they are written from, so that no input overwrites what
// another wrote (walk.flc and walk.fli map to the same names; an ordinary walk-SW.fli and a grid
// walk.flc both to walk-SW.gif, which only their loads tell). Safe on any thread.
class CBatchOutputClaims {
public:
    // Gives the output to the input and returns nothing, or returns the input it was given to
    // before. Paths are compared as written, after lexical normalisation.
    std::optional<std::string> Claim(const std::filesystem::path& output, const std::string& input);

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_inputOf;
};

// The work of a batch: its jobs, and what is wrong with the inputs as named (a folder that holds
// no animation file), which is no file's failure.
struct CBatchPlan {
    std::vector<CBatchJob> jobs;
    std::vector<std::string> problems;
};

// A command's batch: prints the plan's problems, runs the jobs on nThreads (0: the default) with
// the progress bar when standard error is a terminal, prints the summary on standard output and
// returns the exit code (1 when there was a problem or any job failed).
int RunBatchCommand(const CBatchPlan& plan, int nThreads);

// The number of threads to use by default: the cores this process may run on, at least 1.
int DefaultBatchThreads();

// An input of a batch, found from what the user named.
struct CBatchInput {
    std::string path;                // as named, or the folder's path joined with the file's
    std::filesystem::path relative;  // below its folder, or the file's name when named itself
    std::string error;               // a folder that could not be searched or holds nothing: why
    bool bHoldsNothing = false;      // a named folder with no animation file in it or below
};

// Each named folder is searched recursively for *.flc, *.fli and *.cel files (in any case; links
// to folders are not followed, so no loop), in sorted order; a folder that holds none is an input
// that says so (bHoldsNothing and the error). Anything else named stands for itself
// whatever its name, and a name that does not exist fails when its job loads it. A file met again
// (the same device and inode) is left out. Errors are reasons in which %1 stands for the folder.
std::vector<CBatchInput> FindBatchInputs(const std::vector<std::string>& names);

// What a batch does with one input: its outputs go to stem (the output folder joined with the
// input's path below its folder, without the extension) plus what each output adds.
using CBatchWork = std::function<void(const std::string& input, const std::filesystem::path& stem,
                                      std::vector<std::string>& notes)>;

// The jobs of a batch into outDir, one an input that FindBatchInputs finds in names. No two
// inputs write the same stem (walk.flc and walk.fli): the second's job fails, naming the first
// and the outputs as stem + outputs shows them (".png"). The folders are made here, before any
// thread starts, so no two jobs make the same one; a folder that could not be searched is a job
// that fails with the reason, a folder that holds no animation file a problem of the plan. Raises
// CFileError when outDir cannot be made or written, before anything else.
CBatchPlan PlanBatch(const std::vector<std::string>& names, const std::filesystem::path& outDir,
                     const std::string& outputs, const CBatchWork& work);
