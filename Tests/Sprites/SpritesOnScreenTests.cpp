// The sprites game (Tools/GameBuilder/TestGames/Sprites) played in a window
// on a private Xvfb, drawn by Mesa: three sprites of the team's sheet under
// an orthographic camera, a full-rectangle card, a tight disc, and a sprite
// the script makes, mirrors and tints. The test draws the same sprites
// itself with bare OpenGL from the same PNG: the card's quad from the
// sprite's definition, the other two from the vertex lists the script logs,
// each placed, mirrored and tinted as the game does, with texture
// coordinates from the sprite rectangles. The window must match within
// 3 of 255 on all but 0.5% of its pixels.

#include "Tests/Sprites/SpriteReferenceGL.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/GameBuilder/PngImageFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
// The camera's orthographic size (half the height in units) and the
// sprites' scale, as the description sets them.
constexpr float kOrthographicSize = 1.875f;
constexpr float kPixelsPerUnit = 32.0f;
constexpr int kSheetSize = 64;

struct Mesh
{
    std::vector<float> xy; // units about the pivot
    std::vector<int> triangles;
};

// "Sprites mesh <name> x y ... ; i j k ..." from the log.
bool LoggedMesh(const std::string& log, const std::string& name, Mesh& mesh)
{
    const std::string prefix = "Sprites mesh " + name + " ";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::istringstream rest(line.substr(prefix.size()));
        bool indices = false;
        for (std::string word; rest >> word;)
        {
            if (word == ";")
                indices = true;
            else if (indices)
                mesh.triangles.push_back(std::stoi(word));
            else
                mesh.xy.push_back(std::stof(word));
        }
        return !mesh.triangles.empty() && mesh.triangles.size() % 3 == 0;
    }
    return false;
}

// One sprite as the game places it: its mesh about the pivot, the pivot's
// texel in the sheet, the world position, a mirror and a tint.
void AddSprite(SpriteReferenceScene& scene, const Mesh& mesh, float pivotU, float pivotV, float worldX, bool flipX,
               const float tint[4])
{
    const float halfWidth = kOrthographicSize * float(kWindowWidth) / float(kWindowHeight);
    for (int index : mesh.triangles)
    {
        const float x = mesh.xy[size_t(index) * 2], y = mesh.xy[size_t(index) * 2 + 1];
        SpriteReferenceVertex v{};
        v.clip[0] = (worldX + (flipX ? -x : x)) / halfWidth;
        v.clip[1] = y / kOrthographicSize;
        v.uv[0] = (x * kPixelsPerUnit + pivotU) / float(kSheetSize);
        v.uv[1] = (y * kPixelsPerUnit + pivotV) / float(kSheetSize);
        for (int c = 0; c < 4; ++c)
            v.color[c] = tint[c];
        scene.triangles.push_back(v);
    }
}

} // namespace

// extraArguments go to the player's command line.
void PlayAndCompare(const std::vector<std::string>& extraArguments)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_SPRITES_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, extraArguments));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Sprites drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Sprites drawn"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_NE(text.find("flipped True green 0.6 texture 64x64"), std::string::npos) << text;
    EXPECT_NE(text.find("Sprites default material Sprites-Default.mat"), std::string::npos) << text;

    // The reference, from the sheet and the meshes.
    Mesh disc, sunny;
    ASSERT_TRUE(LoggedMesh(text, "disc", disc)) << text;
    ASSERT_TRUE(LoggedMesh(text, "sunny", sunny)) << text;
    EXPECT_GT(disc.xy.size(), 8u) << "the disc's mesh is tight, not a quad";
    const Mesh card{{-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f}, {0, 1, 2, 2, 1, 3}};
    RgbaImage sheet;
    std::string error;
    ASSERT_TRUE(ReadPngImageFile(QUELT_SPRITES_SHEET, sheet, &error)) << error;
    ASSERT_EQ(sheet.width, kSheetSize);
    SpriteReferenceScene scene;
    scene.width = kWindowWidth;
    scene.height = kWindowHeight;
    // A camera's default background.
    const float background[4] = {49.0f / 255, 77.0f / 255, 121.0f / 255, 1};
    std::copy(background, background + 4, scene.background);
    scene.textureWidth = sheet.width;
    scene.textureHeight = sheet.height;
    for (int y = sheet.height - 1; y >= 0; --y)
        scene.texture.insert(scene.texture.end(), sheet.pixels.begin() + ptrdiff_t(y) * sheet.width * 4,
                             sheet.pixels.begin() + ptrdiff_t(y + 1) * sheet.width * 4);
    const float white[4] = {1, 1, 1, 1};
    // The script's tint (1, 0.6, 0.6) as the vertex colour's bytes.
    const float tint[4] = {1, 153.0f / 255, 153.0f / 255, 1};
    AddSprite(scene, card, 48, 16, -1.5f, false, white);
    AddSprite(scene, disc, 16, 16, 0.0f, false, white);
    AddSprite(scene, sunny, 48, 48, 1.5f, true, tint);
    PictureImage expected;
    ASSERT_TRUE(DrawSpriteReference(scene, expected, &error)) << error;

    // The frames after the script's second update show the sprites: look
    // until one matches, for a few seconds at most, and keep the last one.
    on_screen_game::ExpectWindowMatches(screen, game, 10, expected, kTolerance, kAllowedShare, work.path, "sprites");
}

TEST(SpritesOnScreen, TheWindowShowsTheThreeSpritesAsBareOpenGLDrawsThem)
{
    PlayAndCompare({});
}

// The batches' geometry jobs write into the threaded client's chunks, which
// reach the worker's device.
TEST(SpritesOnScreen, TheThreadedDeviceShowsThemTheSame)
{
    PlayAndCompare({"-force-gfx-mt"});
}
