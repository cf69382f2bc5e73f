// One lit scene drawn forward and through the deferred loops on screen: a
// checkered ground plane and two cubes, a reflection probe, under a directional light, a spot light and a
// point light (no shadows), played windowed under a private X server with
// the camera's rendering path 1, 2 and 3. The forward window is checked
// against a small ray caster shading each point with the lit shader's
// formulas; each deferred window is then checked against the forward one.
// All pictures are kept beside the other artefacts.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace deferred_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using ray_cast::Byte;
using ray_cast::Dot;
using ray_cast::Forward;
using ray_cast::Normalized;
using ray_cast::Radians;
using ray_cast::Saturate;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator-;
using ray_cast::operator*;

struct Box
{
    Vec min, max, albedo;
};

// The numbers of TestGames/DeferredPicture*.
struct Scene
{
    Vec camera{0, 6, -9};
    double cameraTilt = 30.0;
    Vec background{0.1, 0.2, 0.3};
    double ambient = 0.4 * 0.5;
    Vec sunToLight = Forward(50, 150) * -1.0;
    Vec sunColour = Vec{1, 1, 1} * 0.6;
    Vec spot{-1.5, 5, -1.5};
    Vec spotForward{0, -1, 0};
    double spotCotHalfAngle = 1.0 / std::tan(Radians(40.0));
    double spotRange = 12.0;
    Vec spotColour = Vec{1, 0.8, 0.5} * 1.5;
    Vec bulb{2.5, 2, -1};
    double bulbRange = 6.0;
    Vec bulbColour = Vec{0.5, 0.7, 1} * 1.0;
    double groundHalf = 5.0;
    Vec groundAlbedo{0.8, 0.8, 0.8};
    Box boxes[2] = {{{-0.5, 1.0, -0.5}, {0.5, 2.0, 0.5}, {0.9, 0.45, 0.3}},
                    {{2.0, 0.0, 1.0}, {3.0, 1.0, 2.0}, {0.3, 0.6, 0.4}}};
};

// The add pass of one local light: N.L times 1 / (1 + 25 d^2 / range^2)
// within the range, a spot's cone fading over its outer quarter.
double LocalLight(Vec point, Vec normal, Vec position, double range, const Vec* spotForward, double cot)
{
    const Vec v = point - position;
    const double q = Dot(v, v) / (range * range);
    double atten = q < 1.0 ? 1.0 / (1.0 + 25.0 * q) : 0.0;
    if (spotForward != nullptr)
    {
        const double along = Dot(v, *spotForward);
        const double r = along > 0.0 ? std::sqrt(std::max(Dot(v, v) - along * along, 0.0)) / along * cot : 2.0;
        atten *= Saturate((1.0 - r) * 4.0);
    }
    return std::max(Dot(normal, Normalized(v * -1.0)), 0.0) * atten;
}

// The forward passes, each written into an 8-bit target.
Vec Shade(const Scene& s, Vec point, Vec normal, Vec albedo)
{
    const double sun = std::max(Dot(normal, s.sunToLight), 0.0);
    const Vec base = albedo * (Vec{s.ambient, s.ambient, s.ambient} + s.sunColour * sun);
    const Vec spot =
        albedo * s.spotColour * LocalLight(point, normal, s.spot, s.spotRange, &s.spotForward, s.spotCotHalfAngle);
    const Vec bulb = albedo * s.bulbColour * LocalLight(point, normal, s.bulb, s.bulbRange, nullptr, 0.0);
    return {Saturate(Saturate(base.x) + Saturate(spot.x) + Saturate(bulb.x)),
            Saturate(Saturate(base.y) + Saturate(spot.y) + Saturate(bulb.y)),
            Saturate(Saturate(base.z) + Saturate(spot.z) + Saturate(bulb.z))};
}

// The ground's 3 x 3 checker ("Checker.png", point filtered, white and
// 153/255 grey) over its uv square: the same under any mirroring, so the
// image's row order does not matter.
double GroundTexel(const Scene& s, Vec p)
{
    const double u = (p.x + s.groundHalf) / (2.0 * s.groundHalf), v = (p.z + s.groundHalf) / (2.0 * s.groundHalf);
    const int i = std::clamp(int(std::floor(u * 3.0)), 0, 2), j = std::clamp(int(std::floor(v * 3.0)), 0, 2);
    return (i + j) % 2 == 0 ? 1.0 : 153.0 / 255.0;
}

PictureImage RayCastReference(const Scene& s = Scene())
{
    const double tilt = Radians(s.cameraTilt);
    const Vec forward{0, -std::sin(tilt), std::cos(tilt)};
    const Vec up{0, std::cos(tilt), std::sin(tilt)};
    const Vec right{1, 0, 0};
    const double t = std::tan(Radians(30.0));
    const double aspect = double(kWidth) / double(kHeight);
    PictureImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.pixels.resize(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double nx = (x + 0.5) / kWidth * 2.0 - 1.0;
            const double ny = 1.0 - (y + 0.5) / kHeight * 2.0;
            const Vec dir = Normalized(right * (nx * t * aspect) + up * (ny * t) + forward);
            Vec colour = s.background;
            double best = std::numeric_limits<double>::infinity();
            for (const Box& box : s.boxes)
            {
                double hit;
                Vec normal;
                if (ray_cast::HitBox(box.min, box.max, s.camera, dir, 0.0, hit, normal) && hit < best)
                {
                    best = hit;
                    colour = Shade(s, s.camera + dir * hit, normal, box.albedo);
                }
            }
            if (dir.y < 0.0)
            {
                const double ground = -s.camera.y / dir.y;
                const Vec p = s.camera + dir * ground;
                if (ground < best && std::fabs(p.x) <= s.groundHalf && std::fabs(p.z) <= s.groundHalf)
                    colour = Shade(s, p, Vec{0, 1, 0}, s.groundAlbedo * GroundTexel(s, p));
            }
            uint8_t* pixel = &image.pixels[(size_t(y) * kWidth + x) * 4];
            pixel[0] = Byte(colour.x);
            pixel[1] = Byte(colour.y);
            pixel[2] = Byte(colour.z);
            pixel[3] = 255;
        }
    return image;
}

// Plays the game until its window matches the reference within the
// tolerance on all but the share of pixels; the capture is kept.
void PlayAndCompare(const char* game, const std::string& artifact, const PictureImage& reference, int tolerance,
                    double share, PictureImage* captureOut = nullptr)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::OwnFolder folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(), "DeferredOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built = on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";
    EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath((artifact + "-reference.png").c_str()), reference));
    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight, {"-force-glcore"}));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, 20.0, captured,
                                                           [&](const PictureImage& image)
                                                           {
                                                               difference = CompareImages(reference, image, tolerance);
                                                               return difference.Matches(share);
                                                           });
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath((artifact + "-player.png").c_str()), captured));
    }
    EXPECT_TRUE(matched) << (captured.width == 0
                                 ? std::string("no window was captured")
                                 : std::to_string(difference.differing) + " of " + std::to_string(difference.pixels) +
                                       " pixels differ by more than " + std::to_string(tolerance) + "/255 (largest " +
                                       std::to_string(difference.largest) + ")")
                         << "; the capture is " << FirstFrameArtifactPath((artifact + "-player.png").c_str())
                         << ", the log " << (folder.path / "player.log").string();
    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(15.0), 0) << "exit code after SIGINT";
    if (captureOut != nullptr)
        *captureOut = captured;
    if (!::testing::Test::HasFailure())
        folder.Remove();
}
} // namespace deferred_on_screen

// Forward against the formulas, then each deferred path against the
// forward window: within 6/255 on all but 1% of the pixels.
TEST(DeferredOnScreen, EachRenderingPathDrawsTheForwardPicture)
{
    using namespace deferred_on_screen;
    PictureImage forward;
    PlayAndCompare(QUELT_DEFERRED_FORWARD_GAME, "deferred-path1", RayCastReference(), 4, 0.02, &forward);
    ASSERT_FALSE(::testing::Test::HasFailure());
    PlayAndCompare(QUELT_DEFERRED_LIGHTING_GAME, "deferred-path2", forward, 6, 0.01);
    PlayAndCompare(QUELT_DEFERRED_SHADING_GAME, "deferred-path3", forward, 6, 0.01);
}
