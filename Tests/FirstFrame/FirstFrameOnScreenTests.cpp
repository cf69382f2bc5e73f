// The first frame on screen: under xvfb-run, a program maps a window and
// draws the demo scene; the test reads the window back from the X server
// until it matches the reference frame (every colour channel within 3/255
// on all but 0.5% of the pixels, which leaves the cube's edges free),
// keeps the last capture as a PNG, then ends the program with SIGINT and
// expects exit code 0. The reference program itself is checked the same
// way, so that a fault of the harness shows apart from one of the player.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <chrono>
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

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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
    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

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
        PictureImage image = screen.CaptureLargestWindow();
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

    EXPECT_TRUE(matched) << (captured.width == 0
                                 ? "no window was captured"
                                 : std::to_string(difference.differing) + " of " + std::to_string(difference.pixels) +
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

// The same with the device behind the client and its worker thread.
TEST(FirstFrameOnScreen, ThePlayersWindowShowsTheDemosFirstFrameWithTheDeviceOnItsWorkerThread)
{
    const std::string log = FirstFrameArtifactPath("first-frame-player-mt.log");
    ExpectFirstFrameOnScreen({QUELT_PLAYER, "-force-gfx-mt", "-logfile", log}, "first-frame-player-mt.png", true);
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("GfxDevice: creating device client; threaded=1"), std::string::npos) << log;
}
