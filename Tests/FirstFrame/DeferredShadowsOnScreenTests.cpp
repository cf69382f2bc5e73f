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

namespace deferred_shadows_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLightCount = 3;
constexpr int kShadowStates = 1 << kLightCount;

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

// The numbers of TestGames/DeferredShadows*.
struct Scene
{
    Vec camera{0, 6, -9};
    double cameraTilt = 30.0;
    Vec background{0.1, 0.2, 0.3};
    // The ambient sky colour 0.4, which the lit passes take at half
    // strength.
    double ambient = 0.4 * 0.5;
    Vec sunToLight = Forward(50, 150) * -1.0;
    Vec sunColour = Vec{1, 1, 1} * 0.6;
    Vec spot{-1.5, 5, -1.5};
    Vec spotForward{0, -1, 0};
    double spotCotHalfAngle = 1.0 / std::tan(Radians(40.0));
    double spotRange = 12.0;
    Vec spotColour = Vec{1, 0.8, 0.5} * 2.0;
    Vec bulb{2.5, 2, -1};
    double bulbRange = 8.0;
    Vec bulbColour = Vec{0.5, 0.7, 1} * 2.5;
    double groundHalf = 5.0;
    Vec groundAlbedo{0.8, 0.8, 0.8};
    Box boxes[2] = {{{-0.5, 1.0, -0.5}, {0.5, 2.0, 0.5}, {0.9, 0.45, 0.3}},
                    {{2.0, 0.0, 1.0}, {3.0, 1.0, 2.0}, {0.3, 0.6, 0.4}}};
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
// within the range, a spot's cone fading over its outer quarter; zero in
// its shadow.
double LocalLight(const Scene& s, Vec point, Vec normal, Vec position, double range, const Vec* spotForward, double cot,
                  bool& inShadow)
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
using PixelKeys = std::vector<int>;

int FaceIndex(Vec normal)
{
    return normal.x != 0 ? (normal.x > 0 ? 0 : 1) : normal.y != 0 ? (normal.y > 0 ? 2 : 3) : (normal.z > 0 ? 4 : 5);
}

// One ray through each pixel's centre from the camera (60 degree vertical
// field of view over the window).
PictureImage RayCastReference(PixelKeys& keys, const Scene& s = Scene())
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
    keys.assign(size_t(kWidth) * kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const double nx = (x + 0.5) / kWidth * 2.0 - 1.0;
            const double ny = 1.0 - (y + 0.5) / kHeight * 2.0;
            const Vec dir = Normalized(right * (nx * t * aspect) + up * (ny * t) + forward);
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
            uint8_t* pixel = &image.pixels[(size_t(y) * kWidth + x) * 4];
            pixel[0] = Byte(colour.x);
            pixel[1] = Byte(colour.y);
            pixel[2] = Byte(colour.z);
            pixel[3] = 255;
            keys[size_t(y) * kWidth + x] = key;
        }
    return image;
}

// Pixels more than kEdgeBand pixels from a change of object, face or
// shadow: no shadow-map texel edge and no silhouette reaches them.
constexpr int kEdgeBand = 3;
std::vector<uint8_t> InteriorPixels(const PixelKeys& keys)
{
    std::vector<uint8_t> interior(keys.size(), 0);
    for (int y = kEdgeBand; y < kHeight - kEdgeBand; ++y)
        for (int x = kEdgeBand; x < kWidth - kEdgeBand; ++x)
        {
            const int key = keys[size_t(y) * kWidth + x];
            bool same = true;
            for (int dy = -kEdgeBand; dy <= kEdgeBand && same; ++dy)
                for (int dx = -kEdgeBand; dx <= kEdgeBand && same; ++dx)
                    same = keys[size_t(y + dy) * kWidth + x + dx] == key;
            interior[size_t(y) * kWidth + x] = same ? 1 : 0;
        }
    return interior;
}

// Interior pixels beyond the tolerance, per shadow state (index = bits).
struct InteriorDifference
{
    size_t differing[kShadowStates] = {};
    size_t pixels[kShadowStates] = {};
    bool Clean() const
    {
        for (size_t d : differing)
            if (d != 0)
                return false;
        return true;
    }
    std::string Describe() const
    {
        static const char* const kNames[kShadowStates] = {"lit",           "sun's shadow",  "spot's shadow",
                                                          "sun and spot",  "bulb's shadow", "sun and bulb",
                                                          "spot and bulb", "all three"};
        std::string text;
        for (int i = 0; i < kShadowStates; ++i)
            if (pixels[i] != 0)
                text += std::string(text.empty() ? "" : ", ") + kNames[i] + " " + std::to_string(differing[i]) +
                        " of " + std::to_string(pixels[i]);
        return text;
    }
};

InteriorDifference CompareInteriors(const PictureImage& reference, const PictureImage& captured, const PixelKeys& keys,
                                    const std::vector<uint8_t>& interior, int tolerance)
{
    InteriorDifference result;
    if (captured.width != reference.width || captured.height != reference.height)
    {
        result.differing[0] = result.pixels[0] = 1;
        return result;
    }
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t i = size_t(y) * kWidth + x;
            if (interior[i] == 0)
                continue;
            const int bits = keys[i] % kShadowStates;
            ++result.pixels[bits];
            const uint8_t* a = reference.At(x, y);
            const uint8_t* b = captured.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > tolerance)
                {
                    ++result.differing[bits];
                    break;
                }
        }
    return result;
}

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

void PlayAndCompare(const char* game, const std::string& artifact, const Expectation& expect,
                    PictureImage* captureOut = nullptr)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::OwnFolder folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(),
                                           "DeferredShadowsOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built = on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";
    PixelKeys keys;
    const PictureImage reference = RayCastReference(keys);
    const std::vector<uint8_t> interior = InteriorPixels(keys);
    EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath((artifact + "-reference.png").c_str()), reference));
    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight, {"-force-glcore"}));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    PictureImage captured;
    ImageDifference difference, fromForward;
    InteriorDifference inside;
    const bool matched = on_screen_game::CaptureUntilMatch(
        screen, child, 30.0, captured,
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
        });
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath((artifact + "-player.png").c_str()), captured));
    }
    EXPECT_TRUE(matched) << (captured.width == 0
                                 ? std::string("no window was captured")
                                 : std::to_string(difference.differing) + " of " + std::to_string(difference.pixels) +
                                       " pixels differ from the ray cast by more than " +
                                       std::to_string(expect.tolerance) + "/255 (largest " +
                                       std::to_string(difference.largest) + "); away from edges, off in " +
                                       inside.Describe() +
                                       (expect.forward == nullptr
                                            ? std::string()
                                            : "; " + std::to_string(fromForward.differing) +
                                                  " differ from the forward window by more than " +
                                                  std::to_string(expect.forwardTolerance) + "/255"))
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
    using namespace deferred_shadows_on_screen;
    PictureImage forward;
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_FORWARD_GAME, "deferred-shadows-path1", Expectation(), &forward);
    ASSERT_FALSE(::testing::Test::HasFailure());
    Expectation deferred;
    deferred.tolerance = 6;
    deferred.forward = &forward;
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_LIGHTING_GAME, "deferred-shadows-path2", deferred);
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_SHADING_GAME, "deferred-shadows-path3", deferred);
    // An HDR camera on the legacy path adds its lights into a floating
    // point light buffer, which the final pass reads as it is.
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_LIGHTING_HDR_GAME, "deferred-shadows-path2-hdr", deferred);
}

// Without screen-space shadows the deferred light passes read the
// directional light's map itself, and the leftover reads it from the
// camera's cache: the same picture.
TEST(DeferredShadowsOnScreen, TheDeferredPathsReadTheDirectionalMapWithoutTheMask)
{
    using namespace deferred_shadows_on_screen;
    PictureImage forward;
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_FORWARD_GAME, "deferred-shadows-maps-path1", Expectation(), &forward);
    ASSERT_FALSE(::testing::Test::HasFailure());
    Expectation deferred;
    deferred.tolerance = 6;
    deferred.forward = &forward;
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_LIGHTING_MAPS_GAME, "deferred-shadows-maps-path2", deferred);
    PlayAndCompare(QUELT_DEFERRED_SHADOWS_SHADING_MAPS_GAME, "deferred-shadows-maps-path3", deferred);
}
