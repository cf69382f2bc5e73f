// One lit scene drawn forward and through the deferred loops on screen: a
// checkered ground plane and two cubes, a reflection probe, under a directional light, a spot light and a
// point light (no shadows), played windowed under a private X server with
// the camera's rendering path 1, 2 and 3. The forward window is checked
// against a small ray caster shading each point with the lit shader's
// formulas; each deferred window is then checked against the forward one.
// All pictures are kept beside the other artefacts.

#include "Tests/FirstFrame/LitScenePictures.h"
#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/PictureCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace deferred_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

using ray_cast::Dot;
using ray_cast::Normalized;
using ray_cast::Saturate;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator-;
using ray_cast::operator*;

using lit_scene::Box;

// The numbers of TestGames/DeferredPicture*: the lamp at 1.5, the bulb at 1
// with range 6.
struct Scene : lit_scene::TwoCubes
{
    Vec spotColour = Vec{1, 0.8, 0.5} * 1.5;
    double bulbRange = 6.0;
    Vec bulbColour = Vec{0.5, 0.7, 1} * 1.0;
};

// The add pass of one local light: N.L times 1 / (1 + 25 d^2 / range^2)
// within the range, a spot's times its default cookie's soft disc.
double LocalLight(Vec point, Vec normal, Vec position, double range, const Vec* spotForward, double cot)
{
    const Vec v = point - position;
    return std::max(Dot(normal, Normalized(v * -1.0)), 0.0) * lit_scene::LocalLightFalloff(v, range, spotForward, cot);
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
    const lit_scene::TiltedCamera camera(s.cameraTilt, kWidth, kHeight);
    PictureImage image = lit_scene::BlankPicture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Vec dir = camera.Ray(x, y);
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
            lit_scene::SetPixel(image, x, y, colour);
        }
    return image;
}

// Plays the game until its window matches the reference within the
// tolerance on all but the share of pixels; the capture is kept.
void PlayAndCompare(const char* game, const std::string& artifact, const PictureImage& reference, int tolerance,
                    double share, PictureImage* captureOut = nullptr)
{
    ImageDifference difference;
    lit_scene::PlayUntilMatch(
        {"DeferredOnScreen", game, artifact, 20.0}, reference,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, tolerance);
            return difference.Matches(share);
        },
        [&] { return lit_scene::DescribeDifference(difference, "", tolerance); }, captureOut);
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
