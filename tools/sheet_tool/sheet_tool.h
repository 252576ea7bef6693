// The commands of kovalin-sheet. A command is one file that adds itself to the program's command
// line and hands back how to run it; main.cpp lists the commands. A run returns the process's
// exit code: 0 done, 1 a file could not be loaded or written (the reason printed on standard
// error as "kovalin-sheet: MESSAGE"), 2 a usage error (the message and the usage printed).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "flic/flic_file.h"

struct CSheetCommand {
    CLI::App* pApp = nullptr;    // the command's part of the command line
    std::function<int()> run;    // called once its options are parsed
};

using AddCommandFunction = CSheetCommand (*)(CLI::App& program);

CSheetCommand AddInfoCommand(CLI::App& program);
CSheetCommand AddExportCommand(CLI::App& program);
CSheetCommand AddAnimCommand(CLI::App& program);
CSheetCommand AddPackCommand(CLI::App& program);

// Adds a command whose help begins with its usage lines (each "kovalin-sheet NAME ...") and
// a description of what it does; the summary is its line in the program's help.
CLI::App* AddSheetCommand(CLI::App& program, const std::string& name, const std::vector<std::string>& usage,
                          const std::string& summary, const std::string& description);
// "usage: LINE\n" and "       LINE\n" for the lines after the first.
std::string FormatUsage(const std::vector<std::string>& lines);
// The usage lines an app's help begins with.
std::vector<std::string> GetUsageLines(const CLI::App& app);
// Makes the app's help begin with the usage lines and the description.
void SetHelp(CLI::App& app, const std::vector<std::string>& usage, const std::string& description);

// A usage error found after parsing (two options that contradict each other, say): raising it
// from a run prints the message and the command's usage and exits with 2.
class CUsageError : public CLI::ParseError {
public:
    explicit CUsageError(const std::string& message) : CLI::ParseError("UsageError", message, 2) {}
};

// Adds -j,--jobs N, which needs --out-dir: the files the command (described as "export N files
// at a time") works on at once, into nThreads. Anything but a number of threads is a usage error
// that says so.
void AddThreadsOption(CLI::App& app, int& nThreads, CLI::Option* pOutDir, const std::string& description);

// Tells a grid file's frames to whoever works on them while the load goes on (see
// CFlicLoadReporter::OnGridFrameLoaded).
using CGridFrameListener = std::function<void(const CFlicFile& flic, LONGLONG k)>;

// Collects the chunk types a load skips; its line is printed once the load has ended.
class CSkippedChunkReporter : public CFlicLoadReporter {
public:
    explicit CSkippedChunkReporter(CGridFrameListener onGridFrame = {}) : m_onGridFrame(std::move(onGridFrame)) {}
    void OnUnknownChunkType(WORD type) override { m_types.insert(type); }
    void OnGridFrameLoaded(const CFlicFile& flic, LONGLONG k) override
    {
        if (m_onGridFrame)
            m_onGridFrame(flic, k);
    }
    // "FILE: unknown chunk types skipped: 11, 12", or "" when the load skipped none.
    std::string GetNote(const std::string& file) const;

    std::set<WORD> m_types;

private:
    CGridFrameListener m_onGridFrame;
};

// Loads the file with a CSkippedChunkReporter and sets note to its line, whether or not the load
// succeeded; failures are raised as the loader raises them. Safe on any thread: nothing is shown.
// onGridFrame, if any, is told each grid frame as it is whole.
void LoadAnimation(CFlicFile& flic, const std::string& path, std::string& note,
                   const CGridFrameListener& onGridFrame = {});
// The same, printing the note on standard error (before any failure is reported).
void LoadForCommand(CFlicFile& flic, const std::string& path);
// "FILE: ends in frame K of N; M frames written" for a truncated file whose frames were written,
// or "" for a whole one.
std::string TruncationNote(const CFlicFile& flic, const std::string& path);
// Runs work, then hands the note it left (if any) to keep, also when it raised: the note comes
// before the failure's own report.
void RunWithNote(const std::function<void(std::string& note)>& work,
                 const std::function<void(const std::string& note)>& keep);

// Prints "kovalin-sheet: MESSAGE" on standard error.
void PrintFailure(const std::string& message);
