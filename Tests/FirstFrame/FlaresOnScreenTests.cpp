// The glow game on screen: on a private X server the game builder makes the
// game of Tools/GameBuilder/TestGames/Flares in a folder of the test's own,
// the player plays it in a 640 x 480 window, and the test reads the window
// back until every rectangle it computes holds its colour within 4 per
// channel: the background, the point light's halo at its centre, the sun's
// flare at its source, and the projector's cookie on the floor, cell by
// cell. Everything expected comes from the description's numbers and the
// formulas of halos, flares and projectors with the team's shaders, not
// from the engine. Then the whole window is compared with the same frame
// drawn by bare OpenGL (the floor's two faces in sight, the cookie over the
// top one, the halo's strip and the flare's quads, all built here from the
// same formulas): within 3 of 255 on all but 1% of its pixels. Both
// pictures are kept.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/FlaresReferenceGL.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tools/GameBuilder/PngImageFile.h"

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
namespace flares_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 4;
constexpr int kPictureTolerance = 3;
constexpr double kPictureShare = 0.01;
// Pixels kept clear of a face's projected edges.
constexpr int kMargin = 1;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;
constexpr double kPi = 3.14159265358979323846;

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

// The sun's direction towards the light: minus the forward axis of euler
// (16.9, 197.6, 0).
void SunDirection(double& x, double& y, double& z)
{
    const double ax = 16.9 * kPi / 180.0, ay = 197.6 * kPi / 180.0;
    x = -std::sin(ay) * std::cos(ax);
    y = std::sin(ax);
    z = -std::cos(ay) * std::cos(ax);
}

PictureRect Around(double px, double py, int half)
{
    return {int(std::lround(px)) - half, int(std::lround(py)) - half, 2 * half + 1, 2 * half + 1};
}

std::vector<Expected> ExpectedRectangles()
{
    const Projection camera;
    const PictureColour background = Colour(0.05, 0.05, 0.1);
    std::vector<Expected> expected;
    expected.push_back({"background", {4, 4, 40, 30}, background});

    // The lamp's halo: radius = range 3 x halo strength 0.5; its colour the
    // light's (1, 0.6, 0.2) times its intensity 1 times the strength to gamma
    // (0.5 -> 0.7354), full at depth 10 (beyond twice the radius); the centre
    // vertex (a third of the radius nearer) has the falloff 1, and the strip
    // is added over the background.
    const double haloScale = 0.735356983052449;
    double hx, hy;
    camera.Project(-3, 1.5, -0.333 * 1.5, hx, hy);
    auto byte = [](double v) { return int(std::floor(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5)); };
    const PictureColour halo{std::min(255, background.r + byte(1.0 * haloScale)),
                             std::min(255, background.g + byte(0.6 * haloScale)),
                             std::min(255, background.b + byte(0.2 * haloScale))};
    expected.push_back({"halo centre", Around(hx, hy, 0), halo});

    // The sun's flare: element 0 at the source, on the far side of the
    // camera from the light's forward axis; the sprite's centre texel
    // 1 - |(0.5, 0.5)| / 8 of white, added over the background.
    double dx, dy, dz;
    SunDirection(dx, dy, dz);
    const double sx = (dx / (dz * camera.t * camera.aspect) + 1.0) * 0.5 * kWidth;
    const double sy = kHeight - (dy / (dz * camera.t) + 1.0) * 0.5 * kHeight;
    const int sprite = int(std::lround(255.0 * (1.0 - std::hypot(0.5, 0.5) / 8.0)));
    expected.push_back({"flare source",
                        Around(sx, sy, 1),
                        {std::min(255, background.r + sprite), std::min(255, background.g + sprite),
                         std::min(255, background.b + sprite)}});
    return expected;
}

// The floor's top face (y = -1.9) lit by the sun (ambient 0.6 at half
// strength plus 0.5 x N.L) and multiplied by the cookie: the projector at
// (1.5, 2, 0) looks straight down over a 3 x 3 square, 4 x 4 cells of two
// colours. Each cell's centre holds one of the two, and neighbours differ.
::testing::AssertionResult CookieMatches(const PictureImage& image)
{
    const Projection camera;
    double dx, dy, dz;
    SunDirection(dx, dy, dz);
    const double lit = 0.6 * 0.5 + 0.5 * dy;
    const PictureColour red = Colour(lit * 230 / 255.0, lit * 60 / 255.0, lit * 40 / 255.0);
    const PictureColour blue = Colour(lit * 40 / 255.0, lit * 90 / 255.0, lit * 220 / 255.0);
    int kinds[4][4] = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            double px, py;
            camera.Project(0.375 + 0.75 * i, -1.9, -1.125 + 0.75 * j, px, py);
            const PictureRect rect = Around(px, py, 0);
            if (RectangleHasColour(image, rect, red, kTolerance))
                kinds[i][j] = 1;
            else if (RectangleHasColour(image, rect, blue, kTolerance))
                kinds[i][j] = 2;
            else
                return ::testing::AssertionFailure() << "cookie cell " << i << "," << j << ": "
                                                     << RectangleHasColour(image, rect, red, kTolerance).message();
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if ((i > 0 && kinds[i][j] == kinds[i - 1][j]) || (j > 0 && kinds[i][j] == kinds[i][j - 1]))
                return ::testing::AssertionFailure() << "cookie cells " << i << "," << j << " and a neighbour match";
    return ::testing::AssertionSuccess();
}

// The whole frame, from the description and the formulas of the lit
// shader, projectors, halos and flares.
namespace reference
{
constexpr double kNear = 0.3;
constexpr double kFar = 1000.0;

FlaresReferenceVertex Vertex(double x, double y, double z, const float color[4], double u, double v)
{
    FlaresReferenceVertex out{};
    out.position[0] = float(x);
    out.position[1] = float(y);
    out.position[2] = float(z);
    for (int c = 0; c < 4; ++c)
        out.color[c] = color[c];
    out.uv[0] = float(u);
    out.uv[1] = float(v);
    return out;
}

// The camera sits at (0, 0, -10) unrotated: view space has z towards it.
FlaresReferenceVertex WorldVertex(double x, double y, double z, const float color[4], double u, double v)
{
    return Vertex(x, y, -(z + 10.0), color, u, v);
}

// Two triangles of the quad a, b, c, d.
void AddQuad(std::vector<FlaresReferenceVertex>& out, const FlaresReferenceVertex& a, const FlaresReferenceVertex& b,
             const FlaresReferenceVertex& c, const FlaresReferenceVertex& d)
{
    out.insert(out.end(), {a, b, c, a, c, d});
}

// Bytes as a colour takes them: clamped, times 255, plus a half, truncated.
int Byte(double v)
{
    return int(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
}

double LinearToGamma(double v)
{
    if (v <= 0.0)
        return 0.0;
    if (v <= 0.0031308)
        return 12.92 * v;
    if (v < 1.0)
        return 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    return v == 1.0 ? 1.0 : std::pow(v, 1.0 / 2.2);
}

bool ReadTexture(const char* path, FlaresReferenceTexture& texture, std::string* error)
{
    RgbaImage png;
    if (!ReadPngImageFile(path, png, error))
        return false;
    texture.width = png.width;
    texture.height = png.height;
    const size_t row = size_t(png.width) * 4;
    for (int y = png.height - 1; y >= 0; --y)
        texture.pixels.insert(texture.pixels.end(), png.pixels.begin() + ptrdiff_t(size_t(y) * row),
                              png.pixels.begin() + ptrdiff_t(size_t(y + 1) * row));
    return true;
}

// The floor: the cube mesh at (1.5, -2, 0) scaled (5, 0.2, 5); from the
// camera only its top and its front face show. The lit shader gives each
// face ambient (sky 0.6 at half strength) plus the sun's colour (white at
// intensity 0.5) times N.L, over the white default albedo.
void AddFloor(FlaresReferenceScene& scene)
{
    double dx, dy, dz;
    SunDirection(dx, dy, dz);
    const double ambient = 0.6 * 0.5, sun = 0.5;
    const float top = float(ambient + sun * std::max(dy, 0.0));
    const float front = float(ambient + sun * std::max(-dz, 0.0));
    const float topColour[4] = {top, top, top, 1}, frontColour[4] = {front, front, front, 1};
    FlaresReferenceDraw floor;
    floor.pass = kFlaresOpaque;
    AddQuad(floor.triangles, WorldVertex(-1, -1.9, -2.5, topColour, 0, 0), WorldVertex(4, -1.9, -2.5, topColour, 0, 0),
            WorldVertex(4, -1.9, 2.5, topColour, 0, 0), WorldVertex(-1, -1.9, 2.5, topColour, 0, 0));
    AddQuad(floor.triangles, WorldVertex(-1, -2.1, -2.5, frontColour, 0, 0),
            WorldVertex(4, -2.1, -2.5, frontColour, 0, 0), WorldVertex(4, -1.9, -2.5, frontColour, 0, 0),
            WorldVertex(-1, -1.9, -2.5, frontColour, 0, 0));
    scene.draws.push_back(std::move(floor));
}

// The projector at (1.5, 2, 0) turned 90 degrees about x looks down with
// +z as its up. Its matrix T P F S W, with P the orthographic box of size
// 1.5 and aspect 1, takes a floor point to u = x / 3, v = (z + 1.5) / 3:
// the cookie covers x 0..3, z -1.5..1.5 of the top face (the clip matrix
// passes depth 3.9 between 0.1 and 10); outside, the pass multiplies by 1.
void AddCookie(FlaresReferenceScene& scene)
{
    const float white[4] = {1, 1, 1, 1};
    FlaresReferenceDraw cookie;
    cookie.pass = kFlaresCookie;
    AddQuad(cookie.triangles, WorldVertex(0, -1.9, -1.5, white, 0, 0), WorldVertex(3, -1.9, -1.5, white, 1, 0),
            WorldVertex(3, -1.9, 1.5, white, 1, 1), WorldVertex(0, -1.9, 1.5, white, 0, 1));
    scene.draws.push_back(std::move(cookie));
}

// The lamp's halo: size = range 3 x halo strength 0.5; colour = the light's
// (1, 0.6, 0.2, 1) x intensity 1 x the strength to gamma, in bytes; at view
// depth -10, beyond twice the size, the depth fade keeps it. A fan of eight
// triangles around the centre a third of the size nearer.
void AddHalo(FlaresReferenceScene& scene)
{
    const double strength = LinearToGamma(0.5), s = 3 * 0.5;
    const double light[4] = {1, 0.6, 0.2, 1};
    float colour[4];
    for (int c = 0; c < 4; ++c)
        colour[c] = float(Byte(light[c] * strength)) / 255.0f;
    const double x = -3, y = 1.5, z = -10;
    ASSERT_LE(z, -2 * s) << "the halo would fade with depth";
    const FlaresReferenceVertex centre = Vertex(x, y, z + 0.333 * s, colour, 0.5, 0.5);
    const double ring[8][4] = {{-1, 0, 0, 0.5}, {-1, -1, 0, 0}, {0, -1, 0.5, 0}, {1, -1, 1, 0},
                               {1, 0, 1, 0.5},  {1, 1, 1, 1},   {0, 1, 0.5, 1},  {-1, 1, 0, 1}};
    FlaresReferenceDraw halo;
    halo.pass = kFlaresHalo;
    for (int i = 0; i < 8; ++i)
    {
        const double* a = ring[i];
        const double* b = ring[(i + 1) % 8];
        halo.triangles.push_back(centre);
        halo.triangles.push_back(Vertex(x + a[0] * s, y + a[1] * s, z, colour, a[2], a[3]));
        halo.triangles.push_back(Vertex(x + b[0] * s, y + b[1] * s, z, colour, b[2], b[3]));
    }
    scene.draws.push_back(std::move(halo));
}

// The sun's flare, faded in (brightness 1, flare strength 1): its source at
// twice the near plane against the light's forward axis, in view space;
// two elements of the single-image layout (the whole texture less half a
// texel), each a square of half size m_Size x z x 0.01 around
// (1 - m_Position) x the source, its colour m_Color x gamma(1), in bytes.
void AddFlare(FlaresReferenceScene& scene)
{
    double dx, dy, dz;
    SunDirection(dx, dy, dz);
    const double d = 2 * kNear;
    const double x = d * dx, y = d * dy, z = -d * dz;
    const double hu = 0.5 / scene.flare.width, hv = 0.5 / scene.flare.height;
    const double umin = hu, umax = 1 - hu, vmin = hv, vmax = 1 - hv;
    struct Element
    {
        double position, size, colour[4];
    };
    const Element elements[] = {{0, 40, {1, 1, 1, 1}}, {0.6, 15, {0.4, 0.8, 0.4, 1}}};
    FlaresReferenceDraw flare;
    flare.pass = kFlaresFlare;
    for (const Element& e : elements)
    {
        float colour[4];
        for (int c = 0; c < 4; ++c)
            colour[c] = float(Byte(e.colour[c] * LinearToGamma(1.0))) / 255.0f;
        const double s = e.size * z * 0.01;
        const double cx = (1 - e.position) * x, cy = (1 - e.position) * y;
        AddQuad(flare.triangles, Vertex(cx - s, cy - s, z, colour, umax, 1 - vmin),
                Vertex(cx + s, cy - s, z, colour, umin, 1 - vmin), Vertex(cx + s, cy + s, z, colour, umin, 1 - vmax),
                Vertex(cx - s, cy + s, z, colour, umax, 1 - vmax));
    }
    scene.draws.push_back(std::move(flare));
}

void Build(FlaresReferenceScene& scene)
{
    scene.width = kWidth;
    scene.height = kHeight;
    const float background[4] = {0.05f, 0.05f, 0.1f, 1};
    std::copy(background, background + 4, scene.background);
    const Projection camera;
    const double f = 1.0 / camera.t;
    scene.projection[0] = float(f / camera.aspect);
    scene.projection[5] = float(f);
    scene.projection[10] = float((kFar + kNear) / (kNear - kFar));
    scene.projection[11] = -1.0f;
    scene.projection[14] = float(2.0 * kFar * kNear / (kNear - kFar));
    std::string error;
    ASSERT_TRUE(ReadTexture(QUELT_FLARES_COOKIE, scene.cookie, &error)) << error;
    ASSERT_TRUE(ReadTexture(QUELT_FLARES_SPRITE, scene.flare, &error)) << error;
    AddFloor(scene);
    AddCookie(scene);
    AddHalo(scene);
    AddFlare(scene);
}
} // namespace reference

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
    return CookieMatches(image);
}

// extraArguments go to the player's command line.
void PlayAndCompare(const std::vector<std::string>& extraArguments)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::RemovedOnSuccess folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(), "FlaresOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built =
        on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, QUELT_FLARES_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    const std::vector<Expected> expected = ExpectedRectangles();
    for (const Expected& e : expected)
        ASSERT_TRUE(e.rect.width > 0 && e.rect.height > 0) << e.what << " is too small to sample";

    FlaresReferenceScene scene;
    reference::Build(scene);
    if (::testing::Test::HasFatalFailure())
        return;
    PictureImage drawn;
    std::string drawError;
    ASSERT_TRUE(DrawFlaresReference(scene, drawn, &drawError)) << drawError;

    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight, extraArguments));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    PictureImage captured;
    ::testing::AssertionResult matched = ::testing::AssertionFailure() << "no window was captured";
    ImageDifference difference;
    // The flare fades in over some frames: look until both checks hold.
    on_screen_game::CaptureUntilMatch(screen, child, kMatchSeconds, captured,
                                      [&](const PictureImage& image)
                                      {
                                          matched = FrameMatches(image, expected);
                                          difference = CompareImages(drawn, image, kPictureTolerance);
                                          return matched && difference.Matches(kPictureShare);
                                      });
    const std::string stem = extraArguments.empty() ? "flares" : "flares-threaded";
    const std::string playerPicture = FirstFrameArtifactPath((stem + "-player.png").c_str());
    const std::string expectedPicture = FirstFrameArtifactPath((stem + "-expected.png").c_str());
    EXPECT_TRUE(WriteReferencePng(expectedPicture, drawn));
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(playerPicture, captured));
    }
    EXPECT_TRUE(matched) << "; the last capture is " << playerPicture << ", the log " << folder.Log().string();
    EXPECT_TRUE(difference.Matches(kPictureShare))
        << difference.differing << " of " << difference.pixels
        << " pixels differ from the bare OpenGL frame by more than " << kPictureTolerance << " (largest "
        << difference.largest << "); pictures " << playerPicture << " and " << expectedPicture;
    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << "exit code after SIGINT";
}
} // namespace flares_on_screen

TEST(FlaresOnScreen, TheFrameShowsTheHaloTheFlareAndTheProjectedCookie)
{
    flares_on_screen::PlayAndCompare({});
}

// The halo's strip and the flare's quads reach the worker's device through
// the threaded client.
TEST(FlaresOnScreen, TheThreadedDeviceShowsTheSameFrame)
{
    flares_on_screen::PlayAndCompare({"-force-gfx-mt"});
}
