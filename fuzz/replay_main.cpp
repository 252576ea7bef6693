// kovalin-fuzz-replay: runs the fuzz entry point over files, for builds without libFuzzer.
// Usage: kovalin-fuzz-replay FILE|DIR...  (directories are walked recursively)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// Defined by the fuzz target this program is linked with, so the same main serves each target.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// False means only that the file could not be opened. A find does not come back as a result: the
// entry point aborts and the whole run ends there.
bool Replay(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kovalin-fuzz-replay: cannot read %s\n", path.string().c_str());
        return false;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A buffer of exactly the input's size, so that a sanitizer sees any read past its end.
    const std::unique_ptr<std::uint8_t[]> data(new std::uint8_t[std::max<std::size_t>(bytes.size(), 1)]);
    // An empty file copies nothing, and the entry point gets a valid pointer with size 0.
    std::copy(bytes.begin(), bytes.end(), data.get());
    LLVMFuzzerTestOneInput(data.get(), bytes.size());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: kovalin-fuzz-replay FILE|DIR...\n", stderr);
        return 2;
    }
    std::size_t nInputs = 0;
    bool bAllRead = true;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg = argv[i];
        std::error_code ec;
        // With an error code this does not throw: a path that does not exist counts as no
        // directory and goes to Replay, which reports it.
        if (fs::is_directory(arg, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::recursive_directory_iterator(arg, ec))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            if (ec) {
                std::fprintf(stderr, "kovalin-fuzz-replay: cannot list %s\n", arg.string().c_str());
                bAllRead = false;
            }
            // Directory order is unspecified; sorting makes runs over the same folder repeatable.
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                std::printf("%s\n", file.string().c_str());
                // Flushed before the run, as a crash would lose buffered output. The last name
                // printed is then the input that caused it.
                std::fflush(stdout);
                // Replay stands first so that it still runs after an earlier file failed; the
                // other way round, && would skip it.
                bAllRead = Replay(file) && bAllRead;
                ++nInputs;
            }
        } else {
            std::printf("%s\n", arg.string().c_str());
            std::fflush(stdout);
            bAllRead = Replay(arg) && bAllRead;
            ++nInputs;
        }
    }
    // Counts the files that could not be read as well; the exit code tells whether there were
    // some.
    std::printf("replayed %zu inputs\n", nInputs);
    return bAllRead ? 0 : 1;
}
