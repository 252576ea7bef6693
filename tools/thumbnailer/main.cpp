// kovalin-thumbnailer: the thumbnails file managers show for FLIC files, run by them through
// share/thumbnailers/kovalin.thumbnailer. Exit status 0 when the thumbnail is written, 1 when the
// file cannot be read or the thumbnail not written (the reason on standard error, nothing left at
// OUTPUT, so the file manager shows its icon), 2 for a usage error.
#include <cstdio>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/core/exception.h"
#include "platform/core/message_box.h"
#include "platform/core/version.h"
#include "tools/thumbnailer/thumbnail.h"

int main(int argc, char** argv)
{
    AfxSetAppName("kovalin-thumbnailer");
    CLI::App program("Writes the thumbnail of a FLIC file as a PNG image, as file managers ask for it: a grid\n"
                     "file's first cell of the south row, an ordinary animation's first frame, at most SIZE\n"
                     "pixels on its longer side.\n");
    program.name("kovalin-thumbnailer");
    program.set_version_flag("--version", std::string("kovalin-thumbnailer ") + kKovalinVersion,
                             "Print the program's name and version and exit");
    program.set_help_flag("-h,--help", "Print this help and exit");
    int nSize = 0;
    std::string input;
    std::string output;
    program.add_option("-s,--size", nSize, "The longest side of the thumbnail in pixels")
        ->type_name("SIZE")
        ->required()
        ->check(CLI::Range(1, kMaxThumbnailSize));
    program.add_option("INPUT", input, "The FLIC file: a path or a file:// URI")->required()->type_name("");
    program.add_option("OUTPUT", output, "The PNG file to write")->required()->type_name("");
    try {
        program.parse(argc, argv);
        WriteThumbnail(PathFromArgument(input), output, nSize);
        return 0;
    } catch (const CLI::Success& e) {  // --help, --version
        return program.exit(e, std::cout, std::cerr);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "%s: %s\nusage: kovalin-thumbnailer -s SIZE INPUT OUTPUT\nRun 'kovalin-thumbnailer --help' for more.\n",
                     AfxGetAppName(), e.what());
        return 2;
    } catch (...) {
        AfxReportCurrentException();
        return 1;
    }
}
