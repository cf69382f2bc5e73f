// The first frame on screen: on a private X server, a program maps a window and
// draws the demo scene; the test reads the window back from the X server
// until it matches the reference frame (every colour channel within 3/255
// on all but 0.5% of the pixels, which leaves the cube's edges free),
// keeps the last capture as a PNG, then ends the program with SIGINT and
// expects exit code 0. The reference program itself is checked the same
// way, so that a fault of the harness shows apart from one of the player.
// Each player run gets preferences of its own, so a size that an earlier run
// stored never decides the window. With none stored, the player starts full
// screen at the monitor's native 1280 x 1024 (the demo asks for the native
// resolution); told 1024 x 768 on its command line, its window still covers
// the monitor and shows the frame scaled into the view rectangle
// (0, 32, 1280, 960) between black bars, so that reference is the frame at
// 1024 x 768 scaled the same way here.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;

using Clock = std::chrono::steady_clock;

// R (x): half up.
int RoundHalf(float x)
{
    return int(x + 0.5f);
}

// The view rectangle of a window covering a monitor of that size, for a
// frame of the render size: the same aspect, centred, the rest bars.
PictureRect ViewRectangle(int monitorWidth, int monitorHeight, int width, int height)
{
    PictureRect view = {0, 0, monitorWidth, monitorHeight};
    const float k = (float(monitorWidth) / float(monitorHeight)) / (float(width) / float(height));
    if (k < 1.0f)
    {
        const int drop = monitorHeight - RoundHalf(float(monitorHeight) * k);
        view.y = drop / 2;
        view.height = monitorHeight - 2 * (drop / 2);
    }
    else if (k > 1.0f)
    {
        const int drop = monitorWidth - RoundHalf(float(monitorWidth) / k);
        view.x = drop / 2;
        view.width = monitorWidth - 2 * (drop / 2);
    }
    return view;
}

// The frame scaled into the view rectangle of a black window, sampled
// between the four nearest pixels as a linear filter does.
ReferenceImage Letterbox(const ReferenceImage& frame, int width, int height, const PictureRect& view)
{
    ReferenceImage out;
    out.width = width;
    out.height = height;
    out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 3; i < out.pixels.size(); i += 4)
        out.pixels[i] = 255;
    auto clamp = [](int v, int limit) { return v < 0 ? 0 : v >= limit ? limit - 1 : v; };
    for (int y = 0; y < view.height; ++y)
    {
        const float v = (float(y) + 0.5f) * float(frame.height) / float(view.height) - 0.5f;
        const int y0 = int(std::floor(v));
        const float fy = v - float(y0);
        for (int x = 0; x < view.width; ++x)
        {
            const float u = (float(x) + 0.5f) * float(frame.width) / float(view.width) - 0.5f;
            const int x0 = int(std::floor(u));
            const float fx = u - float(x0);
            uint8_t* to = &out.pixels[(size_t(view.y + y) * size_t(width) + size_t(view.x + x)) * 4];
            for (int c = 0; c < 3; ++c)
            {
                auto at = [&](int px, int py)
                { return float(frame.At(clamp(px, frame.width), clamp(py, frame.height))[c]); };
                const float top = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
                const float bottom = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
                to[c] = uint8_t(std::lround(top * (1 - fy) + bottom * fy));
            }
        }
    }
    return out;
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the program, waits for its window to match the reference of the
// window's own size (or, given a render size, that frame letterboxed into
// the window), keeps the capture, then stops it with SIGINT.
// A program that may end by itself once it drew (the demo quits at its tenth
// frame) passes when it ended with 0 after the match.
void ExpectFirstFrameOnScreen(const std::vector<std::string>& arguments, const std::string& artifact,
                              bool mayQuitByItself, int renderWidth = 0, int renderHeight = 0)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    // The references of the sizes the window is expected at are made before
    // the program starts: it may draw its frames while one is being made.
    std::vector<ReferenceImage> references;
    std::string error;
    auto referenceOfSize = [&](int width, int height) -> const ReferenceImage*
    {
        for (const ReferenceImage& known : references)
            if (known.width == width && known.height == height)
                return &known;
        ReferenceImage made;
        if (renderWidth > 0 && (renderWidth != width || renderHeight != height))
        {
            ReferenceImage frame;
            if (!RenderDemoReferenceImage(renderWidth, renderHeight, frame, &error))
                return nullptr;
            made = Letterbox(frame, width, height, ViewRectangle(width, height, renderWidth, renderHeight));
        }
        else if (!RenderDemoReferenceImage(width, height, made, &error))
            return nullptr;
        references.push_back(std::move(made));
        return &references.back();
    };
    // Given a render size, only a window over the whole screen matches.
    int screenWidth = 0, screenHeight = 0;
    if (renderWidth > 0)
    {
        Display* display = screen.GetDisplay();
        const int screenNumber = XDefaultScreen(display);
        screenWidth = XDisplayWidth(display, screenNumber);
        screenHeight = XDisplayHeight(display, screenNumber);
        ASSERT_NE(referenceOfSize(screenWidth, screenHeight), nullptr) << error;
        ASSERT_NE(referenceOfSize(renderWidth, renderHeight), nullptr) << error;
    }

    // Preferences, saves and caches of this run alone.
    const on_screen_game::RemovedOnSuccess home(std::filesystem::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(),
                                                "FirstFrameOnScreen");
    ASSERT_FALSE(home.path.empty()) << "can not make the run's own folder";
    ChildProcess child(arguments);
    ASSERT_TRUE(child.Started()) << "can not start " << arguments[0];
    const Clock::time_point start = Clock::now();
    ReferenceImage reference, captured;
    ImageDifference difference;
    bool matched = false;
    while (!matched && SecondsSince(start) < kMatchSeconds && child.Running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(mayQuitByItself ? 5 : 50));
        PictureImage image = screen.CaptureLargestWindow();
        if (image.width == 0)
            continue;
        captured = std::move(image);
        if (reference.width != captured.width || reference.height != captured.height)
        {
            const ReferenceImage* known = referenceOfSize(captured.width, captured.height);
            ASSERT_NE(known, nullptr) << error;
            reference = *known;
        }
        difference = CompareImages(reference, captured, kTolerance);
        matched = difference.Matches(kAllowedShare) &&
                  (renderWidth == 0 || (captured.width == screenWidth && captured.height == screenHeight));
    }
    const double seconds = SecondsSince(start);
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath(artifact.c_str()), captured));
    }
    if (reference.width > 0)
        WriteReferencePng(FirstFrameArtifactPath(("reference-" + artifact).c_str()), reference);

    EXPECT_TRUE(matched) << (captured.width == 0
                                 ? "no window was captured"
                                 : std::to_string(difference.differing) + " of " + std::to_string(difference.pixels) +
                                       " pixels differ by more than 3/255 (largest " +
                                       std::to_string(difference.largest) + ")")
                         << " in a window of " << captured.width << " x " << captured.height << " after " << seconds
                         << " s; the last capture is " << FirstFrameArtifactPath(artifact.c_str());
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
                             "first-frame-player.png", true, 1280, 1024);
}

// The same with the device behind the client and its worker thread.
TEST(FirstFrameOnScreen, ThePlayersWindowShowsTheDemosFirstFrameWithTheDeviceOnItsWorkerThread)
{
    const std::string log = FirstFrameArtifactPath("first-frame-player-mt.log");
    ExpectFirstFrameOnScreen({QUELT_PLAYER, "-force-gfx-mt", "-screen-width", "1024", "-screen-height", "768",
                              "-screen-fullscreen", "1", "-logfile", log},
                             "first-frame-player-mt.png", true, 1024, 768);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log;
}
