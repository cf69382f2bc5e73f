// The legacy particle game (Tools/GameBuilder/TestGames/LegacyParticlePicture)
// played in a window on a private Xvfb, drawn by Mesa: one orthographic
// camera over black and an ellipsoid emitter of size 0 (15 a second, size
// 0.2, lifetime 2, world velocity (4, 0, 0)) with an animator that leaves the
// colour white; its script fixes the frame at 1/64 s and freezes the emitter
// after 30 steps. The test works out where the particles are from the
// emission formulas and the emitters' fixed-seed generator (each particle
// advanced by a random part of its birth step) and draws their billboards
// itself with bare OpenGL, textured by the same 2 x 2 quadrant texture with
// the corner coordinates billboards have. The window must match within 3 of
// 255 on all but 0.5% of its pixels.

#include "Tests/Sprites/SpriteReferenceGL.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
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
constexpr float kRate = 15.0f, kSpeed = 4.0f, kSize = 0.2f, kStep = 1.0f / 64.0f;
constexpr int kSteps = 30;

// The emitters' generator: xorshift128 with seed 3, its float the low 23
// bits times the float with bits 0x34000001.
struct Generator
{
    uint32_t x = 3, y = 3 * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float Fraction()
    {
        float scale;
        const uint32_t bits = 0x34000001u;
        std::memcpy(&scale, &bits, 4);
        return float(Next() & 0x7FFFFFu) * scale;
    }
};

// Distances along world x after kSteps steps. A step carries 15/64 of a
// particle (never a whole number within 30 steps). A particle born in step
// k starts at a random part (1 - u) of one step along its velocity and is
// moved in that step and every later one. Each particle draws eleven
// fractions: energy, u, the path share, the shell (three), the random
// velocity (three), the spin and the size.
std::vector<float> ParticleDistances()
{
    std::vector<float> out;
    Generator random;
    double carried = 0.0;
    for (int k = 1; k <= kSteps; ++k)
    {
        carried += kRate * kStep;
        const int born = int(carried);
        carried -= born;
        for (int j = 0; j < born; ++j)
        {
            random.Fraction();
            const float u = random.Fraction();
            for (int skip = 0; skip < 9; ++skip)
                random.Fraction();
            out.push_back(float(kSpeed * kStep * ((1.0 - u) + (kSteps - k + 1))));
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
        if (words >> index >> x >> y >> z && y == kEmitterY && z == 0.0f)
            out.push_back(x - kEmitterX);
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
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_LEGACY_PARTICLE_GAME, QUELT_PLAYER);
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
    EXPECT_NE(text.find("renderer 0 1"), std::string::npos) << text;

    // The step's particles, against what the script read back.
    const std::vector<float> expected = ParticleDistances();
    ASSERT_EQ(expected.size(), 7u);
    EXPECT_NE(text.find("count " + std::to_string(expected.size())), std::string::npos) << text;
    const std::vector<float> logged = LoggedDistances(text);
    ASSERT_EQ(logged.size(), expected.size()) << text;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(logged[i], expected[i], 1e-4f) << i;

    // The reference: billboards of half size 0.1 facing the camera, unturned.
    SpriteReferenceScene scene;
    scene.width = kWindowWidth;
    scene.height = kWindowHeight;
    scene.textureWidth = 2;
    scene.textureHeight = 2;
    // Bottom row first: blue, white; then red, green.
    scene.texture = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    for (float d : expected)
        AddBillboard(scene, kEmitterX + d, kEmitterY, kSize * 0.5f, 0.0f);
    PictureImage reference;
    std::string error;
    ASSERT_TRUE(DrawSpriteReference(scene, reference, &error)) << error;

    on_screen_game::ExpectWindowMatches(screen, game, 10, reference, kTolerance, kAllowedShare, work.path,
                                        "legacy-particles");
}
} // namespace

TEST(LegacyParticlePictureOnScreen, TheWindowShowsTheBillboardsWhereTheEmitterPutsTheParticles)
{
    PlayAndCompare({});
}
