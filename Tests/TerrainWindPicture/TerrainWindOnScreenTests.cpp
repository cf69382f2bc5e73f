// One described game (Tools/GameBuilder/TestGames/TerrainWind) played in a
// window on a private Xvfb, drawn by Mesa: a 129 x 129 sine terrain (128 by
// 128 metres, 20 high) at pixel error 0, one solid splat layer drawn by the
// diffuse splat shader, lit by one directional light and a flat ambient;
// above it a cube carrying a Tree with a wind asset under one directional
// wind zone, drawn with a shader that writes `_ST_WindVector` as its colour
// (blended by its own alpha, so the strength shows too).
// The reference is rasterised here: at pixel error 0 every patch is drawn at
// full detail, so the terrain is the heightmap's grid (two triangles a cell,
// split from (x, z) to (x + 1, z + 1)), with Sobel normals over the stored
// 16-bit samples, interpolated across each triangle and lit as the splat
// shader lights one layer; the cube shows the zone's settled wind, computed
// here from the zone's rotation and strength. The capture must match it
// within 3 of 255 on all but 1% of the pixels; the tree's own pixels must
// all but match on their own. Captures are kept beside the reference.
// A ball with a collider but no renderer, dropped into the valley at
// (16, 40), must rest on the terrain's collider where `Terrain.SampleHeight`
// puts the ground, and that height must be the sine within one stored step.

#include "Tests/FirstFrame/RayCastForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace terrain_wind_on_screen
{
using ray_cast::Dot;
using ray_cast::Normalized;
using ray_cast::Vec;
using ray_cast::operator+;
using ray_cast::operator-;
using ray_cast::operator*;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;

// The description's numbers.
constexpr int kResolution = 129;
constexpr double kSize = 128.0, kHeightScale = 20.0;
constexpr double kMaxSample = 32766.0;
const Vec kCamera{64, 30, -12};
constexpr double kCameraTilt = 30.0;
const Vec kAlbedo{0.6, 0.8, 0.4};
constexpr double kAmbient = 0.4 * 0.5; // the ambient sky colour, at half strength
constexpr double kSunIntensity = 0.8;
const Vec kToSun = ray_cast::Forward(50, 30) * -1.0;
const Vec kTreeCentre{64, 15, 40};
constexpr double kTreeHalf = 1.5;
constexpr double kZoneTilt = -30.0, kZoneTurn = 45.0, kZoneMain = 0.7;

// The description's normalised sample (written with five decimals), as the
// heightmap stores it, in metres.
double StoredHeight(int x, int z)
{
    x = std::clamp(x, 0, kResolution - 1);
    z = std::clamp(z, 0, kResolution - 1);
    const double h = 0.5 + 0.35 * std::sin(2.0 * M_PI * x / 64.0) * std::cos(2.0 * M_PI * z / 80.0);
    const double written = std::round(h * 1e5) / 1e5;
    return std::floor(written * kMaxSample + 0.5) * kHeightScale / kMaxSample;
}

// The patch vertices' normal: a Sobel filter over the clamped samples.
Vec SampleNormal(int x, int z)
{
    auto h = [](int sx, int sz) { return StoredHeight(sx, sz); };
    const double gx =
        h(x + 1, z - 1) + 2 * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2 * h(x - 1, z) - h(x - 1, z + 1);
    const double gz =
        h(x - 1, z + 1) + 2 * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2 * h(x, z - 1) - h(x + 1, z - 1);
    const double cell = kSize / (kResolution - 1);
    return Normalized(Vec{-gx / cell, 8.0, -gz / cell});
}

// The zone's wind once the tree's wind has settled: the zone's forward axis
// and its strength clamped to 0..1, as `_ST_WindVector`; the shader's
// blend scales the direction by the strength, and the target clamps.
Vec SettledWindColour()
{
    const Vec direction = Normalized(ray_cast::Forward(kZoneTilt, kZoneTurn));
    const double strength = std::clamp(kZoneMain, 0.0, 1.0);
    return direction * strength;
}

// The splat shader's one layer of weight 1: albedo times ambient plus the
// light's colour times N.L (no shadow).
Vec ShadeTerrain(Vec normal)
{
    const double diffuse = std::max(Dot(normal, kToSun), 0.0);
    return kAlbedo * (kAmbient + kSunIntensity * diffuse);
}

struct Vertex
{
    Vec position, normal;
};

// A software rasteriser with the game camera's projection: 60 degrees of
// vertical field, pixel centres sampled, perspective-correct normals, the
// nearest fragment kept.
class Rasteriser
{
public:
    Rasteriser()
        : m_Forward{0, -std::sin(ray_cast::Radians(kCameraTilt)), std::cos(ray_cast::Radians(kCameraTilt))},
          m_Up{0, std::cos(ray_cast::Radians(kCameraTilt)), std::sin(ray_cast::Radians(kCameraTilt))},
          m_TanHalf(std::tan(ray_cast::Radians(30.0))), m_Aspect(double(kWidth) / kHeight),
          m_Depth(size_t(kWidth) * kHeight, std::numeric_limits<double>::infinity()),
          m_Colour(size_t(kWidth) * kHeight, Vec{0, 0, 0}), m_Object(size_t(kWidth) * kHeight, 0)
    {
    }

    // Draws the triangle; a constant colour when given, else the terrain's
    // shading of the interpolated normal. `object` marks its pixels.
    void Triangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vec* colour, int object)
    {
        const Vertex* v[3] = {&a, &b, &c};
        double sx[3], sy[3], w[3];
        for (int i = 0; i < 3; ++i)
        {
            const Vec d = v[i]->position - kCamera;
            w[i] = Dot(d, m_Forward);
            if (w[i] < 0.3)
                return;
            sx[i] = (Dot(d, Vec{1, 0, 0}) / (w[i] * m_TanHalf * m_Aspect) + 1.0) * 0.5 * kWidth;
            sy[i] = (1.0 - Dot(d, m_Up) / (w[i] * m_TanHalf)) * 0.5 * kHeight;
        }
        const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
        if (std::fabs(area) < 1e-12)
            return;
        const int x0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]}))));
        const int x1 = std::min(kWidth - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]}))));
        const int y0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]}))));
        const int y1 = std::min(kHeight - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
            {
                const double px = x + 0.5, py = y + 0.5;
                double l[3];
                for (int i = 0; i < 3; ++i)
                {
                    const int j = (i + 1) % 3, k = (i + 2) % 3;
                    l[i] = ((sx[k] - sx[j]) * (py - sy[j]) - (sy[k] - sy[j]) * (px - sx[j])) / area;
                }
                if (l[0] < 0 || l[1] < 0 || l[2] < 0)
                    continue;
                const double inverse = l[0] / w[0] + l[1] / w[1] + l[2] / w[2];
                const double depth = 1.0 / inverse;
                const size_t at = size_t(y) * kWidth + size_t(x);
                if (depth >= m_Depth[at])
                    continue;
                m_Depth[at] = depth;
                m_Object[at] = object;
                if (colour != nullptr)
                    m_Colour[at] = *colour;
                else
                {
                    const Vec n = v[0]->normal * (l[0] / w[0] * depth) + v[1]->normal * (l[1] / w[1] * depth) +
                                  v[2]->normal * (l[2] / w[2] * depth);
                    m_Colour[at] = ShadeTerrain(Normalized(n));
                }
            }
    }

    PictureImage Picture() const
    {
        PictureImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.pixels.resize(size_t(kWidth) * kHeight * 4);
        for (size_t i = 0; i < m_Colour.size(); ++i)
        {
            uint8_t* p = &image.pixels[i * 4];
            p[0] = ray_cast::Byte(m_Colour[i].x);
            p[1] = ray_cast::Byte(m_Colour[i].y);
            p[2] = ray_cast::Byte(m_Colour[i].z);
            p[3] = 255;
        }
        return image;
    }
    const std::vector<int>& Objects() const { return m_Object; }

private:
    Vec m_Forward, m_Up;
    double m_TanHalf, m_Aspect;
    std::vector<double> m_Depth;
    std::vector<Vec> m_Colour;
    std::vector<int> m_Object;
};

enum Object
{
    kSky = 0,
    kGround = 1,
    kTree = 2
};

// The whole expected picture, and which object each pixel shows.
PictureImage Reference(std::vector<int>& objects)
{
    Rasteriser r;
    auto vertex = [](int x, int z)
    {
        const double cell = kSize / (kResolution - 1);
        return Vertex{Vec{x * cell, StoredHeight(x, z), z * cell}, SampleNormal(x, z)};
    };
    for (int x = 0; x + 1 < kResolution; ++x)
        for (int z = 0; z + 1 < kResolution; ++z)
        {
            r.Triangle(vertex(x, z), vertex(x, z + 1), vertex(x + 1, z + 1), nullptr, kGround);
            r.Triangle(vertex(x, z), vertex(x + 1, z + 1), vertex(x + 1, z), nullptr, kGround);
        }
    const Vec wind = SettledWindColour();
    const double s = kTreeHalf;
    auto corner = [&](int i) {
        return Vertex{kTreeCentre + Vec{(i & 1) ? s : -s, (i & 2) ? s : -s, (i & 4) ? s : -s}, Vec{0, 1, 0}};
    };
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : faces)
    {
        r.Triangle(corner(f[0]), corner(f[1]), corner(f[2]), &wind, kTree);
        r.Triangle(corner(f[0]), corner(f[2]), corner(f[3]), &wind, kTree);
    }
    objects = r.Objects();
    return r.Picture();
}

// The capture's pixels of one object beyond the tolerance.
struct ObjectDifference
{
    size_t pixels = 0, differing = 0;
};

ObjectDifference CompareObject(const PictureImage& reference, const PictureImage& captured,
                               const std::vector<int>& objects, int object)
{
    ObjectDifference out;
    if (captured.width != kWidth || captured.height != kHeight)
        return out;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (objects[size_t(y) * kWidth + size_t(x)] != object)
                continue;
            ++out.pixels;
            const uint8_t* a = reference.At(x, y);
            const uint8_t* b = captured.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a[c]) - int(b[c])) > kTolerance)
                {
                    ++out.differing;
                    break;
                }
        }
    return out;
}

// The described sine in metres, before the five decimals and the 16-bit
// storage; between grid points it is interpolated over the cell's corners.
double SineHeight(double x, double z)
{
    auto at = [](int gx, int gz)
    { return (0.5 + 0.35 * std::sin(2.0 * M_PI * gx / 64.0) * std::cos(2.0 * M_PI * gz / 80.0)) * kHeightScale; };
    const double cell = kSize / (kResolution - 1);
    const double fx = std::clamp(x / cell, 0.0, double(kResolution - 1));
    const double fz = std::clamp(z / cell, 0.0, double(kResolution - 1));
    const int x0 = std::min(int(fx), kResolution - 2), z0 = std::min(int(fz), kResolution - 2);
    const double u = fx - x0, v = fz - z0;
    return (at(x0, z0) * (1 - u) + at(x0 + 1, z0) * u) * (1 - v) +
           (at(x0, z0 + 1) * (1 - u) + at(x0 + 1, z0 + 1) * u) * v;
}

// The script's line once the unseen ball has come to rest in the valley.
struct BallRest
{
    bool found = false;
    double y = 0, radius = 0, sampled = 0, x = 0, z = 0;
};

BallRest ParseBallRest(const std::string& log)
{
    BallRest out;
    const size_t at = log.find("Ball rests at ");
    if (at != std::string::npos)
        out.found = std::sscanf(log.c_str() + at, "Ball rests at %lf radius %lf over sampled %lf at %lf, %lf", &out.y,
                                &out.radius, &out.sampled, &out.x, &out.z) == 5;
    return out;
}

TEST(TerrainWindOnScreen, SineTerrainAndWindColouredTreeMatchTheTestsOwnRasteriser)
{
    XvfbDisplay display{kWidth, kHeight};
    SKIP_WITHOUT_XVFB(display);
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "terrain-wind");
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TERRAIN_WIND_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    std::vector<int> objects;
    const PictureImage reference = Reference(objects);
    // The scene must mean something: ground, sky and tree all in view.
    const auto count = [&](int object) { return std::count(objects.begin(), objects.end(), object); };
    ASSERT_GT(count(kGround), kWidth * kHeight / 2);
    ASSERT_GT(count(kSky), kWidth * kHeight / 50);
    ASSERT_GT(count(kTree), 400);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    // The wind eases in over the asset's half-second responses: capture
    // until the picture matches or the time runs out.
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(
        screen, child, 60.0, captured,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, kTolerance);
            return difference.Matches(kAllowedShare) &&
                   CompareObject(reference, image, objects, kTree).differing * 100 <= size_t(count(kTree));
        });
    on_screen_game::KeepPictures(captured, reference, work.path, "terrain-wind");
    ASSERT_EQ(captured.width, kWidth) << "no window of the game's size; log:\n" << on_screen_game::ReadText(work.Log());
    const ObjectDifference tree = CompareObject(reference, captured, objects, kTree);
    const ObjectDifference ground = CompareObject(reference, captured, objects, kGround);
    const ObjectDifference sky = CompareObject(reference, captured, objects, kSky);
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ by more than "
                         << kTolerance << " (largest " << difference.largest << "): tree " << tree.differing << " of "
                         << tree.pixels << ", ground " << ground.differing << " of " << ground.pixels << ", sky "
                         << sky.differing << " of " << sky.pixels << "; pictures in " << work.path;
    const std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "Ball rests at", child, on_screen_game::kScriptLineSeconds);
    EXPECT_EQ(log.find("Unable to find shaders"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    // The ball rests on the collider where the terrain says the ground is,
    // and that height is the description's sine within one stored step.
    const BallRest ball = ParseBallRest(log);
    ASSERT_TRUE(ball.found) << log;
    EXPECT_NEAR(ball.radius, 0.5, 1e-6) << log;
    EXPECT_NEAR(ball.x, 16.0, 1.0) << "the ball left the valley; " << log;
    EXPECT_NEAR(ball.z, 40.0, 1.0) << "the ball left the valley; " << log;
    EXPECT_NEAR(ball.y - ball.radius, ball.sampled, 0.05) << log;
    EXPECT_NEAR(ball.sampled, SineHeight(ball.x, ball.z), kHeightScale / kMaxSample) << log;
    EXPECT_EQ(log.find("is not drawn"), std::string::npos) << log;
}
} // namespace terrain_wind_on_screen
