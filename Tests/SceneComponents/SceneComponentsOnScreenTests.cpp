// The scene-components picture game (Tools/GameBuilder/TestGames/
// SceneComponents/Picture.json) played in a window on a private Xvfb, drawn
// by Mesa: a line bent by its script, a trail moved by a script for 30
// frames, a two-level LOD group far enough away that its far (smaller) cube
// shows, a billboard and a GUI texture. The test works out the same strips,
// the cube and the billboard and GUI quads from the description's positions,
// widths and colours with the camera's default perspective, draws them with
// bare OpenGL and compares:
// within 3 of 255 on all but 1% of the pixels. The log names the LOD shown
// and the wind on the tree, which the test computes from the zone. The
// Direct3D devices run with the validation layer on and draw the far LOD's
// cube, a mesh without colours under the vertex-colour shader, white from
// the device's default colour stream.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Sprites/SpriteReferenceGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
// The camera: at (0, 0, -10) looking along +z, a 60 degree vertical field.
constexpr double kCameraZ = -10.0;
constexpr double kFieldOfViewDegrees = 60.0;

struct Point
{
    double x, y, z;
};

// World to the window's clip x and y (the camera has no rotation).
void Project(const Point& p, float clip[2])
{
    const double f = 1.0 / std::tan(kFieldOfViewDegrees * M_PI / 360.0);
    const double aspect = double(kWindowWidth) / double(kWindowHeight);
    const double depth = p.z - kCameraZ;
    clip[0] = float(f / aspect * p.x / depth);
    clip[1] = float(f * p.y / depth);
}

SpriteReferenceVertex Vertex(const Point& p, const float color[4])
{
    SpriteReferenceVertex v{};
    Project(p, v.clip);
    for (int c = 0; c < 4; ++c)
        v.color[c] = color[c];
    return v;
}

// A strip in the plane z = 0, square to the camera: each point moved half
// its width each way along the perpendicular of the direction to the next
// point (the last one keeps the previous direction), drawn as a triangle
// strip; one colour per point.
void AddStrip(SpriteReferenceScene& scene, const std::vector<Point>& points, double width,
              const std::vector<std::vector<float>>& colors)
{
    std::vector<SpriteReferenceVertex> strip;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const size_t a = i + 1 < points.size() ? i : i - 1;
        const double dx = points[a + 1].x - points[a].x, dy = points[a + 1].y - points[a].y;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double sx = -dy / length * width * 0.5, sy = dx / length * width * 0.5;
        strip.push_back(Vertex({points[i].x - sx, points[i].y - sy, points[i].z}, colors[i].data()));
        strip.push_back(Vertex({points[i].x + sx, points[i].y + sy, points[i].z}, colors[i].data()));
    }
    for (size_t k = 0; k + 2 < strip.size(); ++k)
        for (size_t j = 0; j < 3; ++j)
            scene.triangles.push_back(strip[k + j]);
}

// An axis-aligned box's twelve triangles: one colour, no depth, so they
// cover its outline.
void AddBox(SpriteReferenceScene& scene, const Point& centre, double size, const float color[4])
{
    const double h = size * 0.5;
    auto corner = [&](int i) {
        return Point{centre.x + ((i & 1) ? h : -h), centre.y + ((i & 2) ? h : -h), centre.z + ((i & 4) ? h : -h)};
    };
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& face : faces)
        for (int index : {face[0], face[1], face[2], face[0], face[2], face[3]})
            scene.triangles.push_back(Vertex(corner(index), color));
}

// A rectangle in window pixels (bottom-left origin).
void AddPixelRect(SpriteReferenceScene& scene, double x, double y, double w, double h, const float color[4])
{
    auto clip = [&](double px, double py)
    {
        SpriteReferenceVertex v{};
        v.clip[0] = float(px / (kWindowWidth * 0.5) - 1.0);
        v.clip[1] = float(py / (kWindowHeight * 0.5) - 1.0);
        for (int c = 0; c < 4; ++c)
            v.color[c] = color[c];
        return v;
    };
    const SpriteReferenceVertex corners[4] = {clip(x, y), clip(x + w, y), clip(x + w, y + h), clip(x, y + h)};
    for (int index : {0, 1, 2, 0, 2, 3})
        scene.triangles.push_back(corners[index]);
}

SpriteReferenceScene ExpectedScene()
{
    SpriteReferenceScene scene;
    scene.width = kWindowWidth;
    scene.height = kWindowHeight;
    // A camera's default background.
    const float background[4] = {49.0f / 255, 77.0f / 255, 121.0f / 255, 1};
    std::copy(background, background + 4, scene.background);
    // Untextured: one white texel.
    scene.textureWidth = 1;
    scene.textureHeight = 1;
    scene.texture = {255, 255, 255, 255};

    // The line as its script bends it: red to green along its length, the
    // middle point half way.
    AddStrip(scene, {{-3, 2, 0}, {0, 3, 0}, {3, 2, 0}}, 0.25,
             {{1, 0, 0, 1}, {128.0f / 255, 128.0f / 255, 0, 1}, {0, 1, 0, 1}});
    // The trail: white, from where the mover first put it (-2.8) to where it
    // stops (3); every point lies on y = -2.
    std::vector<Point> trail;
    std::vector<std::vector<float>> trailColors;
    for (int frame = 1; frame <= 30; ++frame)
    {
        trail.push_back({-3.0 + 0.2 * frame, -2, 0});
        trailColors.push_back({1, 1, 1, 1});
    }
    AddStrip(scene, trail, 0.25, trailColors);
    // The far LOD: the cube scaled by 3 at the group's position, 20 units
    // from the camera (the group, of size 1, covers 4% of the screen's
    // height there: below the near LOD's 50%); a mesh without colours
    // draws white. The near LOD's cube, scaled by 4.5, would cover more
    // than 1% of the window beyond it.
    const float white[4] = {1, 1, 1, 1};
    AddBox(scene, {3, 0, 10}, 3.0, white);
    // The billboard: the asset's unit outline made 2.5 wide about the
    // renderer's position and 1.5 high from 0.5 below it, times the
    // transform's scale of 1.2 (once: drawn on its own, the scale is the
    // world matrix's alone), square to the camera, in the billboard shader's
    // orange (about 2,300 pixels: a missing billboard fails the compare).
    const float orange[4] = {1, 0.5f, 0, 1};
    const Point sign{-1.5, -1, 0};
    const double signScale = 1.2;
    const double width = 2.5 * signScale, height = 1.5 * signScale, bottom = -0.5 * signScale;
    const Point corners[4] = {{sign.x - width / 2, sign.y + bottom, 0},
                              {sign.x + width / 2, sign.y + bottom, 0},
                              {sign.x + width / 2, sign.y + bottom + height, 0},
                              {sign.x - width / 2, sign.y + bottom + height, 0}};
    for (int index : {0, 1, 2, 0, 2, 3})
        scene.triangles.push_back(Vertex(corners[index], orange));
    // The GUI texture: a 32-pixel square about (0.15, 0.5) of the screen,
    // the white texture times its colour (0.5 grey, alpha 0.5), blended.
    const float grey[4] = {128.0f / 255, 128.0f / 255, 128.0f / 255, 128.0f / 255};
    AddPixelRect(scene, 0.15 * kWindowWidth - 16, 0.5 * kWindowHeight - 16, 32, 32, grey);
    return scene;
}

// The four numbers after "Scene wind force ".
bool LoggedWind(const std::string& log, double wind[4])
{
    const std::string prefix = "Scene wind force ";
    const size_t at = log.find(prefix);
    if (at == std::string::npos)
        return false;
    std::istringstream rest(log.substr(at + prefix.size()));
    for (int i = 0; i < 4; ++i)
    {
        std::string word;
        if (!(rest >> word))
            return false;
        wind[i] = std::stod(word);
    }
    return true;
}

} // namespace

// extraArguments go to the player's command line; `direct3D`: the device
// runs over the validation layer, whose messages the log must not hold.
void PlayAndCompare(const std::vector<std::string>& extraArguments, bool direct3D = false)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;

    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_SCENE_COMPONENTS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, extraArguments));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Scene drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Scene drawn"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_NE(text.find("Scene selected - far"), std::string::npos) << text;

    // One directional zone turned 90 degrees about y, its pulse off: its
    // main strength along +x, its turbulence as it is.
    double wind[4] = {};
    ASSERT_TRUE(LoggedWind(text, wind)) << text;
    const double turn = 90.0 * M_PI / 180.0;
    EXPECT_NEAR(wind[0], 1.5 * std::sin(turn), 1e-5);
    EXPECT_NEAR(wind[1], 0.0, 1e-5);
    EXPECT_NEAR(wind[2], 1.5 * std::cos(turn), 1e-5);
    EXPECT_NEAR(wind[3], 0.25, 1e-6);

    PictureImage expected;
    std::string error;
    ASSERT_TRUE(DrawSpriteReference(ExpectedScene(), expected, &error)) << error;

    // The frames after the script's report show the finished trail: look
    // until one matches, for a few seconds at most, and keep the last one.
    on_screen_game::ExpectWindowMatches(screen, game, 10, expected, kTolerance, kAllowedShare, work.path,
                                        "scene-components");
    if (!direct3D)
        return;
    const std::string log = on_screen_game::ReadText(work.Log());
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(log), "") << log;
    EXPECT_EQ(log.find("could not be made"), std::string::npos) << log;
}

TEST(SceneComponentsOnScreen, TheWindowShowsTheStripsTheFarLODTheBillboardAndTheGUITextureAsBareOpenGLDrawsThem)
{
    PlayAndCompare({});
}

// The strip and billboard geometry jobs write into the threaded client's
// chunks, which reach the worker's device.
TEST(SceneComponentsOnScreen, TheThreadedDeviceShowsThemTheSame)
{
    PlayAndCompare({"-force-gfx-mt"});
}

// A Direct3D device over the validation layer, with its own programs: the
// far LOD's cube reads the default colour stream.
void PlayOnDirect3D(const char* option)
{
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    PlayAndCompare({option}, true);
    unsetenv("VK_INSTANCE_LAYERS");
}

TEST(SceneComponentsOnScreen, TheDirect3D11DeviceShowsThemTheSame)
{
    PlayOnDirect3D("-force-d3d11");
}

TEST(SceneComponentsOnScreen, TheDirect3D12DeviceShowsThemTheSame)
{
    PlayOnDirect3D("-force-d3d12");
}

TEST(SceneComponentsOnScreen, TheDirect3D9DeviceShowsThemTheSame)
{
    PlayOnDirect3D("-force-d3d9");
}
