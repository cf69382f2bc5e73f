// One shadowed scene through every rendering path on screen: a ground
// plane, a floating cube drawn with the deferred-capable lit shader and a
// cube on the ground drawn with the forward-only lit shader (a leftover of
// the deferred loops), under a directional light (screen-space shadows of
// two cascades), a spot light and a point light, all three with hard
// shadows. Played windowed under a private X server with rendering path 1,
// 2 and 3 (the legacy one also with an HDR camera), and the deferred paths
// again with the directional light's map in place of the mask; each window
// is checked against a small ray caster that shades each point with the lit
// shader's formulas and casts a shadow ray to every light, and each
// deferred window also against the forward one. Away from silhouettes and
// shadow edges every pixel must match, so a light pass that drops its
// shadow term shows in that light's shadow. The pictures are kept beside
// the other artefacts.

#include "Tests/FirstFrame/LitScenePictures.h"
#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/PictureCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace deferred_shadows_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLightCount = 3;
constexpr int kShadowStates = 1 << kLightCount;

using lit_scene::InteriorDifference;
using lit_scene::PixelKeys;
using ray_cast::Dot;
using ray_cast::Saturate;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator-;
using ray_cast::operator*;

using lit_scene::Box;

// The numbers of TestGames/DeferredShadows*: the lamp at 2, the bulb at 2.5
// with range 8, all three lights with hard shadows.
struct Scene : lit_scene::TwoCubes
{
    Vec spotColour = Vec{1, 0.8, 0.5} * 2.0;
    double bulbRange = 8.0;
    Vec bulbColour = Vec{0.5, 0.7, 1} * 2.5;
};

// Whether a ray from the point towards a light meets a cube before it.
bool Shadowed(const Scene& s, Vec point, Vec toLight, double maxT)
{
    for (const Box& box : s.boxes)
    {
        double t;
        Vec normal;
        if (ray_cast::HitBox(box.min, box.max, point, toLight, 1e-4, t, normal) && t < maxT)
            return true;
    }
    return false;
}

// The add pass of one local light: N.L times 1 / (1 + 25 d^2 / range^2)
// within the range, a spot's times its default cookie's soft disc; zero in
// its shadow.
double LocalLight(const Scene& s, Vec point, Vec normal, Vec position, double range, const Vec* spotForward, double cot,
                  bool& inShadow)
{
    const Vec v = point - position;
    const double atten = lit_scene::LocalLightFalloff(v, range, spotForward, cot);
    const double distance = std::sqrt(Dot(v, v));
    const Vec toLight = v * (-1.0 / distance);
    const double facing = Dot(normal, toLight);
    inShadow = facing > 0.0 && Shadowed(s, point + normal * 1e-4, toLight, distance);
    return inShadow ? 0.0 : std::max(facing, 0.0) * atten;
}

// The forward passes, each written into an 8-bit target; the shadow bits
// say which lights the point's shadow rays missed (1 sun, 2 spot, 4 bulb).
Vec Shade(const Scene& s, Vec point, Vec normal, Vec albedo, int& shadowBits)
{
    const double facing = Dot(normal, s.sunToLight);
    const bool sunShadow = facing > 0.0 && Shadowed(s, point + normal * 1e-4, s.sunToLight, 1e30);
    const double sun = sunShadow ? 0.0 : std::max(facing, 0.0);
    bool spotShadow = false, bulbShadow = false;
    const double spotLight =
        LocalLight(s, point, normal, s.spot, s.spotRange, &s.spotForward, s.spotCotHalfAngle, spotShadow);
    const double bulbLight = LocalLight(s, point, normal, s.bulb, s.bulbRange, nullptr, 0.0, bulbShadow);
    shadowBits = (sunShadow ? 1 : 0) | (spotShadow ? 2 : 0) | (bulbShadow ? 4 : 0);
    const Vec base = albedo * (Vec{s.ambient, s.ambient, s.ambient} + s.sunColour * sun);
    const Vec spot = albedo * s.spotColour * spotLight;
    const Vec bulb = albedo * s.bulbColour * bulbLight;
    return {Saturate(Saturate(base.x) + Saturate(spot.x) + Saturate(bulb.x)),
            Saturate(Saturate(base.y) + Saturate(spot.y) + Saturate(bulb.y)),
            Saturate(Saturate(base.z) + Saturate(spot.z) + Saturate(bulb.z))};
}

// What a pixel shows: background 0, ground 1, each cube's faces after
// that, times 8 plus the shadow bits.

int FaceIndex(Vec normal)
{
    return normal.x != 0 ? (normal.x > 0 ? 0 : 1) : normal.y != 0 ? (normal.y > 0 ? 2 : 3) : (normal.z > 0 ? 4 : 5);
}

// One ray through each pixel's centre from the camera (60 degree vertical
// field of view over the window).
PictureImage RayCastReference(PixelKeys& keys, const Scene& s = Scene())
{
    const lit_scene::TiltedCamera camera(s.cameraTilt, kWidth, kHeight);
    PictureImage image = lit_scene::BlankPicture(kWidth, kHeight);
    keys.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const Vec dir = camera.Ray(x, y);
            Vec colour = s.background;
            int key = 0, bits = 0;
            double best = std::numeric_limits<double>::infinity();
            for (int b = 0; b < 2; ++b)
            {
                const Box& box = s.boxes[b];
                double hit;
                Vec normal;
                if (ray_cast::HitBox(box.min, box.max, s.camera, dir, 0.0, hit, normal) && hit < best)
                {
                    best = hit;
                    colour = Shade(s, s.camera + dir * hit, normal, box.albedo, bits);
                    key = (2 + b * 6 + FaceIndex(normal)) * kShadowStates + bits;
                }
            }
            if (dir.y < 0.0)
            {
                const double ground = -s.camera.y / dir.y;
                const Vec p = s.camera + dir * ground;
                if (ground < best && std::fabs(p.x) <= s.groundHalf && std::fabs(p.z) <= s.groundHalf)
                {
                    colour = Shade(s, p, Vec{0, 1, 0}, s.groundAlbedo, bits);
                    key = kShadowStates + bits;
                }
            }
            lit_scene::SetPixel(image, x, y, colour);
            keys[size_t(y) * kWidth + x] = key;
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
                                    const std::vector<uint8_t>& interior, int tolerance)
{
    return lit_scene::CompareInteriors(reference, captured, keys, interior, kShadowStates, tolerance);
}

const std::vector<const char*> kShadowStateNames = {"lit",           "sun's shadow", "spot's shadow", "sun and spot",
                                                    "bulb's shadow", "sun and bulb", "spot and bulb", "all three"};

// What one play is held to: the ray-cast picture within the tolerance on
// all but the share of the pixels and on every interior pixel, and another
// capture (the forward one) when given.
struct Expectation
{
    int tolerance = 4;
    double share = 0.02;
    const PictureImage* forward = nullptr;
    int forwardTolerance = 6;
    double forwardShare = 0.01;
};

// The ray-cast picture, its keys and their interior pixels: one scene for
// every play, so cast once.
struct Cast
{
    PixelKeys keys;
    PictureImage reference;
    std::vector<uint8_t> interior;
};
const Cast& TheCast()
{
    static const Cast cast = []
    {
        Cast c;
        c.reference = RayCastReference(c.keys);
        c.interior = InteriorPixels(c.keys);
        return c;
    }();
    return cast;
}

void PlayAndCompare(const char* game, const std::string& artifact, const Expectation& expect,
                    PictureImage* captureOut = nullptr)
{
    const PixelKeys& keys = TheCast().keys;
    const PictureImage& reference = TheCast().reference;
    const std::vector<uint8_t>& interior = TheCast().interior;
    ImageDifference difference, fromForward;
    InteriorDifference inside;
    lit_scene::PlayUntilMatch(
        {"DeferredShadowsOnScreen", game, artifact, 30.0}, reference,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, expect.tolerance);
            inside = CompareInteriors(reference, image, keys, interior, expect.tolerance);
            bool ok = difference.Matches(expect.share) && inside.Clean();
            if (expect.forward != nullptr)
            {
                fromForward = CompareImages(*expect.forward, image, expect.forwardTolerance);
                ok = ok && fromForward.Matches(expect.forwardShare);
            }
            return ok;
        },
        [&]
        {
            return lit_scene::DescribeDifference(difference, "from the ray cast", expect.tolerance) +
                   "; away from edges, off in " + inside.Describe(kShadowStateNames) +
                   (expect.forward == nullptr ? std::string()
                                              : "; " + std::to_string(fromForward.differing) +
                                                    " differ from the forward window by more than " +
                                                    std::to_string(expect.forwardTolerance) + "/255");
        },
        captureOut);
}

// The forward game against the ray cast; then each deferred game against
// the ray cast and against the forward window, with its artefact's name.
// A forward game that already passed in this run is not played again: its
// window is the one kept then.
void PlayForwardThenDeferred(const char* forwardGame, const std::string& forwardArtifact,
                             std::initializer_list<std::pair<const char*, const char*>> deferredGames)
{
    static std::map<std::string, PictureImage> passedForward;
    auto kept = passedForward.find(forwardGame);
    if (kept == passedForward.end())
    {
        PictureImage captured;
        PlayAndCompare(forwardGame, forwardArtifact, Expectation(), &captured);
        ASSERT_FALSE(::testing::Test::HasFailure());
        kept = passedForward.emplace(forwardGame, std::move(captured)).first;
    }
    const PictureImage& forward = kept->second;
    Expectation deferred;
    deferred.tolerance = 6;
    deferred.forward = &forward;
    for (const auto& [game, artifact] : deferredGames)
        PlayAndCompare(game, artifact, deferred);
}
} // namespace deferred_shadows_on_screen

// The reference itself: each light's shadow falls where its rays meet a
// cube, and each shadow state the comparison tells apart covers pixels
// away from every edge.
TEST(DeferredShadowsReference, EachLightsShadowCoversPixelsAwayFromEdges)
{
    using namespace deferred_shadows_on_screen;
    const Scene s;
    int bits = 0;
    // Below the floating cube along the sun's rays: only the sun is gone.
    const Vec cubeCentre{0, 1.5, 0};
    const Vec sunShadow = cubeCentre - s.sunToLight * (1.5 / s.sunToLight.y);
    Shade(s, sunShadow, Vec{0, 1, 0}, s.groundAlbedo, bits);
    EXPECT_EQ(bits & 1, 1);
    // Behind the ground cube as the bulb sees it.
    const Vec behind{2.5, 0.0, 2.6};
    Shade(s, behind, Vec{0, 1, 0}, s.groundAlbedo, bits);
    EXPECT_EQ(bits & 4, 4);
    // A face turned away from a light is dark without being in a shadow.
    Shade(s, Vec{-0.5, 1.5, 0}, Vec{-1, 0, 0}, s.boxes[0].albedo, bits);
    EXPECT_EQ(bits & 4, 0);
    PixelKeys keys;
    const PictureImage reference = RayCastReference(keys);
    const InteriorDifference none = CompareInteriors(reference, reference, keys, InteriorPixels(keys), 0);
    EXPECT_TRUE(none.Clean());
    for (int state : {0, 1, 2, 4})
        EXPECT_GT(none.pixels[state], 300u) << "shadow bits " << state;
}

// Forward against the ray cast; then each deferred path against the ray
// cast and against the forward window.
TEST(DeferredShadowsOnScreen, EveryPathDrawsTheShadowsOfEachLight)
{
    // An HDR camera on the legacy path adds its lights into a floating
    // point light buffer, which the final pass reads as it is.
    deferred_shadows_on_screen::PlayForwardThenDeferred(
        QUELT_DEFERRED_SHADOWS_FORWARD_GAME, "deferred-shadows-path1",
        {{QUELT_DEFERRED_SHADOWS_LIGHTING_GAME, "deferred-shadows-path2"},
         {QUELT_DEFERRED_SHADOWS_SHADING_GAME, "deferred-shadows-path3"},
         {QUELT_DEFERRED_SHADOWS_LIGHTING_HDR_GAME, "deferred-shadows-path2-hdr"}});
}

// Without screen-space shadows the deferred light passes read the
// directional light's map itself, and the leftover reads it from the
// camera's cache: the same picture.
TEST(DeferredShadowsOnScreen, TheDeferredPathsReadTheDirectionalMapWithoutTheMask)
{
    deferred_shadows_on_screen::PlayForwardThenDeferred(
        QUELT_DEFERRED_SHADOWS_FORWARD_GAME, "deferred-shadows-maps-path1",
        {{QUELT_DEFERRED_SHADOWS_LIGHTING_MAPS_GAME, "deferred-shadows-maps-path2"},
         {QUELT_DEFERRED_SHADOWS_SHADING_MAPS_GAME, "deferred-shadows-maps-path3"}});
}
