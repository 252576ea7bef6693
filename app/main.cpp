// kovalin [FILE]: the viewer; a file named here is opened as soon as the dialog has started.
#include <cstdio>
#include <cstring>

#include "app/viewer_app.h"
#include "platform/ui/backend.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/core/version.h"
#include "res/kovalin_resources.h"

namespace {

constexpr const char* kUsage =
    "Usage: kovalin [FILE]\n"
    "Shows the sprite sheet of a grid FLC file and plays one direction of it.\n"
    "\n"
    "  FILE        the .flc file to open at once, as if chosen with Open\n"
    "  -h, --help  show this help and exit\n"
    "  --version   show the version and exit\n"
    "\n"
    "The viewer needs a desktop session (X11 or Wayland), or xvfb-run.\n";

}  // namespace

int main(int argc, char** argv)
{
    const char* pszFile = nullptr;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!bOptionsEnded && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!bOptionsEnded && std::strcmp(arg, "--version") == 0) {
            std::printf("kovalin %s\n", kKovalinVersion);
            return 0;
        }
        if (!bOptionsEnded && std::strcmp(arg, "--") == 0) {
            bOptionsEnded = true;
            continue;
        }
        if ((!bOptionsEnded && arg[0] == '-' && arg[1] != '\0') || pszFile != nullptr) {
            std::fprintf(stderr, "kovalin: %s: %s\n", pszFile != nullptr ? "one file only" : "unknown option", arg);
            std::fputs(kUsage, stderr);
            return 2;
        }
        pszFile = arg;
    }
    if (!AfxHasDisplay()) {
        std::fputs("kovalin: no display: the viewer needs a desktop session (X11 or Wayland), or xvfb-run.\n", stderr);
        return 1;
    }
    if (pszFile != nullptr) {
        theApp.m_strFileToOpen = pszFile;
        // Loaded on a thread of its own while the window system starts, which takes as long.
        theApp.m_pPreload = std::make_unique<CSheetPreload>(CString(pszFile));
    }
    AfxSetResourceHandle(&KovalinResources());
    // The toolkit sees no arguments of ours.
    char* qtArgv[] = {argv[0], nullptr};
    return AfxWinMain(1, qtArgv, &AfxCreateQtBackend);
}
