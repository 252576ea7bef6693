/*
 * Gives the commands their shared help layout and their shared way of loading a file.
 * AddSheetCommand registers a command and, through SetHelp, attaches a formatter that keeps the
 * usage lines, which GetUsageLines can later read back from the app. On the loading side,
 * LoadForCommand runs LoadAnimation inside RunWithNote, so the note on skipped chunks is printed
 * even when the load throws, and the exception then goes on to the caller.
 */
#include "tools/sheet_tool/sheet_tool.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "platform/core/message_box.h"

// The seven spaces are as wide as "usage: ", so that the lines align. An empty list gives an empty
// string.
std::string FormatUsage(const std::vector<std::string>& lines)
{
    std::string usage;
    for (const std::string& line : lines)
        usage += (usage.empty() ? "usage: " : "       ") + line + "\n";
    return usage;
}

namespace {

// Help that opens with the usage lines, then says what the command does.
class CCommandFormatter : public CLI::Formatter {
public:
    // Members are initialised in the order they are declared, so m_usageLines must stay declared
    // before m_usage, which is built from it. The parameter has been moved from by then.
    CCommandFormatter(std::vector<std::string> usage, std::string description)
        : m_usageLines(std::move(usage)), m_usage(FormatUsage(m_usageLines)), m_description(std::move(description))
    {
        column_width(30);
        label("Positionals", "Arguments");
    }
    // Left empty because make_usage already adds the description after the usage lines; otherwise
    // help would hold two descriptions.
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_usage(const CLI::App*, std::string) const override { return m_usage + m_description + "\n"; }

    std::vector<std::string> m_usageLines;
    std::string m_usage;
    std::string m_description;
};

}  // namespace

std::vector<std::string> GetUsageLines(const CLI::App& app)
{
    // An app that never went through SetHelp may have another kind of formatter; the cast then
    // gives null and the result is an empty list.
    const auto* pFormatter = dynamic_cast<const CCommandFormatter*>(app.get_formatter().get());
    return pFormatter != nullptr ? pFormatter->m_usageLines : std::vector<std::string>();
}

void SetHelp(CLI::App& app, const std::vector<std::string>& usage, const std::string& description)
{
    app.formatter(std::make_shared<CCommandFormatter>(usage, description));
}

CLI::App* AddSheetCommand(CLI::App& program, const std::string& name, const std::vector<std::string>& usage,
                          const std::string& summary, const std::string& description)
{
    CLI::App* pApp = program.add_subcommand(name, summary);
    pApp->group("Commands");
    SetHelp(*pApp, usage, description);
    return pApp;
}

void AddThreadsOption(CLI::App& app, int& nThreads, CLI::Option* pOutDir, const std::string& description)
{
    constexpr int kMaxThreads = 1024;
    // The value is taken as text so that a bad one gets the message below instead of the parser's
    // own. nThreads is held by reference and must outlive parsing; it is set only after the
    // checks, so "0", "4x" or "1025" leaves it unchanged.
    app.add_option_function<std::string>(
           "-j,--jobs",
           [&nThreads](const std::string& value) {
               int n = 0;
               const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
               if (value.empty() || ec != std::errc() || end != value.data() + value.size() || n < 1 ||
                   n > kMaxThreads)
                   throw CUsageError("-j takes a number of threads, 1 to " + std::to_string(kMaxThreads) + ", not " +
                                     value);
               nThreads = n;
           },
           "With --out-dir: " + description + " (default: the cores)")
        ->type_name("N")
        ->needs(pOutDir);
}

std::string CSkippedChunkReporter::GetNote(const std::string& file) const
{
    if (m_types.empty())
        return {};
    std::string note = file + ": unknown chunk types skipped:";
    const char* separator = " ";
    // The types sit in a set, so they come out in ascending order and once each, however often a
    // chunk was met.
    for (WORD type : m_types) {
        note += separator + std::to_string(type);
        separator = ", ";
    }
    return note;
}

void LoadAnimation(CFlicFile& flic, const std::string& path, std::string& note, const CGridFrameListener& onGridFrame)
{
    CSkippedChunkReporter reporter(onGridFrame);
    try {
        flic.Load(CString(path), &reporter);
    } catch (...) {
        // The reporter is local to this function, so its note has to be taken before the exception
        // leaves.
        note = reporter.GetNote(path);
        throw;
    }
    note = reporter.GetNote(path);
}

void LoadForCommand(CFlicFile& flic, const std::string& path)
{
    RunWithNote([&](std::string& note) { LoadAnimation(flic, path, note); }, PrintFailure);
}

std::string TruncationNote(const CFlicFile& flic, const std::string& path)
{
    // A negative position means that the file is whole. Positions count from 0: a file declaring
    // 10 frames that breaks off at position 4 with 4 frames loaded reads "ends in frame 5 of 10; 4
    // frames written".
    if (flic.TruncatedAt() < 0)
        return {};
    const LONGLONG nFrames = flic.GetFrameCount();
    return path + ": ends in frame " + std::to_string(flic.TruncatedAt() + 1) + " of " +
           std::to_string(flic.GetDeclaredFrameCount()) + "; " + std::to_string(nFrames) +
           (nFrames == 1 ? " frame written" : " frames written");
}

void RunWithNote(const std::function<void(std::string& note)>& work,
                 const std::function<void(const std::string& note)>& keep)
{
    // Declared outside the try block, so that the handler can still read what work stored before
    // it threw.
    std::string note;
    try {
        work(note);
    } catch (...) {
        if (!note.empty())
            keep(note);
        throw;
    }
    if (!note.empty())
        keep(note);
}

void PrintFailure(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", AfxGetAppName(), message.c_str());
}
