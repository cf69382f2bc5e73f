// The detail grass game (Tools/GameBuilder/TestGames/DetailGrass) played in
// a window on a private Xvfb, drawn by Mesa: a flat blue terrain whose
// script fills its detail grid with red vertex-lit grass quads, 0.6 by 1
// metre, and draws details to 14 metres, seen from 3 metres up, pitched 12
// degrees down. A grass fragment lies on its pixel's ray no farther than the
// detail distance, so a pixel whose ray is still above the grass's top
// (1 metre) after that distance can not show grass, whatever patch the
// grass belongs to. The test works out those pixels from the camera (with
// half a metre and one row of slack) and expects none of them red, while
// the rows nearer the camera show grass and the far rows show the terrain
// whose cells hold grass too. The captured window and the forbidden region
// (white) are kept.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace DetailGrassOnScreenTestsNs
{
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr double kCameraHeight = 3.0;
constexpr double kPitchDegrees = 12.0;
constexpr double kFieldOfViewDegrees = 60.0;
constexpr double kDetailDistance = 14.0;
constexpr double kGrassTop = 1.0;

// The world direction's height component of the ray through the pixel row
// (rows from the top, continuous) and column.
double RayDown(double column, double row)
{
    const double pitch = kPitchDegrees * M_PI / 180.0;
    const double t = std::tan(kFieldOfViewDegrees * M_PI / 360.0);
    const double aspect = double(kWindowWidth) / double(kWindowHeight);
    const double nx = (2.0 * column / kWindowWidth - 1.0) * t * aspect;
    const double ny = (1.0 - 2.0 * row / kWindowHeight) * t;
    // forward (0, -sin, cos), up (0, cos, sin), right (1, 0, 0)
    const double x = nx;
    const double y = -std::sin(pitch) + ny * std::cos(pitch);
    const double z = std::cos(pitch) + ny * std::sin(pitch);
    return y / std::sqrt(x * x + y * y + z * z);
}

// No point of the ray within the detail distance (and slack) is as low as
// the grass's top, for the pixel and the row below it.
bool GrassImpossible(int column, int row)
{
    const double reach = kDetailDistance + 0.5;
    for (double r : {double(row), double(row) + 1.5})
        if (kCameraHeight + reach * std::min(0.0, RayDown(column + 0.5, r)) <= kGrassTop)
            return false;
    return true;
}

bool IsGrass(const uint8_t* p)
{
    return p[0] > 100 && p[1] < 60 && p[2] < 60;
}
bool IsGround(const uint8_t* p)
{
    return p[2] > 20 && p[0] < 40;
}

TEST(DetailGrassOnScreen, NoGrassShowsBeyondTheDetailDistance)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_DETAIL_GRASS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    PictureImage forbidden;
    forbidden.width = kWindowWidth;
    forbidden.height = kWindowHeight;
    forbidden.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    int forbiddenCount = 0;
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            uint8_t* p = &forbidden.pixels[(size_t(y) * kWindowWidth + size_t(x)) * 4];
            const bool no = GrassImpossible(x, y);
            forbiddenCount += no ? 1 : 0;
            p[0] = p[1] = p[2] = no ? 255 : 0;
            p[3] = 255;
        }
    // The region must be a real part of the picture for the test to mean
    // anything: the top rows, about two fifths of them.
    ASSERT_GT(forbiddenCount, kWindowWidth * kWindowHeight / 4);
    ASSERT_LT(forbiddenCount, kWindowWidth * kWindowHeight * 3 / 4);

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(game.Started());
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "Grass drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("Grass drawn"), std::string::npos) << "the script did not finish; log:\n" << text;
    EXPECT_NE(text.find("Grass layers 1, cell (5, 7) holds 4"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;
    EXPECT_EQ(text.find("Unable to find shaders"), std::string::npos) << text;

    struct Counts
    {
        int nearGrass = 0, farGrass = 0, farGround = 0;
    } counts;
    PictureImage captured;
    on_screen_game::CaptureUntilMatch(screen, game, 20, captured,
                                      [&](const PictureImage& image)
                                      {
                                          if (image.width != kWindowWidth || image.height != kWindowHeight)
                                              return false;
                                          counts = Counts();
                                          for (int y = 0; y < image.height; ++y)
                                              for (int x = 0; x < image.width; ++x)
                                              {
                                                  const uint8_t* p = image.At(x, y);
                                                  if (!GrassImpossible(x, y))
                                                      counts.nearGrass += IsGrass(p) ? 1 : 0;
                                                  else
                                                  {
                                                      counts.farGrass += IsGrass(p) ? 1 : 0;
                                                      counts.farGround += IsGround(p) ? 1 : 0;
                                                  }
                                              }
                                          return counts.nearGrass > 500 && counts.farGround > 500;
                                      });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, forbidden, work.path, "detail-grass");
    ASSERT_EQ(captured.width, kWindowWidth) << "no window of the game's size was captured";
    EXPECT_GT(counts.nearGrass, 500) << "the grass within the detail distance is missing; pictures in " << work.path;
    EXPECT_GT(counts.farGround, 500) << "the terrain beyond the detail distance is missing; pictures in " << work.path;
    EXPECT_EQ(counts.farGrass, 0) << "grass beyond the detail distance; pictures in " << work.path;
}
} // namespace DetailGrassOnScreenTestsNs
