// kovalin-sheet: the animation file and the sprite sheet from the command line, with no window.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/exception.h"
#include "platform/core/message_box.h"
#include "platform/core/version.h"
#include "tools/sheet_tool/interruption.h"
#include "tools/sheet_tool/sheet_tool.h"

namespace {

// The commands, in the order the usage lists them. Adding one is its file and its line here.
constexpr AddCommandFunction kCommands[] = {
    AddInfoCommand,
    AddExportCommand,
    AddAnimCommand,
    AddPackCommand,
};

// Prints the message, the usage lines of the app and where to find help. Only a command has a
// parent, so an error in export points to 'kovalin-sheet export --help' and one in the program
// itself to 'kovalin-sheet --help'.
void PrintUsageError(const CLI::App& app, const std::string& message)
{
    PrintFailure(message);
    std::string name = "kovalin-sheet";
    if (app.get_parent() != nullptr)
        name += " " + app.get_name();
    std::fprintf(stderr, "%sRun '%s --help' for more.\n", FormatUsage(GetUsageLines(app)).c_str(), name.c_str());
}

}  // namespace

// Registers the commands, parses, and runs the chosen one. Exits with the command's own code, 2
// for a usage error and 1 for any other exception.
int main(int argc, char** argv)
{
    AfxSetAppName("kovalin-sheet");
    EndCleanlyOnSignals();
    CLI::App program;
    program.name("kovalin-sheet");
    program.set_version_flag("-V,--version", std::string("kovalin-sheet ") + kKovalinVersion,
                             "Print the program's name and version and exit");
    program.set_help_flag("-h,--help", "Print this help and exit");
    // Makes parse raise unless exactly one command is given, so pChosen is set by the time it is
    // used.
    program.require_subcommand(1);

    std::vector<CSheetCommand> commands;
    std::vector<std::string> usage;
    for (AddCommandFunction add : kCommands) {
        commands.push_back(add(program));
        commands.back().pApp->set_help_flag("-h,--help", "Print this help and exit");
        for (const std::string& line : GetUsageLines(*commands.back().pApp))
            usage.push_back(line);
    }
    usage.push_back("kovalin-sheet COMMAND --help");
    usage.push_back("kovalin-sheet --version");
    SetHelp(program, usage,
            "Describes, exports and packs sprite animations in FLIC files (grid FLC files and ordinary FLI\n"
            "and FLC animations), with no window.");

    // CLI11 would call an unknown command an unexpected argument.
    if (argc >= 2 && argv[1][0] != '-') {
        // An empty first argument comes here as well, since its first character is not a dash, and
        // is reported as unknown.
        bool bKnown = false;
        for (const CSheetCommand& c : commands)
            bKnown = bKnown || c.pApp->get_name() == argv[1];
        if (!bKnown) {
            PrintUsageError(program, std::string("unknown command: ") + argv[1]);
            return 2;
        }
    }

    const CSheetCommand* pChosen = nullptr;
    try {
        program.parse(argc, argv);
        // The pointer goes into commands, which must not grow after this.
        for (const CSheetCommand& c : commands)
            if (c.pApp->parsed())
                pChosen = &c;
        return pChosen->run();
    } catch (const CLI::Success& e) {  // --help, --version
        // Success derives from ParseError, so it has to be caught first, or --help would end as a
        // usage error.
        return program.exit(e, std::cout, std::cerr);
    } catch (const CLI::ParseError& e) {
        const CLI::App* pApp = &program;
        for (const CSheetCommand& c : commands)
            if (c.pApp->parsed())
                pApp = c.pApp;
        // RequiredError also covers a missing argument of a command. Only when no command was
        // parsed does it mean that the command itself is missing; otherwise the message starts
        // with the command's name, as in "info: ".
        const bool bNoCommand = pApp == &program && dynamic_cast<const CLI::RequiredError*>(&e) != nullptr;
        PrintUsageError(*pApp, bNoCommand ? std::string("no command given")
                                          : (pApp != &program ? pApp->get_name() + ": " : std::string()) + e.what());
        return 2;
    } catch (...) {
        AfxReportCurrentException();
        return 1;
    }
}
