#include "tests/formats/external_readers.h"

#include <cstdio>
#include <memory>

namespace testreaders {

namespace {

// The standard output of a shell command, or nothing when it failed. Paths are the tests' own
// temporary files: single quotes suffice. Pillow is Debian's, for the system's Python.
Bytes Output(const std::string& command)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return {};
    Bytes out;
    BYTE buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    return ::pclose(pipe.release()) == 0 ? out : Bytes{};
}

}  // namespace

PillowImage PillowRead(const std::string& path)
{
    // The loop count, then each frame's duration and byte count and its bytes; numbers as 8
    // decimal digits.
    const std::string script =
        "import sys\n"
        "from PIL import Image, ImageSequence\n"
        "with Image.open(sys.argv[1]) as im:\n"
        "    sys.stdout.buffer.write(b'%08d' % im.info.get('loop', 99999999))\n"
        "    for frame in ImageSequence.Iterator(im):\n"
        "        data = frame.convert('RGBA').tobytes()\n"
        "        sys.stdout.buffer.write(b'%08d%08d' % (frame.info.get('duration', 0), len(data)) + data)\n";
    const Bytes out = Output("/usr/bin/python3 -c \"" + script + "\" '" + path + "'");
    auto number = [&out](std::size_t at) {
        return std::stoi(std::string(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at) + 8));
    };
    PillowImage image;
    if (out.size() < 8)
        return image;
    image.loop = number(0) == 99999999 ? -1 : number(0);
    for (std::size_t at = 8; at + 16 <= out.size();) {
        const int duration = number(at);
        const auto n = static_cast<std::size_t>(number(at + 8));
        at += 16;
        if (at + n > out.size())
            return {};
        image.durationsMs.push_back(duration);
        image.frames.emplace_back(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + n));
        at += n;
    }
    return image;
}

Bytes MagickRgba(const std::string& path)
{
    return Output("convert '" + path + "[0]' -depth 8 rgba:- 2>/dev/null");
}

}  // namespace testreaders
