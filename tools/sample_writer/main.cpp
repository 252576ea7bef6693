// kovalin-sample: writes a grid FLC file, by default the bundled sample. Exit codes: 0 written,
// 1 the file could not be written, 2 a usage error.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "tools/sample_writer/sample.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The defaults and keywords are plain
// text here, so a change to the option defaults or to the parsing in main has to be repeated in
// it.
constexpr const char* kUsage =
    "usage: kovalin-sample [options] OUT.flc\n"
    "Writes a grid FLC file; with no options the bundled sample: a beetle walking in the eight\n"
    "compass directions, 8 rows x 11 columns of 64 x 64 frames on a transparent background.\n"
    "\n"
    "  --size WxH         frame size in pixels (default 64x64)\n"
    "  --grid RxC         rows (directions) x columns (steps) (default 8x11)\n"
    "  --encoding MODE    frames after the first: mixed (the smaller of DELTA_FLC and BYTE_RUN,\n"
    "                     default), delta (all DELTA_FLC) or byterun (all BYTE_RUN)\n"
    "  --pattern KIND     sprite (default) or noise (new random pixels in every frame)\n"
    "  --force            overwrite OUT if it exists\n"
    "  --help             show this help\n";

// Returns the exit code, so that main can report and leave in one return statement.
int UsageError(const std::string& message)
{
    std::fprintf(stderr, "kovalin-sample: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// "WxH" with two positive decimal numbers.
std::optional<std::pair<int, int>> ParsePair(std::string_view text)
{
    // Splits at the first lower-case x. In "64x64x2" the second part is "64x2", which the
    // whole-text test below refuses.
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos)
        return std::nullopt;
    auto number = [](std::string_view digits) -> std::optional<int> {
        int value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is not a digit without calling it an error,
        // so "64px" would pass as 64 unless the end is compared. A number too large for int comes
        // back in ec, and a negative one fails the value < 1 test.
        const bool whole = end == digits.data() + digits.size();
        if (digits.empty() || ec != std::errc() || !whole || value < 1)
            return std::nullopt;
        return value;
    };
    const auto first = number(text.substr(0, x));
    const auto second = number(text.substr(x + 1));
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace sample;
    SampleOptions options;
    bool force = false;
    const char* out = nullptr;
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The empty test must come before arg[0] is read. An empty argument is therefore taken as
        // the output name, while a lone "-" falls through to the unknown options.
        if (optionsDone || arg.empty() || arg[0] != '-') {
            if (out)
                return UsageError("only one output file can be given");
            out = argv[i];
            continue;
        }
        if (arg == "--") {
            // From here on a name that starts with a dash, such as "-a.flc", is taken as the
            // output.
            optionsDone = true;
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--force") {
            force = true;
        } else if (arg == "--size" || arg == "--grid" || arg == "--encoding" ||
                   arg == "--pattern") {
            if (i + 1 >= argc)
                return UsageError(std::string(arg) + " needs a value");
            // Advancing i consumes the value, so the loop does not see it again. Whatever follows
            // is taken: "--size --force" fails as a bad size and does not set force.
            const std::string_view value = argv[++i];
            if (arg == "--size" || arg == "--grid") {
                const auto pair = ParsePair(value);
                if (!pair)
                    return UsageError(std::string(arg) + " takes two positive numbers as AxB, " +
                                      "not '" + std::string(value) + "'");
                // The pair keeps the order typed: "--size 64x32" is width 64 and height 32, but
                // "--grid 8x11" is 8 rows and 11 columns.
                if (arg == "--size")
                    std::tie(options.width, options.height) = *pair;
                else
                    std::tie(options.rows, options.columns) = *pair;
            } else if (arg == "--encoding") {
                if (value == "mixed")
                    options.encoding = CFlicWriter::encodeSmaller;
                else if (value == "delta")
                    options.encoding = CFlicWriter::encodeDelta;
                else if (value == "byterun")
                    options.encoding = CFlicWriter::encodeByteRun;
                else
                    return UsageError("unknown encoding '" + std::string(value) + "'");
            } else if (value == "sprite") {
                options.pattern = Pattern::sprite;
            } else if (value == "noise") {
                options.pattern = Pattern::noise;
            } else {
                return UsageError("unknown pattern '" + std::string(value) + "'");
            }
        } else {
            return UsageError("unknown option '" + std::string(arg) + "'");
        }
    }
    // These checks wait for the end of the loop, so options may come in any order or after the
    // file name, and a repeated option keeps its last value.
    if (!out)
        return UsageError("no output file given");
    if (const char* error = OptionsError(options))
        return UsageError(error);

    const std::filesystem::path path = out;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link also stops the program here. With
    // ec passed, a failed query does not throw; it counts as not existing and control goes on to
    // the write.
    if (!force && std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        std::fprintf(stderr, "kovalin-sample: %s exists (use --force to overwrite it)\n", out);
        return 1;
    }

    // Written under a temporary name and renamed when complete: a failure leaves no partial file.
    try {
        COutputFile file(out);
        WriteSample(options, file);
        // Reached only if WriteSample returns normally. When it throws, file is destroyed
        // uncommitted before a handler below runs.
        file.Commit();
    } catch (const CFileError& e) {
        std::fprintf(stderr, "kovalin-sample: %s\n", e.m_strMessage.c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        // Running out of memory, possible with large frames, ends with a message and exit code 1
        // like a file error.
        std::fprintf(stderr, "kovalin-sample: %s: out of memory\n", out);
        return 1;
    }
    return 0;
}
