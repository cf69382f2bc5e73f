// The rendering-objects game on screen: on a private X server the game builder
// makes the game of Tools/GameBuilder/TestGames/RenderObjects in a folder of
// the test's own, the player plays it in a 640 x 480 window, and the test
// reads the window back until every rectangle it computes holds its colour
// within 2 per channel: the camera's background in a corner, each object's
// lit colour inside its projected front face, and the two bands of GL
// lines. Everything expected comes from the description's numbers, the
// camera's projection and the lit shader's formula (albedo times ambient
// plus light colour times N.L), not from the engine.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Named, as the first-frame test's helpers share a unity batch with these.
namespace render_objects_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 2;
// Pixels kept clear of a face's projected edges.
constexpr int kMargin = 4;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;
constexpr double kPi = 3.14159265358979323846;

using Clock = std::chrono::steady_clock;

struct Expected
{
    const char* what;
    PictureRect rect;
    PictureColour colour;
};

int Channel(double value)
{
    return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

PictureColour Colour(double r, double g, double b)
{
    return {Channel(r), Channel(g), Channel(b)};
}

// The camera of the description: at (0, 0, -10), looking along +Z, with the
// camera's default 60 degree vertical field of view over the window.
struct Projection
{
    double t = std::tan(30.0 * kPi / 180.0);
    double aspect = double(kWidth) / double(kHeight);

    // Pixels from the left and from the top of the window.
    void Project(double x, double y, double z, double& px, double& py) const
    {
        const double d = z + 10.0;
        px = (x / (d * t * aspect) + 1.0) * 0.5 * kWidth;
        py = kHeight - (y / (d * t) + 1.0) * 0.5 * kHeight;
    }

    // The projection of the rectangle [x0, x1] x [y0, y1] at depth z, less
    // the margin on each side.
    PictureRect Inside(double x0, double x1, double y0, double y1, double z) const
    {
        double left, top, right, bottom;
        Project(x0, y1, z, left, top);
        Project(x1, y0, z, right, bottom);
        PictureRect rect;
        rect.x = int(std::ceil(left)) + kMargin;
        rect.y = int(std::ceil(top)) + kMargin;
        rect.width = int(std::floor(right)) - kMargin - rect.x;
        rect.height = int(std::floor(bottom)) - kMargin - rect.y;
        return rect;
    }
};

std::vector<Expected> ExpectedRectangles()
{
    const Projection camera;
    // "Sun": a directional light at euler (30, 0, 0), white at intensity
    // 0.5. Its forward axis is (0, -sin 30, cos 30); the faces turned to the
    // camera have the normal (0, 0, -1), so N.L = cos 30.
    const double nDotL = std::cos(30.0 * kPi / 180.0);
    const double light = 0.5;
    // The scene's ambient sky colour 0.4 at intensity 1, which the forward
    // pass hands the shader at half strength.
    const double ambient = 0.4 * 0.5;
    const double lit = ambient + light * nDotL;
    // The white default albedo times "_Color" times the light.
    auto shade = [lit](double r, double g, double b) { return Colour(r * lit, g * lit, b * lit); };

    std::vector<Expected> expected;
    // The solid background in the top left corner.
    expected.push_back({"background", {kMargin, kMargin, 40, 30}, Colour(0.1, 0.2, 0.3)});
    // The cubes (scale 2) at (-2.5, 0.8, 0) and (2.5, 0.8, 0): their front
    // faces at z = -1.
    expected.push_back({"player", camera.Inside(-3.5, -1.5, -0.2, 1.8, -1.0), shade(0.9, 0.3, 0.2)});
    expected.push_back({"crate", camera.Inside(1.5, 3.5, -0.2, 1.8, -1.0), shade(0.2, 0.9, 0.5)});
    // The cube (scale 1.2) at (0, 3, 2) that shares the crate's material
    // without its block: the material's own white, so the crate's tint
    // must not stay on the device for it.
    expected.push_back({"bystander", camera.Inside(-0.6, 0.6, 2.4, 3.6, 1.4), shade(1.0, 1.0, 1.0)});
    // The script's quad, 3 by 1.6, at (0, -2, 0).
    expected.push_back({"quad", camera.Inside(-1.5, 1.5, -2.8, -1.2, 0.0), shade(0.3, 0.5, 1.0)});
    // The middle row of each band of lines, rows 40 to 42 and 60 to 62 from
    // the bottom, from x = 20 to 620, less the margin at the ends.
    const int lineLength = kWidth - 40 - 2 * kMargin;
    expected.push_back({"yellow lines", {20 + kMargin, kHeight - 1 - 41, lineLength, 1}, Colour(1.0, 0.85, 0.1)});
    expected.push_back({"cyan lines", {20 + kMargin, kHeight - 1 - 61, lineLength, 1}, Colour(0.1, 0.9, 0.9)});
    return expected;
}

::testing::AssertionResult FrameMatches(const PictureImage& image, const std::vector<Expected>& expected)
{
    if (image.width != kWidth || image.height != kHeight)
        return ::testing::AssertionFailure()
               << "the window is " << image.width << " x " << image.height << ", not " << kWidth << " x " << kHeight;
    for (const Expected& e : expected)
    {
        ::testing::AssertionResult result = RectangleHasColour(image, e.rect, e.colour, kTolerance);
        if (!result)
            return ::testing::AssertionFailure() << e.what << ": " << result.message();
    }
    return ::testing::AssertionSuccess();
}

void PlayAndCompare()
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::OwnFolder folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(), "RenderObjectsOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built =
        on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, QUELT_RENDER_OBJECTS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    const std::vector<Expected> expected = ExpectedRectangles();
    for (const Expected& e : expected)
        ASSERT_TRUE(e.rect.width > 4 && e.rect.height > 0) << e.what << " is too small to sample";

    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    PictureImage captured;
    ::testing::AssertionResult matched = ::testing::AssertionFailure() << "no window was captured";
    on_screen_game::CaptureUntilMatch(screen, child, kMatchSeconds, captured,
                                      [&](const PictureImage& image)
                                      {
                                          matched = FrameMatches(image, expected);
                                          return bool(matched);
                                      });
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("render-objects-player.png"), captured));
    }
    EXPECT_TRUE(matched) << "; the last capture is " << FirstFrameArtifactPath("render-objects-player.png")
                         << ", the log " << folder.Log().string();
    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << "exit code after SIGINT";
    if (!::testing::Test::HasFailure())
        folder.Remove();
}
} // namespace render_objects_on_screen

TEST(RenderObjectsOnScreen, TheFrameShowsTheBackgroundTheLitObjectsAndTheLines)
{
    render_objects_on_screen::PlayAndCompare();
}
