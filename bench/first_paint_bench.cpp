// kovalin-paint-bench: how long a viewer takes from its start to its first picture on the screen, as
// a user sees it. Runs on the X display in DISPLAY (scripts/bench-viewer-paint gives it a private
// Xvfb): starts each program in turn, interleaved round by round, reads the screen under its windows
// again and again (MIT-SHM, a millisecond apart) until every pixel of the expected picture is there,
// and takes the time from just before the process was started; then ends the program and waits
// until its windows have left the screen before the next one starts.
//
// The expected pictures, decoded here from the files: of the grid, its sheet's first cell (frame 0
// in the first frame's palette) with the transparent colour's pixels left out, as the viewer
// paints the sheet at the top left at 1x; of the ordinary file, its frame 0, opaque, which the
// viewer and ffplay both show at 1x.
// Exit codes: 0 measured, 1 a program failed or showed no picture, 2 a usage error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/process_run.h"
#include "flic/flic_file.h"


namespace {

constexpr const char* kUsage =
    "usage: kovalin-paint-bench [--runs N] [--ffplay PATH] VIEWER GRID_FILE ORDINARY_FILE\n"
    "Times the viewer's first paint of GRID_FILE (target at most 200 ms) and of ORDINARY_FILE's first\n"
    "frame against ffplay's (target at most 0.5x), from process start, on the display in DISPLAY.\n";

// How long a program may take to show its picture, or to take it off the screen, before the run fails.
constexpr double kTimeoutSeconds = 20;

// A picture as the screen shows it: 0xRRGGBB words, and which of them must be there.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb;
    std::vector<bool> shown;  // false where the transparent colour lets the background through
};

std::uint32_t ScreenWord(DWORD entry)
{
    // A palette entry holds the file's red, green, blue as first | second << 8 | third << 16.
    return (entry & 0xFF) << 16 | (entry & 0xFF00) | (entry >> 16 & 0xFF);
}

// Frame 0 of the file through the given frame's palette; with bMask the key colour's pixels are left out.
bool LoadPicture(const std::string& path, bool bMask, Picture& picture)
{
    CFlicFile flic;
    try {
        flic.Load(CString(path.c_str()));
    } catch (CException& e) {
        std::fprintf(stderr, "kovalin-paint-bench: %s\n", e.GetErrorMessage().GetString());
        return false;
    }
    if (flic.GetFrameCount() == 0)
        return false;
    picture.width = flic.GetWidth();
    picture.height = flic.GetHeight();
    const BYTE* pixels = flic.GetFramePixels(0);
    const auto& palette = flic.GetFramePalette(0);
    const std::size_t n = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    picture.rgb.resize(n);
    picture.shown.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        picture.rgb[i] = ScreenWord(palette[pixels[i]]);
        picture.shown[i] = !bMask || !flic.IsKeyColour(palette[pixels[i]]);
    }
    return true;
}

// A window may go away between the query of the root's children and the look at it; Xlib's own
// handler would end this process on that error.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The screen where windows show, read through shared memory: only the part the programs' windows
// cover, so that each reading costs the X server (which also serves the program measured) little.
class CScreen {
public:
    bool Open()
    {
        m_pDisplay = XOpenDisplay(nullptr);
        if (m_pDisplay == nullptr) {
            std::fprintf(stderr, "kovalin-paint-bench: cannot open the display \"%s\"\n", XDisplayName(nullptr));
            return false;
        }
        if (!XShmQueryExtension(m_pDisplay)) {
            std::fprintf(stderr, "kovalin-paint-bench: the X server has no MIT-SHM\n");
            return false;
        }
        XSetErrorHandler(IgnoreXError);
        const int screen = DefaultScreen(m_pDisplay);
        m_root = RootWindow(m_pDisplay, screen);
        m_pVisual = DefaultVisual(m_pDisplay, screen);
        m_depth = static_cast<unsigned>(DefaultDepth(m_pDisplay, screen));
        m_width = DisplayWidth(m_pDisplay, screen);
        m_height = DisplayHeight(m_pDisplay, screen);
        m_shm.shmid = ::shmget(IPC_PRIVATE, static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4,
                               IPC_CREAT | 0600);
        if (m_shm.shmid < 0) {
            std::perror("kovalin-paint-bench: shmget");
            return false;
        }
        m_shm.shmaddr = static_cast<char*>(::shmat(m_shm.shmid, nullptr, 0));
        // Removed now, so that no segment outlives this process; it stays until detached.
        ::shmctl(m_shm.shmid, IPC_RMID, nullptr);
        if (m_shm.shmaddr == reinterpret_cast<char*>(-1)) {
            m_shm.shmaddr = nullptr;
            std::perror("kovalin-paint-bench: shmat");
            return false;
        }
        m_shm.readOnly = False;
        return XShmAttach(m_pDisplay, &m_shm) != 0;
    }

    ~CScreen()
    {
        ForgetImage();
        if (m_pDisplay != nullptr && m_shm.shmaddr != nullptr)
            XShmDetach(m_pDisplay, &m_shm);
        if (m_shm.shmaddr != nullptr)
            ::shmdt(m_shm.shmaddr);
        if (m_pDisplay != nullptr)
            XCloseDisplay(m_pDisplay);
    }

    // Whether any top-level window is on the screen (a private display has no window manager, so
    // the programs' windows are the root's children).
    bool AnyWindowShows() { return ReadShownArea(); }

    // Reads the part of the screen that the top-level windows cover; false when none shows or the
    // reading failed (bFailed then set).
    bool Capture(bool& bFailed)
    {
        bFailed = false;
        if (!ReadShownArea())
            return false;
        ForgetImage();
        m_pImage = XShmCreateImage(m_pDisplay, m_pVisual, m_depth, ZPixmap, m_shm.shmaddr, &m_shm, m_area.width,
                                   m_area.height);
        if (m_pImage == nullptr || m_pImage->bits_per_pixel != 32 ||
            !XShmGetImage(m_pDisplay, m_root, m_pImage, m_area.x, m_area.y, AllPlanes)) {
            std::fprintf(stderr, "kovalin-paint-bench: cannot read the screen (it must be 24 bits deep)\n");
            bFailed = true;
            return false;
        }
        return true;
    }

    // Whether the last reading holds the picture, anywhere, pixel for pixel.
    bool Shows(const Picture& picture, std::size_t anchor) const
    {
        if (m_pImage == nullptr)
            return false;
        const int ax = static_cast<int>(anchor % static_cast<std::size_t>(picture.width));
        const int ay = static_cast<int>(anchor / static_cast<std::size_t>(picture.width));
        const std::uint32_t key = picture.rgb[anchor];
        for (int y = ay; y + picture.height - ay <= m_pImage->height; ++y) {
            const std::uint32_t* row = Row(y);
            for (int x = ax; x + picture.width - ax <= m_pImage->width; ++x) {
                if ((row[x] & 0xFFFFFF) == key && ShowsAt(picture, x - ax, y - ay))
                    return true;
            }
        }
        return false;
    }

private:
    // The smallest rectangle that holds every viewable top-level window, within the screen, into
    // m_area; false when no window shows.
    bool ReadShownArea()
    {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_pDisplay, m_root, &rootReturn, &parent, &children, &count))
            return false;
        int left = m_width, top = m_height, right = 0, bottom = 0;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            // A window that went away since the query fails here, and is left out.
            if (!XGetWindowAttributes(m_pDisplay, children[i], &a) || a.map_state != IsViewable)
                continue;
            left = std::min(left, std::max(a.x, 0));
            top = std::min(top, std::max(a.y, 0));
            right = std::max(right, std::min(a.x + a.width + 2 * a.border_width, m_width));
            bottom = std::max(bottom, std::min(a.y + a.height + 2 * a.border_width, m_height));
        }
        if (children != nullptr)
            XFree(children);
        if (right <= left || bottom <= top)
            return false;
        m_area = {static_cast<short>(left), static_cast<short>(top), static_cast<unsigned short>(right - left),
                  static_cast<unsigned short>(bottom - top)};
        return true;
    }

    void ForgetImage()
    {
        if (m_pImage != nullptr) {
            m_pImage->data = nullptr;  // the shared segment is this object's, not the image's
            XDestroyImage(m_pImage);
            m_pImage = nullptr;
        }
    }

    const std::uint32_t* Row(int y) const
    {
        return reinterpret_cast<const std::uint32_t*>(m_pImage->data + static_cast<std::ptrdiff_t>(y) * m_pImage->bytes_per_line);
    }

    bool ShowsAt(const Picture& picture, int left, int top) const
    {
        for (int y = 0; y < picture.height; ++y) {
            const std::uint32_t* row = Row(top + y) + left;
            const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width);
            for (int x = 0; x < picture.width; ++x) {
                if (picture.shown[base + x] && (row[x] & 0xFFFFFF) != picture.rgb[base + x])
                    return false;
            }
        }
        return true;
    }

    Display* m_pDisplay = nullptr;
    Window m_root = 0;
    Visual* m_pVisual = nullptr;
    unsigned m_depth = 0;
    int m_width = 0, m_height = 0;
    XShmSegmentInfo m_shm{};
    XImage* m_pImage = nullptr;
    XRectangle m_area{};
};

// The shown pixel whose colour the picture has fewest of: the screen is searched for it first.
std::size_t RarestPixel(const Picture& picture)
{
    std::map<std::uint32_t, std::size_t> counts;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i)
        if (picture.shown[i])
            ++counts[picture.rgb[i]];
    std::size_t best = 0, bestCount = SIZE_MAX;
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
        if (picture.shown[i] && counts[picture.rgb[i]] < bestCount) {
            best = i;
            bestCount = counts[picture.rgb[i]];
        }
    }
    return best;
}

struct Command {
    std::string name;
    std::vector<std::string> argv;
    const Picture* pPicture = nullptr;
    std::size_t anchor = 0;
    std::vector<double> seconds;
};

pid_t Start(const Command& command)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("SDL_VIDEODRIVER", "x11", 1);
        std::vector<char*> argv;
        for (const std::string& arg : command.argv)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// True once the process has ended; its status in status.
bool Ended(pid_t pid, int& status)
{
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Killed outright: how a program ends is not measured, and a program's own handler of SIGTERM
// may hang on its way out.
void Stop(pid_t pid)
{
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void Pause()
{
    ::usleep(1000);
}

// Starts the command and returns the seconds until its picture is on the screen, or a negative
// number, with the reason on standard error, when it is not.
double TimeFirstPaint(CScreen& screen, const Command& command)
{
    // Nothing of the previous run may still be there.
    for (const double since = SecondsNow(); screen.AnyWindowShows(); Pause()) {
        if (SecondsNow() - since > kTimeoutSeconds) {
            std::fprintf(stderr, "kovalin-paint-bench: a window of an earlier run stays on the screen\n");
            return -1;
        }
    }
    const double start = SecondsNow();
    const pid_t pid = Start(command);
    if (pid < 0) {
        std::perror("kovalin-paint-bench: fork");
        return -1;
    }
    for (;;) {
        const double asked = SecondsNow();
        bool bFailed = false;
        // The picture was there by the time this reading was asked for, at the latest.
        if (screen.Capture(bFailed) && screen.Shows(*command.pPicture, command.anchor)) {
            Stop(pid);
            return asked - start;
        }
        if (bFailed) {
            Stop(pid);
            return -1;
        }
        int status = 0;
        if (Ended(pid, status)) {
            std::fprintf(stderr, "kovalin-paint-bench: %s ended (%s %d) before its picture showed\n",
                         command.name.c_str(), WIFEXITED(status) ? "exit status" : "signal",
                         WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
            return -1;
        }
        if (asked - start > kTimeoutSeconds) {
            std::fprintf(stderr, "kovalin-paint-bench: %s showed no picture within %.0f s\n", command.name.c_str(),
                         kTimeoutSeconds);
            Stop(pid);
            return -1;
        }
        Pause();
    }
}

struct Stats {
    double median = 0, low = 0, high = 0;
};

Stats StatsOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {};
    const std::size_t n = v.size();
    return {n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2, v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 9;
    std::string ffplay = "ffplay";
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--ffplay" && i + 1 < argc) {
            ffplay = argv[++i];
        } else if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 3 || runs < 1) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& viewer = paths[0];
    const std::string& grid = paths[1];
    const std::string& ordinary = paths[2];

    Picture gridCell, ordinaryFrame;
    if (!LoadPicture(grid, true, gridCell) || !LoadPicture(ordinary, false, ordinaryFrame))
        return 1;
    CScreen screen;
    if (!screen.Open())
        return 1;

    std::vector<Command> commands = {
        {"kovalin, grid", {viewer, grid}, &gridCell, RarestPixel(gridCell), {}},
        {"kovalin, ordinary file", {viewer, ordinary}, &ordinaryFrame, RarestPixel(ordinaryFrame), {}},
        {"ffplay, ordinary file", {ffplay, "-hide_banner", "-loglevel", "error", "-an", "-i", ordinary},
         &ordinaryFrame, RarestPixel(ordinaryFrame), {}},
    };
    enum { kGrid, kOrdinary, kFfplay };

    // One round first so every program finds the files and its libraries in the page cache.
    for (int r = -1; r < runs; ++r) {
        for (Command& c : commands) {
            const double seconds = TimeFirstPaint(screen, c);
            if (seconds < 0)
                return 1;
            if (r >= 0)
                c.seconds.push_back(seconds);
        }
    }

    std::printf("== First picture on the screen from process start, %d interleaved runs: median (range)\n", runs);
    std::printf("   grid: %s (%d x %d frames); ordinary: %s (%d x %d)\n", grid.c_str(), gridCell.width, gridCell.height,
                ordinary.c_str(), ordinaryFrame.width, ordinaryFrame.height);
    for (const Command& c : commands) {
        const Stats s = StatsOf(c.seconds);
        std::printf("  %-28s %8.1f ms (%.1f-%.1f)\n", c.name.c_str(), s.median * 1e3, s.low * 1e3, s.high * 1e3);
    }
    std::vector<double> ratios;
    for (std::size_t r = 0; r < commands[kOrdinary].seconds.size(); ++r)
        ratios.push_back(commands[kOrdinary].seconds[r] / commands[kFfplay].seconds[r]);
    const Stats gridStats = StatsOf(commands[kGrid].seconds);
    const Stats ratio = StatsOf(ratios);
    std::printf("\n== Targets (viewer first paint; ratio: median of the rounds' ratios, their range)\n");
    std::printf("  %-58s %6.1f ms (%.1f-%.1f), target at most 200 ms: %s\n", "first paint of the grid", gridStats.median * 1e3,
                gridStats.low * 1e3, gridStats.high * 1e3, gridStats.median <= 0.200 ? "met" : "NOT MET");
    std::printf("  %-58s %6.2fx (%.2f-%.2f), target at most 0.50x: %s\n", "first frame of the ordinary file / ffplay's",
                ratio.median, ratio.low, ratio.high, ratio.median <= 0.5 ? "met" : "NOT MET");
    return 0;
}
