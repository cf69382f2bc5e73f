// The shadows game on screen: on a private X server the game builder makes
// the game of Tools/GameBuilder/TestGames/Shadows in a folder of the test's
// own, the player plays it in a 640 x 480 window with OpenGL Core, and the
// test reads the window back until it matches a picture the test draws
// itself: a small ray caster over the same ground plane, cube, directional
// light with hard shadows and spot light with soft shadows, shading each
// point with the lit shader's formula. A point is in a light's shadow when
// the ray from it to the light meets the cube. The shadow maps' texel
// edges, the soft band of the spot's shadow and the objects' silhouettes
// may differ: all but 2% of the pixels must be within 4 of 255 in each
// channel, and every pixel away from those edges. A second game shows the
// same scene through screen-space shadows, a third with a point light; the
// first and the third play on OpenGL ES too. Both pictures of each are kept
// beside the other artefacts.

#include "Tests/FirstFrame/LitScenePictures.h"
#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/PictureCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace shadows_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 4;
constexpr double kAllowedShare = 0.02;
constexpr double kMatchSeconds = 30.0;

using lit_scene::InteriorDifference;
using lit_scene::PixelKeys;
using ray_cast::Byte;
using ray_cast::Dot;
using ray_cast::Normalized;
using ray_cast::Saturate;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator-;
using ray_cast::operator*;

// The description's numbers: the sun with hard shadows, the lamp's colour
// (1, 0.8, 0.5) at intensity 3 with soft shadows, and the unit cube at
// (0, 1.5, 0).
struct Scene : lit_scene::Stage
{
    Vec spotColour = Vec{1, 0.8, 0.5} * 3.0;
    // The same lamp as a point light: no cone.
    bool spotCone = true;
    Vec cubeMin{-0.5, 1.0, -0.5};
    Vec cubeMax{0.5, 2.0, 0.5};
    Vec cubeAlbedo{0.9, 0.45, 0.3};
};

bool Shadowed(const Scene& s, Vec point, Vec toLight, double maxT)
{
    double t;
    Vec normal;
    return ray_cast::HitBox(s.cubeMin, s.cubeMax, point, toLight, 1e-4, t, normal) && t < maxT;
}

// The lit shader at a point: the base pass (ambient plus the sun's N.L,
// shadowed), then the add pass (the spot's N.L times its falloff
// 1 / (1 + 25 d^2 / range^2) and its default cookie's soft disc,
// shadowed), each written into an 8-bit target.
Vec Shade(const Scene& s, Vec point, Vec normal, Vec albedo, int* shadowBits = nullptr)
{
    const Vec lifted = point + normal * 1e-4;
    const double sunLit = Shadowed(s, lifted, s.sunToLight, 1e30) ? 0.0 : 1.0;
    const double sun = std::max(Dot(normal, s.sunToLight), 0.0) * sunLit;
    const Vec base = albedo * (Vec{s.ambient, s.ambient, s.ambient} + s.sunColour * sun);

    const double atten = lit_scene::LocalLightFalloff(point - s.spot, s.spotRange,
                                                      s.spotCone ? &s.spotForward : nullptr, s.spotCotHalfAngle);
    const Vec toSpot = s.spot - point;
    const double distance = std::sqrt(Dot(toSpot, toSpot));
    const double spotLit = Shadowed(s, lifted, toSpot * (1.0 / distance), distance) ? 0.0 : 1.0;
    const double spot = std::max(Dot(normal, toSpot * (1.0 / distance)), 0.0) * atten * spotLit;
    const Vec add = albedo * s.spotColour * spot;
    if (shadowBits != nullptr)
        *shadowBits = (sunLit == 0.0 ? 1 : 0) | (spotLit == 0.0 ? 2 : 0);
    return {Saturate(Saturate(base.x) + Saturate(add.x)), Saturate(Saturate(base.y) + Saturate(add.y)),
            Saturate(Saturate(base.z) + Saturate(add.z))};
}

// What a pixel shows: background 0, ground 1, cube faces 2 to 7, times 4
// plus the shadow bits (1 the sun's, 2 the spot's).
constexpr int kShadowStates = 4;

int FaceIndex(Vec normal)
{
    return normal.x != 0 ? (normal.x > 0 ? 2 : 3) : normal.y != 0 ? (normal.y > 0 ? 4 : 5) : (normal.z > 0 ? 6 : 7);
}

// One ray through each pixel's centre from the camera (60 degree vertical
// field of view over the window).
PictureImage RayCastReference(PixelKeys* keys = nullptr, const Scene& s = Scene())
{
    const lit_scene::TiltedCamera camera(s.cameraTilt, kWidth, kHeight);
    PictureImage image = lit_scene::BlankPicture(kWidth, kHeight);
    if (keys != nullptr)
        keys->assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Vec dir = camera.Ray(x, y);
            Vec colour = s.background;
            int key = 0, bits = 0;
            double best = std::numeric_limits<double>::infinity();
            double hit;
            Vec normal;
            if (ray_cast::HitBox(s.cubeMin, s.cubeMax, s.camera, dir, 0.0, hit, normal))
            {
                best = hit;
                colour = Shade(s, s.camera + dir * hit, normal, s.cubeAlbedo, &bits);
                key = FaceIndex(normal) * 4 + bits;
            }
            if (dir.y < 0.0)
            {
                const double ground = -s.camera.y / dir.y;
                const Vec p = s.camera + dir * ground;
                if (ground < best && std::fabs(p.x) <= s.groundHalf && std::fabs(p.z) <= s.groundHalf)
                {
                    colour = Shade(s, p, Vec{0, 1, 0}, s.groundAlbedo, &bits);
                    key = 4 + bits;
                }
            }
            lit_scene::SetPixel(image, x, y, colour);
            if (keys != nullptr)
                (*keys)[size_t(y) * kWidth + x] = key;
        }
    return image;
}

// Pixels more than three pixels from a change of object, face or shadow.
constexpr int kEdgeBand = 3;
std::vector<uint8_t> InteriorPixels(const PixelKeys& keys)
{
    return lit_scene::InteriorPixels(keys, kWidth, kHeight, kEdgeBand);
}

// Interior pixels beyond the tolerance, per shadow state (index = bits).
InteriorDifference CompareInteriors(const PictureImage& reference, const PictureImage& captured, const PixelKeys& keys,
                                    const std::vector<uint8_t>& interior)
{
    return lit_scene::CompareInteriors(reference, captured, keys, interior, kShadowStates, kTolerance);
}

// The reference itself: ground points behind the cube as each light sees
// it are shadowed for that light and lit beside, and the shadows darken
// the ground there.
TEST(ShadowsReference, TheRayCasterFindsBothShadowsOfTheCube)
{
    const Scene s;
    const Vec cubeCentre{0, 1.5, 0};
    const Vec up{0, 1, 0};
    const Vec sunShadow = cubeCentre - s.sunToLight * (1.5 / s.sunToLight.y);
    EXPECT_TRUE(Shadowed(s, sunShadow, s.sunToLight, 1e30));
    EXPECT_FALSE(Shadowed(s, sunShadow + Vec{2.5, 0, 0}, s.sunToLight, 1e30));
    const Vec away = Normalized(cubeCentre - s.spot);
    const Vec spotShadow = cubeCentre + away * (1.5 / -away.y);
    const Vec toSpot = s.spot - spotShadow;
    const double distance = std::sqrt(Dot(toSpot, toSpot));
    EXPECT_TRUE(Shadowed(s, spotShadow, toSpot * (1.0 / distance), distance));
    const Vec beside = spotShadow + Vec{0.0, 0, 1.5};
    const Vec toSpotBeside = s.spot - beside;
    EXPECT_FALSE(Shadowed(s, beside, Normalized(toSpotBeside), std::sqrt(Dot(toSpotBeside, toSpotBeside))));
    // A light beyond the point (the spot seen from above it) casts nothing.
    EXPECT_FALSE(Shadowed(s, Vec{0, 3, 0}, Vec{0, -1, 0}, 0.5));
    // The spot's shadow only takes the spot's light away: the sun still
    // lights the point.
    const Vec shaded = Shade(s, spotShadow, up, s.groundAlbedo);
    const double sunOnly = s.groundAlbedo.y * (s.ambient + s.sunColour.y * Dot(up, s.sunToLight));
    EXPECT_NEAR(shaded.y, sunOnly, 1e-9);
    PixelKeys keys;
    const PictureImage reference = RayCastReference(&keys);
    ASSERT_EQ(reference.width, kWidth);
    // Both shadows, and their overlap, cover enough pixels away from any
    // edge for the on-screen comparison to see them.
    const InteriorDifference none = CompareInteriors(reference, reference, keys, InteriorPixels(keys));
    EXPECT_TRUE(none.Clean());
    for (int bits = 0; bits < 3; ++bits)
        EXPECT_GT(none.pixels[bits], 400u) << "shadow bits " << bits;
    const uint8_t* corner = reference.At(0, 0);
    EXPECT_EQ(corner[0], Byte(0.1));
    EXPECT_EQ(corner[2], Byte(0.3));
}

void PlayAndCompare(const char* game, const std::string& artifact, const Scene& scene = Scene(),
                    const char* device = "-force-glcore")
{
    PixelKeys keys;
    const PictureImage reference = RayCastReference(&keys, scene);
    const std::vector<uint8_t> interior = InteriorPixels(keys);
    ImageDifference difference;
    InteriorDifference inside;
    lit_scene::PlayUntilMatch(
        {"ShadowsOnScreen", game, artifact, kMatchSeconds, device}, reference,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, kTolerance);
            inside = CompareInteriors(reference, image, keys, interior);
            return difference.Matches(kAllowedShare) && inside.Clean();
        },
        [&]
        {
            return lit_scene::DescribeDifference(difference, "", kTolerance) + "; away from edges, off " +
                   inside.Describe({"in the light", "in the sun's shadow", "in the spot's", "in both"});
        });
}
} // namespace shadows_on_screen

TEST(ShadowsOnScreen, TheWindowMatchesTheRayCastShadowsOfBothLights)
{
    shadows_on_screen::PlayAndCompare(QUELT_SHADOWS_GAME, "shadows");
}

// The same game on OpenGL ES: its shadow maps are sampled through the ES 3
// programs' comparison samplers, the spot's soft one included.
TEST(ShadowsOnScreen, OpenGLESDrawsTheSameShadowsOfBothLights)
{
    shadows_on_screen::PlayAndCompare(QUELT_SHADOWS_GAME, "shadows-gles", shadows_on_screen::Scene(), "-force-gles");
}

// The same scene with the graphics settings' screen-space shadows and two
// cascades: the sun's shadow reaches the lit pass through the mask the
// collector draws from the camera's depth texture.
TEST(ShadowsOnScreen, TheScreenSpaceMaskOfTwoCascadesGivesTheSamePicture)
{
    shadows_on_screen::PlayAndCompare(QUELT_SHADOWS_SCREEN_SPACE_GAME, "shadows-screen-space");
}

// The lamp as a point light with hard shadows: its cube map of distances.
TEST(ShadowsOnScreen, APointLightsCubeMapShadowsTheGroundBehindTheCube)
{
    shadows_on_screen::Scene point;
    point.spotCone = false;
    shadows_on_screen::PlayAndCompare(QUELT_SHADOWS_POINT_GAME, "shadows-point", point);
}

// And on OpenGL ES, whose cube map holds the same distances.
TEST(ShadowsOnScreen, OpenGLESShadowsTheGroundBehindTheCubeFromAPointLight)
{
    shadows_on_screen::Scene point;
    point.spotCone = false;
    shadows_on_screen::PlayAndCompare(QUELT_SHADOWS_POINT_GAME, "shadows-point-gles", point, "-force-gles");
}
