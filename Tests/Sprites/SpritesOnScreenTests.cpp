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
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"
#include "Tools/GameBuilder/PngImageFile.h"

#include <gtest/gtest.h>

#include <chrono>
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

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

void KeepPictures(const PictureImage& captured, const PictureImage& expected, const fs::path& work)
{
    WriteReferencePng((work / "sprites.png").string(), captured);
    WriteReferencePng((work / "sprites-expected.png").string(), expected);
    const char* dir = std::getenv("QUELT_ARTIFACT_DIR");
    if (dir == nullptr || *dir == 0)
        return;
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    const std::string stem = "sprites-" + std::to_string(getpid());
    WriteReferencePng((fs::path(dir) / (stem + ".png")).string(), captured);
    WriteReferencePng((fs::path(dir) / (stem + "-expected.png")).string(), expected);
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The run's own folder beside the build's test folder, with the known
// folders inside it; removed when the test passed.
class WorkFolder
{
public:
    WorkFolder()
    {
        std::error_code error;
        fs::create_directories(QUELT_WORK_BASE, error);
        std::string pattern = std::string(QUELT_WORK_BASE) + "/run.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        m_Path = pattern;
        for (const char* name : {"config", "data", "cache"})
            fs::create_directories(m_Path / "home" / name, error);
        setenv("XDG_CONFIG_HOME", (m_Path / "home/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_Path / "home/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (m_Path / "home/cache").c_str(), 1);
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        if (m_Path.empty())
            return;
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "kept: %s\n", m_Path.c_str());
        else
            fs::remove_all(m_Path, ignored);
    }
    const fs::path& Path() const { return m_Path; }

private:
    fs::path m_Path;
};
} // namespace

// extraArguments go to the player's command line.
void PlayAndCompare(const std::vector<std::string>& extraArguments)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    WorkFolder work;
    ASSERT_FALSE(work.Path().empty()) << "can not make a work folder below " << QUELT_WORK_BASE;

    const fs::path data = work.Path() / "QueltPlayer_Data";
    {
        ChildProcess builder({QUELT_GAMEBUILDER, "build", QUELT_SPRITES_GAME, data.string(), "--windowed"});
        ASSERT_TRUE(builder.Started());
        ASSERT_EQ(builder.Wait(60.0), 0) << "the game builder failed";
    }
    const fs::path player = work.Path() / "QueltPlayer";
    std::error_code linkError;
    fs::create_hard_link(QUELT_PLAYER, player, linkError);
    if (linkError)
    {
        ASSERT_TRUE(fs::copy_file(QUELT_PLAYER, player)) << "can not copy the player";
    }

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    const fs::path log = work.Path() / "player.log";
    std::vector<std::string> command = {player.string(), "-logfile", log.string(), "-screen-fullscreen", "0",
                                        "-screen-width", std::to_string(kWindowWidth), "-screen-height",
                                        std::to_string(kWindowHeight)};
    command.insert(command.end(), extraArguments.begin(), extraArguments.end());
    ChildProcess game(command);
    ASSERT_TRUE(game.Started());
    const Clock::time_point start = Clock::now();
    std::string text;
    while (text.find("Sprites drawn") == std::string::npos && game.Running() && SecondsSince(start) < 30)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = ReadFile(log);
    }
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
    PictureImage captured;
    ImageDifference difference;
    const Clock::time_point drawn = Clock::now();
    do
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        PictureImage image = screen.CaptureLargestWindow();
        if (image.width == 0)
            continue;
        captured = std::move(image);
        difference = CompareImages(expected, captured, kTolerance);
    } while (!difference.Matches(kAllowedShare) && SecondsSince(drawn) < 10 && game.Running());
    if (captured.width > 0)
        KeepPictures(captured, expected, work.Path());
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.Path();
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
