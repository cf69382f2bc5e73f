// The particle game (Tools/GameBuilder/TestGames/ParticlePicture) played in
// a window on a private Xvfb, drawn by Mesa: one orthographic camera over
// black and a particle system (seed 7, rate 16, speed 4, size 0.2, shape
// off, start rotation 0.5) on an emitter turned so that its particles fly
// along world +x, turned counter-clockwise as the camera sees them; its
// script fixes the frame at 1/64 s and pauses the system after 30 steps.
// The test works out where the particles are from the emission and step
// formulas and draws their billboards itself with bare OpenGL, textured by
// the same 2 x 2 quadrant texture with the corner coordinates billboards
// have. The window must match within 3 of 255 on all but 0.5% of its
// pixels.

#include "Tests/Sprites/SpriteReferenceGL.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr float kOrthographicSize = 2.0f;
// The description's emitter and particle settings.
constexpr float kEmitterX = -2.125f, kEmitterY = 0.5f;
constexpr float kRate = 16.0f, kSpeed = 4.0f, kSize = 0.2f, kRotation = 0.5f, kStep = 1.0f / 64.0f;
constexpr int kSteps = 30;

// Distances along the emitter's z axis after kSteps steps. A step carries
// rate x step = 1/4 of a particle; one is born whenever the carried
// fraction reaches 1, and has then lived the part of its birth step that
// the fraction left over stands for, then every later step at the speed.
std::vector<float> ParticleDistances()
{
    std::vector<float> out;
    double carried = 0.0;
    for (int k = 1; k <= kSteps; ++k)
    {
        carried += kRate * kStep;
        const int born = int(carried);
        carried -= born;
        for (int j = 0; j < born; ++j)
        {
            const double lived = std::min(1.0, (j + carried) / (kRate * kStep));
            out.push_back(float(kSpeed * kStep * (lived + (kSteps - k))));
        }
    }
    return out;
}

// "particle i x y z" lines of the log: the positions the script read.
std::vector<float> LoggedDistances(const std::string& log)
{
    std::vector<float> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.compare(0, 9, "particle ") != 0)
            continue;
        std::istringstream words(line.substr(9));
        int index;
        float x, y, z;
        if (words >> index >> x >> y >> z && x == 0.0f && y == 0.0f)
            out.push_back(z);
    }
    return out;
}

// One billboard: the corners V0..V3 (top left, top right, bottom right,
// bottom left as the camera sees them) turned counter-clockwise by the
// rotation, with texture coordinates (0, 1), (1, 1), (1, 0), (0, 0), as two
// triangles (0, 1, 2) and (0, 2, 3).
void AddBillboard(SpriteReferenceScene& scene, float x, float y, float h, float rotation)
{
    const float halfWidth = kOrthographicSize * float(kWindowWidth) / float(kWindowHeight);
    const float corners[4][4] = {{-h, h, 0, 1}, {h, h, 1, 1}, {h, -h, 1, 0}, {-h, -h, 0, 0}};
    const float c = std::cos(rotation), s = std::sin(rotation);
    for (int index : {0, 1, 2, 0, 2, 3})
    {
        SpriteReferenceVertex v{};
        const float cx = corners[index][0], cy = corners[index][1];
        v.clip[0] = (x + c * cx - s * cy) / halfWidth;
        v.clip[1] = (y + s * cx + c * cy) / kOrthographicSize;
        v.uv[0] = corners[index][2];
        v.uv[1] = corners[index][3];
        for (float& c : v.color)
            c = 1.0f;
        scene.triangles.push_back(v);
    }
}
// extraArguments go to the player's command line.
void PlayAndCompare(const std::vector<std::string>& extraArguments)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_PARTICLE_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, extraArguments));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Particles drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Particles drawn"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_NE(text.find("renderer Billboard None 1 2 mesh none"), std::string::npos) << text;

    // The step's particles, against what the script read back.
    const std::vector<float> expected = ParticleDistances();
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_NE(text.find("count " + std::to_string(expected.size())), std::string::npos) << text;
    const std::vector<float> logged = LoggedDistances(text);
    ASSERT_EQ(logged.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(logged[i], expected[i], 1e-4f) << i;

    // The reference: the emitter turned a quarter about y carries its z axis
    // to world +x; billboards of half size 0.1 face the camera, all turned
    // by the same start rotation.
    SpriteReferenceScene scene;
    scene.width = kWindowWidth;
    scene.height = kWindowHeight;
    scene.textureWidth = 2;
    scene.textureHeight = 2;
    // Bottom row first: blue, white; then red, green.
    scene.texture = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    for (float d : expected)
        AddBillboard(scene, kEmitterX + d, kEmitterY, kSize * 0.5f, kRotation);
    PictureImage reference;
    std::string error;
    ASSERT_TRUE(DrawSpriteReference(scene, reference, &error)) << error;

    on_screen_game::ExpectWindowMatches(screen, game, 10, reference, kTolerance, kAllowedShare, work.path, "particles");
}
} // namespace

TEST(ParticlePictureOnScreen, TheWindowShowsTheBillboardsWhereTheStepPutsTheParticles)
{
    PlayAndCompare({});
}

// The geometry jobs write into the threaded client's chunk, which reaches
// the worker's device.
TEST(ParticlePictureOnScreen, TheThreadedDeviceShowsThemTheSame)
{
    PlayAndCompare({"-force-gfx-mt"});
}
