// The textured-cube game (Tools/GameBuilder/TestGames/TexturedCube) played
// in a window on a private Xvfb, drawn by Mesa: its script paints a checker
// into a texture, puts it on the cube, dims and tints the sun, sets the
// ambient colour and quality level 1, and reads two pixels back from a
// temporary render texture it rendered the camera into. The test computes
// the picture itself: which rectangle of the window each checker square
// covers (the camera's perspective projection of the cube's face that looks
// at it) and its colour by the lit shader's formula, albedo times (ambient +
// light colour times N.L), with the ambient halved as the forward pass hands
// it over and the light's colour times its intensity. The window's squares
// and background, and the two logged pixels, must match within 2 of 255.

#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/GameBuilder/MeshWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTolerance = 2;
constexpr float kPi = 3.14159265358979f;
constexpr int kCheckerSize = 8;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
// The render texture the script renders into.
constexpr int kTargetWidth = 128;
constexpr int kTargetHeight = 96;

// The game as its description and script set it up.
struct TexturedCubeScene
{
    // "Main Camera" at (0, 0, -3), unrotated: a camera's default field of
    // view, and the camera's default background where nothing draws.
    float cameraZ = -3.0f;
    float fieldOfViewDegrees = 60.0f;
    PictureColour background{49, 77, 121};
    // "Cube": the built-in cube scaled by 2 about the origin.
    float cubeScale = 2.0f;
    // The checker: texel (x, y) light when x + y is even, but for the mark
    // at (1, 0), which shows a picture mirrored or turned.
    std::array<int, 3> lightTexel{250, 200, 60};
    std::array<int, 3> darkTexel{40, 120, 230};
    std::array<int, 3> markTexel{230, 40, 40};
    int markX = 1;
    int markY = 0;
    // "Sun": a directional light at euler (30, 20, 0); the script sets its
    // colour and intensity and the ambient colour.
    float sunEulerX = 30.0f;
    float sunEulerY = 20.0f;
    std::array<float, 3> sunColour{1.0f, 0.8f, 0.6f};
    float sunIntensity = 0.5f;
    std::array<float, 3> ambient{0.4f, 0.3f, 0.2f};
};

struct Point
{
    double x = 0;
    double y = 0;
};

// The face of the cube that looks at the camera (normal -Z), seen in a
// target of the size: the screen position (x from the left, y from the top)
// of texture coordinates (u, v), which is affine in them since the face is
// parallel to the image plane, and its inverse.
class FaceOnScreen
{
public:
    FaceOnScreen(const TexturedCubeScene& scene, int width, int height)
    {
        MeshGeometry cube;
        m_Valid = MakeBuiltinMeshGeometry("Cube.fbx", cube);
        std::vector<std::pair<Point, Point>> corners; // (uv, screen)
        for (size_t i = 0; m_Valid && i < cube.positions.size(); ++i)
        {
            if (cube.normals[i].z > -0.99f)
                continue;
            const Vector3f p = cube.positions[i];
            // Perspective: view depth along +Z, a vertical field of view.
            const double depth = p.z * scene.cubeScale - scene.cameraZ;
            const double t = std::tan(scene.fieldOfViewDegrees * kPi / 360.0f);
            const double aspect = double(width) / double(height);
            const double ndcX = p.x * scene.cubeScale / (depth * t * aspect);
            const double ndcY = p.y * scene.cubeScale / (depth * t);
            corners.push_back({{cube.uvs[i].x, cube.uvs[i].y}, {(ndcX + 1) * 0.5 * width, (1 - ndcY) * 0.5 * height}});
        }
        m_Valid = m_Valid && corners.size() >= 3;
        if (!m_Valid)
            return;
        // An affine map from three corners whose coordinates span the face.
        const std::pair<Point, Point>& a = corners[0];
        for (size_t i = 1; i < corners.size() && m_Det == 0; ++i)
            for (size_t j = i + 1; j < corners.size() && m_Det == 0; ++j)
            {
                const Point du{corners[i].first.x - a.first.x, corners[i].first.y - a.first.y};
                const Point dv{corners[j].first.x - a.first.x, corners[j].first.y - a.first.y};
                const double det = du.x * dv.y - dv.x * du.y;
                if (std::fabs(det) < 1e-6)
                    continue;
                const Point su{corners[i].second.x - a.second.x, corners[i].second.y - a.second.y};
                const Point sv{corners[j].second.x - a.second.x, corners[j].second.y - a.second.y};
                // screen - s0 = M (uv - uv0): M = [su sv] [du dv]^-1.
                m_M[0] = (su.x * dv.y - sv.x * du.y) / det;
                m_M[1] = (sv.x * du.x - su.x * dv.x) / det;
                m_M[2] = (su.y * dv.y - sv.y * du.y) / det;
                m_M[3] = (sv.y * du.x - su.y * dv.x) / det;
                m_Det = m_M[0] * m_M[3] - m_M[1] * m_M[2];
            }
        m_Uv0 = a.first;
        m_Screen0 = a.second;
        m_Valid = m_Det != 0;
    }

    bool IsValid() const { return m_Valid; }

    Point ToScreen(double u, double v) const
    {
        const double du = u - m_Uv0.x, dv = v - m_Uv0.y;
        return {m_Screen0.x + m_M[0] * du + m_M[1] * dv, m_Screen0.y + m_M[2] * du + m_M[3] * dv};
    }

    Point ToTexture(const Point& screen) const
    {
        const double dx = screen.x - m_Screen0.x, dy = screen.y - m_Screen0.y;
        return {m_Uv0.x + (m_M[3] * dx - m_M[1] * dy) / m_Det, m_Uv0.y + (-m_M[2] * dx + m_M[0] * dy) / m_Det};
    }

    // The pixels wholly inside checker square (i, j), less a margin for the
    // rasteriser's edge rules and the point sampling at texel borders.
    PictureRect SquareInterior(int i, int j, int margin) const
    {
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (int corner = 0; corner < 4; ++corner)
        {
            const Point p = ToScreen(double(i + (corner & 1)) / kCheckerSize, double(j + (corner >> 1)) / kCheckerSize);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        PictureRect r;
        r.x = int(std::ceil(left)) + margin;
        r.y = int(std::ceil(top)) + margin;
        r.width = int(std::floor(right)) - margin - r.x;
        r.height = int(std::floor(bottom)) - margin - r.y;
        return r;
    }

private:
    bool m_Valid = false;
    Point m_Uv0, m_Screen0;
    double m_M[4] = {0, 0, 0, 0};
    double m_Det = 0;
};

// The lit shader: albedo (the texel, white tint) times the ambient plus the
// light's colour times the clamped cosine of the face normal and the
// direction towards the light. The forward pass hands the flat ambient over
// at half strength (gamma space), and the light's colour times its intensity.
PictureColour LitTexel(const TexturedCubeScene& scene, int i, int j)
{
    const std::array<int, 3>& texel = i == scene.markX && j == scene.markY ? scene.markTexel
                                      : ((i + j) & 1) == 0                 ? scene.lightTexel
                                                                           : scene.darkTexel;
    // The light's forward axis after Euler X then Y: (sin y cos x, -sin x,
    // cos y cos x); towards the light is its negation, and the face's
    // normal is (0, 0, -1).
    const float x = scene.sunEulerX * kPi / 180.0f, y = scene.sunEulerY * kPi / 180.0f;
    const float towardsLightZ = -std::cos(y) * std::cos(x);
    const float nDotL = std::max(-towardsLightZ, 0.0f);
    int out[3];
    for (int c = 0; c < 3; ++c)
    {
        const float light = scene.ambient[size_t(c)] * 0.5f + scene.sunColour[size_t(c)] * scene.sunIntensity * nDotL;
        out[c] = int(std::lround(std::clamp(float(texel[size_t(c)]) / 255.0f * light, 0.0f, 1.0f) * 255.0f));
    }
    return {out[0], out[1], out[2]};
}

// The words after the first log line that starts with the prefix.
bool LoggedWords(const std::string& log, const std::string& prefix, std::vector<std::string>& words)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, prefix.size(), prefix) == 0)
        {
            std::istringstream rest(line.substr(prefix.size()));
            words.clear();
            for (std::string w; rest >> w;)
                words.push_back(w);
            return true;
        }
    return false;
}

// What the test expects, as a picture to set beside the capture: the
// background, and each checker square's interior in its lit colour (the
// borders between squares are left as background: they are not checked).
PictureImage ExpectedPicture(const TexturedCubeScene& scene, const FaceOnScreen& face, int width, int height)
{
    PictureImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height) * 4);
    auto fill = [&](const PictureRect& r, const PictureColour& c)
    {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, height); ++y)
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, width); ++x)
            {
                uint8_t* p = &image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
                p[0] = uint8_t(c.r);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.b);
                p[3] = 255;
            }
    };
    fill({0, 0, width, height}, scene.background);
    for (int j = 0; j < kCheckerSize; ++j)
        for (int i = 0; i < kCheckerSize; ++i)
            fill(face.SquareInterior(i, j, 2), LitTexel(scene, i, j));
    return image;
}
} // namespace

TEST(TexturedCubeOnScreen, TheWindowAndTheReadBackPixelsShowTheLitChecker)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const TexturedCubeScene scene;

    // The game, built to be seen (OpenGL Core first), beside a link to the
    // player.
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TEXTURED_CUBE_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(game.Started());

    // The script's work is done once it logs "rendered" (its first Update).
    const Clock::time_point start = Clock::now();
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Textures rendered", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Textures rendered"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_EQ(text.find("ReadPixels"), std::string::npos) << text;

    // The frames after it show the cube: look until one matches everywhere,
    // for a few seconds at most, and keep the last one.
    PictureImage captured;
    std::vector<std::string> failures;
    const Clock::time_point drawn = Clock::now();
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PictureImage image = screen.CaptureLargestWindow();
        if (image.width == 0)
            continue;
        captured = std::move(image);
        failures.clear();
        const FaceOnScreen face(scene, captured.width, captured.height);
        ASSERT_TRUE(face.IsValid());
        // The texture stands upright, unmirrored, on the face: its u runs to
        // the right on the screen and its v up (y grows downwards).
        ASSERT_GT(face.ToScreen(1, 0).x - face.ToScreen(0, 0).x, 100.0);
        ASSERT_LT(std::fabs(face.ToScreen(1, 0).y - face.ToScreen(0, 0).y), 0.5);
        ASSERT_LT(face.ToScreen(0, 1).y - face.ToScreen(0, 0).y, -100.0);
        for (int j = 0; j < kCheckerSize; ++j)
            for (int i = 0; i < kCheckerSize; ++i)
            {
                const PictureRect r = face.SquareInterior(i, j, 2);
                const ::testing::AssertionResult square =
                    RectangleHasColour(captured, r, LitTexel(scene, i, j), kTolerance);
                if (!square)
                    failures.push_back("square " + std::to_string(i) + " " + std::to_string(j) + ": " +
                                       square.message());
            }
        // The corners, outside the cube.
        for (const PictureRect& r :
             {PictureRect{0, 0, 8, 8}, PictureRect{captured.width - 8, captured.height - 8, 8, 8}})
        {
            const ::testing::AssertionResult corner = RectangleHasColour(captured, r, scene.background, kTolerance);
            if (!corner)
                failures.push_back("background: " + std::string(corner.message()));
        }
    } while (!failures.empty() && on_screen_game::SecondsSince(drawn) < 10 && game.Running());
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured,
                                     ExpectedPicture(scene, FaceOnScreen(scene, captured.width, captured.height),
                                                     captured.width, captured.height),
                                     work.path, "textured-cube");
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_EQ(captured.width, kWindowWidth);
    EXPECT_EQ(captured.height, kWindowHeight);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;

    // The pixels the script read back from its render texture: bottom row
    // first, as a texture keeps them.
    const FaceOnScreen target(scene, kTargetWidth, kTargetHeight);
    for (const std::array<int, 2>& pixel : {std::array<int, 2>{48, 32}, std::array<int, 2>{58, 32}})
    {
        const Point uv = target.ToTexture({pixel[0] + 0.5, kTargetHeight - (pixel[1] + 0.5)});
        const int i = int(std::floor(uv.x * kCheckerSize)), j = int(std::floor(uv.y * kCheckerSize));
        ASSERT_TRUE(i >= 0 && i < kCheckerSize && j >= 0 && j < kCheckerSize) << "the pixel is off the cube";
        // A pixel well inside its square, so that the rasteriser's rounding
        // can not move it to a neighbour.
        const PictureRect square = target.SquareInterior(i, j, 1);
        ASSERT_TRUE(pixel[0] >= square.x && pixel[0] < square.x + square.width &&
                    kTargetHeight - 1 - pixel[1] >= square.y && kTargetHeight - 1 - pixel[1] < square.y + square.height)
            << "pixel " << pixel[0] << " " << pixel[1] << " lies at the border of square " << i << " " << j;
        const PictureColour expected = LitTexel(scene, i, j);
        std::vector<std::string> words;
        const std::string prefix = "Textures pixel " + std::to_string(pixel[0]) + " " + std::to_string(pixel[1]) + " ";
        ASSERT_TRUE(LoggedWords(text, prefix, words) && words.size() == 4) << "no line \"" << prefix << "\"";
        const int expectedChannels[3] = {expected.r, expected.g, expected.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::fabs(std::stod(words[size_t(c)]) * 255.0 - expectedChannels[c]), kTolerance)
                << prefix << "channel " << c << ": " << words[size_t(c)] << ", expected " << expectedChannels[c]
                << " / 255 (square " << i << " " << j << ")";
    }

    // About 1 s here; a loaded machine or a sanitized player may take longer,
    // so the time is reported rather than held to a limit.
    RecordProperty("secondsToTheCheckedFrame", std::to_string(on_screen_game::SecondsSince(start)));
    const bool running = game.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    game.Signal(SIGINT);
    EXPECT_EQ(game.Wait(15.0), 0) << "exit code after SIGINT";
}
