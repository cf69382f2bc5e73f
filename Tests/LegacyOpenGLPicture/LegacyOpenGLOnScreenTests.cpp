// The game in Tests/LegacyOpenGLPicture/Game played windowed on a private
// Xvfb twice, once on the legacy OpenGL device ("-force-opengl") and once on
// the OpenGL Core device ("-force-glcore"), both drawn by Mesa: a lit cube
// with a checker texture its script makes, a tinted lit cube, and a quad
// showing a render texture a second camera draws into. Its script asks for
// a screenshot at its fifth frame and quits at its twelfth, after giving
// back its render texture and texture. The two screenshots must agree
// within 3 of 255 per channel on all but 1% of the pixels, and show more
// than the background; both players end by themselves with code 0, and the
// legacy one says which device it made and reports no shader, GL or script
// failure on the way. Both screenshots also show the colours the test
// computes: points well inside the faces of the cubes that look at the main
// camera and inside the corners of the quad (where the render texture shows
// the "Eye" camera's background), placed by the camera's projection and lit
// by the lit shader's formula, within 2 of 255 per channel.

#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/GameBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
// The main camera's background, as the game describes it.
const PictureColour kBackground{26, 51, 77};

// The computed colours: points inside faces, where they fall on the screen
// and how they are lit.
constexpr int kColourTolerance = 2;
constexpr double kPi = 3.14159265358979;

struct Vec3
{
    double x = 0, y = 0, z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Normalized(Vec3 a)
{
    return a * (1.0 / std::sqrt(Dot(a, a)));
}

// A rotation by Euler angles in degrees, applied Z, then X, then Y, as the
// description's "euler" is: its columns are the rotated axes.
struct Rotation
{
    Vec3 column[3];
    Vec3 Apply(Vec3 v) const { return column[0] * v.x + column[1] * v.y + column[2] * v.z; }
    Vec3 Inverse(Vec3 v) const { return {Dot(column[0], v), Dot(column[1], v), Dot(column[2], v)}; }
};
Rotation EulerRotation(double xDegrees, double yDegrees, double zDegrees)
{
    const double x = xDegrees * kPi / 180, y = yDegrees * kPi / 180, z = zDegrees * kPi / 180;
    auto rz = [&](Vec3 v) {
        return Vec3{v.x * std::cos(z) - v.y * std::sin(z), v.x * std::sin(z) + v.y * std::cos(z), v.z};
    };
    auto rx = [&](Vec3 v) {
        return Vec3{v.x, v.y * std::cos(x) - v.z * std::sin(x), v.y * std::sin(x) + v.z * std::cos(x)};
    };
    auto ry = [&](Vec3 v) {
        return Vec3{v.x * std::cos(y) + v.z * std::sin(y), v.y, -v.x * std::sin(y) + v.z * std::cos(y)};
    };
    Rotation r;
    r.column[0] = ry(rx(rz({1, 0, 0})));
    r.column[1] = ry(rx(rz({0, 1, 0})));
    r.column[2] = ry(rx(rz({0, 0, 1})));
    return r;
}

// An object of the description: position, rotation and scale.
struct Placement
{
    Vec3 position;
    Rotation rotation;
    Vec3 scale{1, 1, 1};
    Vec3 Point(Vec3 p) const { return position + rotation.Apply({p.x * scale.x, p.y * scale.y, p.z * scale.z}); }
    Vec3 Normal(Vec3 n) const { return Normalized(rotation.Apply({n.x / scale.x, n.y / scale.y, n.z / scale.z})); }
};

// "Main Camera" at (0, 2, -7), euler (12, 0, 0), a camera's default field of
// view of 60 degrees, looking along its +Z: where a world point falls in the
// window, x from the left and y from the top.
struct ScreenPoint
{
    double x = 0, y = 0;
};
ScreenPoint Project(Vec3 world)
{
    static const Placement camera{{0, 2, -7}, EulerRotation(12, 0, 0)};
    const Vec3 q = camera.rotation.Inverse(world - camera.position);
    const double t = std::tan(60.0 * kPi / 360.0), aspect = double(kWindowWidth) / kWindowHeight;
    return {(q.x / (q.z * t * aspect) + 1) * 0.5 * kWindowWidth, (1 - q.y / (q.z * t)) * 0.5 * kWindowHeight};
}
Vec3 MainCameraPosition()
{
    return {0, 2, -7};
}

// The lit shader's base pass: albedo times (ambient + light colour times
// N.L). "Sun" is a directional light at euler (40, -30, 0), white at
// intensity 1; the ambient is the render settings' default sky colour at
// half strength, as the forward pass hands it over in gamma space.
PictureColour Lit(const std::array<double, 3>& albedo, Vec3 worldNormal)
{
    const Vec3 towardsLight = EulerRotation(40, -30, 0).Apply({0, 0, 1}) * -1.0;
    const double diffuse = std::max(Dot(worldNormal, towardsLight), 0.0);
    const double ambient[3] = {0.212 * 0.5, 0.227 * 0.5, 0.259 * 0.5};
    int out[3];
    for (int c = 0; c < 3; ++c)
        out[c] = int(std::lround(std::clamp(albedo[size_t(c)] * (ambient[c] + diffuse), 0.0, 1.0) * 255));
    return {out[0], out[1], out[2]};
}

// One face of a built-in mesh (its vertices of one normal), placed: the world
// point of texture coordinates (u, v), affine in them over the flat face.
struct PlacedFace
{
    Vec3 origin, perU, perV; // world point at uv (0, 0) and its steps per unit
    Vec3 normal;
    Vec3 At(double u, double v) const { return origin + perU * u + perV * v; }
};
std::vector<PlacedFace> FacesOf(const char* mesh, const Placement& placement)
{
    MeshGeometry geometry;
    std::vector<PlacedFace> faces;
    if (!MakeBuiltinMeshGeometry(mesh, geometry))
        return faces;
    std::vector<bool> used(geometry.positions.size(), false);
    for (size_t first = 0; first < geometry.positions.size(); ++first)
    {
        if (used[first])
            continue;
        std::vector<size_t> corners;
        const Vector3f n = geometry.normals[first];
        for (size_t i = first; i < geometry.positions.size(); ++i)
            if (!used[i] && geometry.normals[i].x == n.x && geometry.normals[i].y == n.y &&
                geometry.normals[i].z == n.z)
            {
                used[i] = true;
                corners.push_back(i);
            }
        // uv - uv0 = [du dv] (a, b) for two corners spanning the face.
        auto world = [&](size_t i)
        {
            const Vector3f p = geometry.positions[i];
            return placement.Point({p.x, p.y, p.z});
        };
        for (size_t i = 1; i < corners.size(); ++i)
            for (size_t j = i + 1; j < corners.size(); ++j)
            {
                const Vector2f uv0 = geometry.uvs[corners[0]];
                const double du[2] = {geometry.uvs[corners[i]].x - uv0.x, geometry.uvs[corners[i]].y - uv0.y};
                const double dv[2] = {geometry.uvs[corners[j]].x - uv0.x, geometry.uvs[corners[j]].y - uv0.y};
                const double det = du[0] * dv[1] - dv[0] * du[1];
                if (std::fabs(det) < 1e-6)
                    continue;
                const Vec3 wi = world(corners[i]) - world(corners[0]), wj = world(corners[j]) - world(corners[0]);
                PlacedFace face;
                // The world step per unit of u and of v: [wi wj] [du dv]^-1.
                face.perU = (wi * dv[1] - wj * du[1]) * (1 / det);
                face.perV = (wj * du[0] - wi * dv[0]) * (1 / det);
                face.origin = world(corners[0]) - face.perU * uv0.x - face.perV * uv0.y;
                face.normal = placement.Normal({n.x, n.y, n.z});
                faces.push_back(face);
                i = j = corners.size();
            }
    }
    return faces;
}

// A pixel the test knows the colour of.
struct ExpectedPixel
{
    std::string where;
    int x = 0, y = 0;
    PictureColour colour;
};

// The point at (u, v) of a face that looks at the main camera, when the
// square of texture coordinates around it, [u0, u1] x [v0, v1], covers at
// least 2 pixels about it on the screen on every side.
bool WellInside(const PlacedFace& face, double u, double v, double u0, double u1, double v0, double v1, int& px,
                int& py)
{
    if (Dot(face.normal, MainCameraPosition() - face.At(u, v)) <= 0)
        return false;
    const ScreenPoint s = Project(face.At(u, v));
    const ScreenPoint c[4] = {Project(face.At(u0, v0)), Project(face.At(u1, v0)), Project(face.At(u1, v1)),
                              Project(face.At(u0, v1))};
    for (int e = 0; e < 4; ++e)
    {
        const ScreenPoint a = c[e], b = c[(e + 1) % 4];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double distance = std::fabs((b.x - a.x) * (a.y - s.y) - (a.x - s.x) * (b.y - a.y)) / length;
        if (distance < 2.0)
            return false;
    }
    px = int(std::floor(s.x));
    py = int(std::floor(s.y));
    return px >= 0 && py >= 0 && px < kWindowWidth && py < kWindowHeight;
}

std::vector<ExpectedPixel> ComputedPixels()
{
    std::vector<ExpectedPixel> pixels;
    auto add = [&](const std::string& where, const PlacedFace& face, double u, double v, double half,
                   const std::array<double, 3>& albedo)
    {
        ExpectedPixel pixel;
        if (!WellInside(face, u, v, u - half, u + half, v - half, v + half, pixel.x, pixel.y))
            return;
        pixel.where = where;
        pixel.colour = Lit(albedo, face.normal);
        pixels.push_back(pixel);
    };
    // "Textured Cube": the script's 4 x 4 checker, point sampled, texel (x,
    // y) light (240, 200, 40) when x + y is even and else dark (30, 90, 220),
    // white tint; the centres of texels (1, 1) and (1, 2) of each face.
    const std::vector<PlacedFace> textured = FacesOf("Cube.fbx", {{-1.6, 0.6, 0}, EulerRotation(20, 35, 0)});
    for (size_t f = 0; f < textured.size(); ++f)
    {
        add("textured cube face " + std::to_string(f) + " light texel", textured[f], 0.375, 0.375, 0.125,
            {240 / 255.0, 200 / 255.0, 40 / 255.0});
        add("textured cube face " + std::to_string(f) + " dark texel", textured[f], 0.375, 0.625, 0.125,
            {30 / 255.0, 90 / 255.0, 220 / 255.0});
    }
    // "Tinted Cube": the white default texture tinted (0.9, 0.35, 0.25).
    const std::vector<PlacedFace> tinted =
        FacesOf("Cube.fbx", {{1.6, 0.5, 0.8}, EulerRotation(0, -25, 10), {1.2, 1, 1}});
    for (size_t f = 0; f < tinted.size(); ++f)
        add("tinted cube face " + std::to_string(f), tinted[f], 0.5, 0.5, 0.4, {0.9, 0.35, 0.25});
    // "Screen": the render texture, white tint. "Eye" at (0, 6, -2) looks 60
    // degrees down with a 60-degree field of view; its four corner rays,
    // (+-0.58, -0.58, 1) and (+-0.58, -1.15, 0) in the world, pass beside the
    // cubes and the quad, so near each corner it shows its background
    // (0.3, 0.1, 0.1), whichever way up the texture is.
    const std::vector<PlacedFace> screen = FacesOf("Quad.fbx", {{0, 2.9, 2}, EulerRotation(0, 0, 0), {2.4, 1.8, 1}});
    for (size_t f = 0; f < screen.size(); ++f)
        for (double u : {0.1, 0.9})
            for (double v : {0.1, 0.9})
                add("render texture quad corner (" + std::to_string(u) + ", " + std::to_string(v) + ")", screen[f], u,
                    v, 0.08, {0.3, 0.1, 0.1});
    return pixels;
}

struct Play
{
    int exitCode = -1;
    std::string log;
    PictureImage shot;
};

// One play to its end with the device option; the screenshot decoded.
Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option)
{
    Play play;
    const fs::path log = work.path / ("player" + option + ".log");
    const fs::path shot = work.path / ("shot" + option + ".png");
    ChildProcess game({work.Player().string(), "-logfile", log.string(), "-screen-fullscreen", "0", "-screen-width",
                       std::to_string(kWindowWidth), "-screen-height", std::to_string(kWindowHeight), option, "-shot",
                       shot.string()});
    if (!game.Started())
        return play;
    play.exitCode = game.Wait(on_screen_game::kScriptLineSeconds + 30.0);
    play.log = on_screen_game::ReadText(log);
    play.shot = DecodePicturePng(shot.string());
    return play;
}

// A game on both devices, its log lines beginning with the prefix, the two
// screenshots compared; the plays are left in the last two arguments for the
// caller's own checks.
void ExpectTheSameScreenshotOnBothDevices(const char* game, const std::string& prefix, const std::string& started,
                                          Play* coreOut = nullptr, Play* legacyOut = nullptr)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    const Play core = PlayWith(work, "-force-glcore");
    const Play legacy = PlayWith(work, "-force-opengl");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(legacy.exitCode, 0) << legacy.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(legacy.shot.width, 0) << "no screenshot on the legacy device; the log:\n" << legacy.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(legacy.shot, core.shot, QUELT_PICTURE_DIR, prefix + "-legacy-opengl-screenshot");

    EXPECT_NE(legacy.log.find("Forcing GfxDevice: OpenGL\n"), std::string::npos) << legacy.log;
    EXPECT_NE(legacy.log.find(prefix + " started on " + started), std::string::npos) << legacy.log;
    EXPECT_NE(legacy.log.find(prefix + " quitting"), std::string::npos) << legacy.log;
    for (const char* failure : {"GpuProgram creation error", "GLSL shader load error", "GLSL program load error",
                                "Unrecognized vertex attribute", "OPENGL ERROR", "GLDebug: OpenGL: error",
                                "Destroying active render texture", "Exception"})
        EXPECT_EQ(legacy.log.find(failure), std::string::npos) << failure << " in the log:\n" << legacy.log;

    EXPECT_EQ(legacy.shot.width, kWindowWidth);
    EXPECT_EQ(legacy.shot.height, kWindowHeight);
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, legacy.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
    if (coreOut != nullptr)
        *coreOut = core;
    if (legacyOut != nullptr)
        *legacyOut = legacy;
}
} // namespace

TEST(LegacyOpenGLOnScreen, TheLegacyDevicesScreenshotMatchesTheCoreDevicesOfTheSameGame)
{
    Play core, legacy;
    ExpectTheSameScreenshotOnBothDevices(QUELT_LEGACY_GL_GAME, "Legacy", "0 render textures True", &core, &legacy);
    if (HasFatalFailure() || core.shot.width == 0 || legacy.shot.width == 0)
        return;

    // The computed colours, on both devices: some on each cube and the quad.
    const std::vector<ExpectedPixel> expected = ComputedPixels();
    for (const char* object : {"textured cube", "tinted cube", "render texture quad"})
        EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                [&](const ExpectedPixel& p) { return p.where.find(object) == 0; }))
            << "no point well inside the " << object;
    for (const ExpectedPixel& pixel : expected)
        for (const Play* play : {&core, &legacy})
            EXPECT_TRUE(RectangleHasColour(play->shot, {pixel.x, pixel.y, 1, 1}, pixel.colour, kColourTolerance))
                << (play == &core ? "Core" : "legacy") << " device, " << pixel.where << " at (" << pixel.x << ", "
                << pixel.y << ")";
}

// A split screen, a corner, a skybox clear and a depth-only camera on parts
// of the screen, a camera on part of a render texture: each clears its part.
TEST(LegacyOpenGLOnScreen, CamerasOnPartsOfTheScreenAndOfATextureClearOnlyTheirPartsOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_PARTIAL_CAMERAS_GAME, "PartialCameras", "0 cameras 7");
}

TEST(LegacyOpenGLOnScreen, AMultisampledRenderTextureOnAQuadLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_MULTISAMPLED_TEXTURE_GAME, "Multisampled", "0 samples 4");
}

// The immediate-mode GUI's texture, tinted box and tinted text cut by a
// group, and a label outside it.
TEST(LegacyOpenGLOnScreen, TheGUIsTextureBoxAndTextCutByAGroupLookTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_CLIPPED_GUI_GAME, "ClippedGUI", "0");
}

// A sun's two-coloured flare.
TEST(LegacyOpenGLOnScreen, ASunsFlareLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_CANVAS_FLARE_COLOURS_GAME, "CanvasFlareColours", "0");
}

// The glow game: a point light's halo, a sun's flare fading in, a projector's
// cookie on a lit floor.
TEST(LegacyOpenGLOnScreen, AHaloAFlareAndAProjectorLookTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_GLOW_GAME, "Glow", "0");
}
