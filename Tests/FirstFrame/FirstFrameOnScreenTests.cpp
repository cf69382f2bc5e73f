// The first frame on screen: under xvfb-run, a program maps a window and
// draws the demo scene; the test reads the window back from the X server
// until it matches the reference frame (every colour channel within 3/255
// on all but 0.5% of the pixels, which leaves the cube's edges free),
// keeps the last capture as a PNG, then ends the program with SIGINT and
// expects exit code 0. The reference program itself is checked the same
// way, so that a fault of the harness shows apart from one of the player.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ImageCompare.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class ChildProcess
{
public:
    explicit ChildProcess(const std::vector<std::string>& arguments)
    {
        std::vector<char*> argv;
        for (const std::string& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_Pid = -1;
    }
    ~ChildProcess()
    {
        if (m_Pid > 0 && !m_Exited)
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    bool Started() const { return m_Pid > 0; }
    bool Running()
    {
        if (m_Exited)
            return false;
        int status = 0;
        if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            Finish(status);
        return !m_Exited;
    }
    void Signal(int signal) { kill(m_Pid, signal); }
    // The exit code, or -1 for a signal or a process that did not end in time.
    int Wait(double seconds)
    {
        const Clock::time_point start = Clock::now();
        while (Running() && SecondsSince(start) < seconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return m_Exited ? m_ExitCode : -1;
    }

private:
    void Finish(int status)
    {
        m_Exited = true;
        m_ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t m_Pid = -1;
    bool m_Exited = false;
    int m_ExitCode = -1;
};

// The mapped top-level window of the largest area: there is no window
// manager under xvfb-run, so the program's window is a child of the root.
Window FindMappedWindow(Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window best = 0;
    long bestArea = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes a;
        if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable && a.c_class == InputOutput &&
            long(a.width) * a.height > bestArea)
        {
            best = children[i];
            bestArea = long(a.width) * a.height;
        }
    }
    if (children != nullptr)
        XFree(children);
    return best;
}

int IgnoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The window's pixels as RGBA, top row first; empty when it is gone.
ReferenceImage CaptureWindow(Display* display, Window window)
{
    ReferenceImage image;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable)
        return image;
    XImage* x = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (x == nullptr)
        return image;
    image.width = a.width;
    image.height = a.height;
    image.pixels.resize(size_t(a.width) * size_t(a.height) * 4);
    const unsigned long rm = x->red_mask, gm = x->green_mask, bm = x->blue_mask;
    auto channel = [](unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return uint8_t(0);
        int shift = 0;
        while (((mask >> shift) & 1) == 0)
            ++shift;
        const unsigned long max = mask >> shift;
        return uint8_t(((pixel & mask) >> shift) * 255 / max);
    };
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx)
        {
            const unsigned long p = XGetPixel(x, xx, y);
            uint8_t* out = &image.pixels[(size_t(y) * size_t(a.width) + size_t(xx)) * 4];
            out[0] = channel(p, rm);
            out[1] = channel(p, gm);
            out[2] = channel(p, bm);
            out[3] = 255;
        }
    XDestroyImage(x);
    return image;
}

// Runs the program, waits for its window to match the reference of the
// window's own size, keeps the capture, then stops it with SIGINT.
// A program that may end by itself once it drew (the demo quits at its tenth
// frame) passes when it ended with 0 after the match.
void ExpectFirstFrameOnScreen(const std::vector<std::string>& arguments, const std::string& artifact,
                              bool mayQuitByItself)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "xvfb-run is not installed (Debian package xvfb): no X server for the on-screen test";
    const char* name = std::getenv("DISPLAY");
    ASSERT_TRUE(name != nullptr && *name != 0) << "no DISPLAY: run the test under xvfb-run -a (ctest does)";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the X server " << name << " does not answer";
    XSetErrorHandler(IgnoreXErrors);
    ASSERT_EQ(FindMappedWindow(display), Window(0)) << "a window is already on the screen";

    ChildProcess child(arguments);
    ASSERT_TRUE(child.Started()) << "can not start " << arguments[0];
    const Clock::time_point start = Clock::now();
    ReferenceImage reference, captured;
    ImageDifference difference;
    std::string error;
    bool matched = false;
    while (!matched && SecondsSince(start) < kMatchSeconds && child.Running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(mayQuitByItself ? 5 : 50));
        const Window window = FindMappedWindow(display);
        if (window == 0)
            continue;
        ReferenceImage image = CaptureWindow(display, window);
        if (image.width == 0)
            continue;
        captured = std::move(image);
        if (reference.width != captured.width || reference.height != captured.height)
        {
            ASSERT_TRUE(RenderDemoReferenceImage(captured.width, captured.height, reference, &error)) << error;
        }
        difference = CompareImages(reference, captured, kTolerance);
        matched = difference.Matches(kAllowedShare);
    }
    const double seconds = SecondsSince(start);
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath(artifact.c_str()), captured));
    }
    if (reference.width > 0)
        WriteReferencePng(FirstFrameArtifactPath(("reference-" + artifact).c_str()), reference);
    XCloseDisplay(display);

    EXPECT_TRUE(matched) << (captured.width == 0 ? "no window was captured"
                                                 : std::to_string(difference.differing) + " of " +
                                                       std::to_string(difference.pixels) +
                                                       " pixels differ by more than 3/255 (largest " +
                                                       std::to_string(difference.largest) + ")")
                         << " after " << seconds << " s; the last capture is "
                         << FirstFrameArtifactPath(artifact.c_str());
    const bool running = child.Running();
    if (running)
        child.Signal(SIGINT);
    else
        EXPECT_TRUE(mayQuitByItself && matched) << "the program ended before SIGINT";
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << (running ? "exit code after SIGINT" : "exit code");
}
} // namespace

TEST(FirstFrameOnScreen, TheReferenceProgramsWindowMatchesTheReference)
{
    ExpectFirstFrameOnScreen({QUELT_REFERENCE_PROGRAM, "window"}, "first-frame-reference-window.png", false);
}

// The README's play command without "-batchmode": the player beside the
// demo's data folder that the build wrote.
TEST(FirstFrameOnScreen, ThePlayersWindowShowsTheDemosFirstFrame)
{
    ExpectFirstFrameOnScreen({QUELT_PLAYER, "-logfile", FirstFrameArtifactPath("first-frame-player.log")},
                             "first-frame-player.png", true);
}
