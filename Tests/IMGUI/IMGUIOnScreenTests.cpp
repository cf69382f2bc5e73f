// A described game whose OnGUI draws a red box on a white background texture,
// played in a window on a private Xvfb and drawn by Mesa, against a picture
// made here: black, with the box's rect snapped as floor(v + 0.5).
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
constexpr int kTolerance = 8;
constexpr double kAllowedShare = 0.01;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

PictureImage ExpectedPicture()
{
    PictureImage image;
    image.width = kWindowWidth;
    image.height = kWindowHeight;
    image.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    // The script's rect (40.4, 30.6, 100, 50).
    const int x0 = int(std::floor(40.4 + 0.5)), y0 = int(std::floor(30.6 + 0.5));
    const int x1 = int(std::floor(140.4 + 0.5)), y1 = int(std::floor(80.6 + 0.5));
    for (int y = 0; y < kWindowHeight; ++y)
        for (int x = 0; x < kWindowWidth; ++x)
        {
            uint8_t* p = &image.pixels[(size_t(y) * kWindowWidth + size_t(x)) * 4];
            p[0] = x >= x0 && x < x1 && y >= y0 && y < y1 ? 255 : 0;
            p[3] = 255;
        }
    return image;
}
} // namespace

TEST(IMGUIOnScreen, TheBoxIsDrawnAtItsSnappedRect)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_IMGUI_PICTURE_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, {}));
    ASSERT_TRUE(game.Started());
    const std::string text = on_screen_game::WaitForLogLine(work.Log(), "GUI drawn", game, 30);
    ASSERT_NE(text.find("GUI drawn"), std::string::npos) << "the script did not draw; log:\n" << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    const PictureImage expected = ExpectedPicture();
    PictureImage captured;
    ImageDifference difference;
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          difference = CompareImages(expected, image, kTolerance);
                                          return difference.Matches(kAllowedShare);
                                      });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, expected, work.path, "imgui-box");
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.path;
}
