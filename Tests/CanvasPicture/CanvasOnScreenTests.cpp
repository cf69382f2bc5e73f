// The canvas picture game (Tools/GameBuilder/TestGames/CanvasPicture)
// played in a window on a private Xvfb, drawn by Mesa. Its script builds a
// camera canvas with a blue backdrop and two overlay canvases: a red quad
// at sorting order 1 and, at order 2 under a group at alpha 0.5, a green
// quad overlapping it, each the built-in quad scaled to pixels. The test
// draws the expected picture on the CPU from the rectangles, the colours
// and "source alpha, one minus source alpha" blending, in the order the
// canvases must draw: the camera's canvas, then the overlays by sorting
// order. The window must match within 2 of 255 on all but 0.5% of its
// pixels; the script's log answers the canvas calls, misuse included.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int kTolerance = 2;
constexpr double kAllowedShare = 0.005;
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

// Blends a colour over the pixels of a rectangle given from the bottom-left
// corner of the screen, as the window's y runs up.
void Blend(PictureImage& image, int x0, int y0, int x1, int y1, const float color[4])
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            uint8_t* p = &image.pixels[(size_t(kWindowHeight - 1 - y) * kWindowWidth + size_t(x)) * 4];
            for (int k = 0; k < 3; ++k)
            {
                const float v = color[k] * color[3] + float(p[k]) / 255.0f * (1.0f - color[3]);
                p[k] = uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            }
        }
}
// The picture the canvases must make: the camera canvas's blue backdrop,
// then the red quad at order 1 and over it the green one at order 2 under a
// group at alpha 0.5.
PictureImage ExpectedCanvasPicture()
{
    PictureImage expected;
    expected.width = kWindowWidth;
    expected.height = kWindowHeight;
    expected.pixels.assign(size_t(kWindowWidth) * kWindowHeight * 4, 0);
    for (size_t i = 3; i < expected.pixels.size(); i += 4)
        expected.pixels[i] = 255;
    const float blue[4] = {0, 0, 1, 1}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 0.5f};
    // Canvas-space centres from the screen's centre (160, 120).
    Blend(expected, 20, 20, 300, 220, blue);
    Blend(expected, 60, 60, 160, 160, red);
    Blend(expected, 110, 100, 210, 200, green);
    return expected;
}
} // namespace

TEST(CanvasOnScreen, CanvasesDrawTheirQuadsInSortingOrderWithGroupAlpha)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_CANVAS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    ASSERT_TRUE(game.Started());
    const std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "Canvas drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(log.find("Canvas drawn"), std::string::npos) << "the script did not finish; log:\n" << log;
    // The calls' answers: the overlays sorted by order (made 2 then 1)
    // ahead of the camera canvas, the shared default material, the snapped
    // point, a point inside the red quad and one right of it.
    std::string missing;
    for (const char* line :
         {"modes 1 0 orders 1 2 render 0 1", "group 0.5 ignore False",
          "default material Default UI Material shader UI/Default same True", "snapped 10 4", "contains True False",
          "Failed setting material. Index is out of bounds.", "material 1 True count 1", "negative count raises",
          "stream 6 9 9 0 0", "bad index raises 6", "split 6 6 5", "destroyed canvas raises", "order -5",
          "will render canvases True"})
        if (log.find(line) == std::string::npos)
            missing += std::string(" \"") + line + "\"";
    EXPECT_TRUE(missing.empty()) << "no lines" << missing << "; log:\n" << log;

    on_screen_game::ExpectWindowMatches(screen, game, 10, ExpectedCanvasPicture(), kTolerance, kAllowedShare, work.path,
                                        "canvas");

    // A click on the button's centre (110, 110), then one right of it at
    // (250, 110); client rows count from the top: 240 - 1 - 110.
    for (const char* x : {"110", "250"})
        ASSERT_EQ(on_screen_game::RunToEnd({"/usr/bin/env", "xdotool", "search", "--onlyvisible", "--name", ".+",
                                            "windowfocus", "--sync", "%1", "mousemove", "--window", "%1", x, "129",
                                            "click", "1"},
                                           10.0),
                  0)
            << "xdotool failed";
    const std::string clicked = on_screen_game::WaitForLogLine(work.Log(), "Canvas background clicked", game, 10);
    size_t count = 0;
    for (size_t at = clicked.find("Canvas button clicked"); at != std::string::npos;
         at = clicked.find("Canvas button clicked", at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << clicked.substr(clicked.find("Canvas drawn"));
    EXPECT_NE(clicked.find("Canvas background clicked at 250 110"), std::string::npos)
        << clicked.substr(clicked.find("Canvas drawn"));
}

// The same game on the Direct3D 9 device ("-force-d3d9": the stand-in over
// the Direct3D 11 layer), whose canvases draw through the canvas shader's
// shader model 3 programs: the same picture.
TEST(CanvasOnScreen, TheDirect3D9DeviceDrawsTheSameCanvases)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "d3d9");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_CANVAS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight, {"-force-d3d9"}));
    ASSERT_TRUE(game.Started());
    const std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "Canvas drawn", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(log.find("Canvas drawn"), std::string::npos) << "the script did not finish; log:\n" << log;
    EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << log;
    for (const char* failure : {"D3D shader create error", "refused", "is not made", "not translated"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << " in the log:\n" << log;
    on_screen_game::ExpectWindowMatches(screen, game, 10, ExpectedCanvasPicture(), kTolerance, kAllowedShare, work.path,
                                        "canvas-d3d9");
}

// The device-reset picture game (Tools/GameBuilder/TestGames/DeviceResetPicture):
// a red quad on an overlay canvas and a text mesh. Played once as it is, and
// once with the device reset after its fifth frame (the test switch of the GL
// context layer), when the canvases drop their batches and the fonts their
// glyphs and both rebuild them: the frames after the reset show the same
// picture.
namespace
{
// A capture of the game's window once its script says the picture is ready,
// with the player's log up to then.
PictureImage CaptureReadyPicture(const on_screen_game::OwnFolder& work, WindowCapture& screen, std::string& log)
{
    PictureImage captured;
    // The last run's log must not answer for this one.
    std::error_code ignored;
    std::filesystem::remove(work.Log(), ignored);
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kWindowWidth, kWindowHeight));
    if (!game.Started())
        return captured;
    log = on_screen_game::WaitForLogLine(work.Log(), "Reset picture ready", game, on_screen_game::kScriptLineSeconds);
    if (log.find("Reset picture ready") == std::string::npos)
        return captured;
    // Two equal captures in a row: the frame is the settled one.
    PictureImage previous;
    on_screen_game::CaptureUntilMatch(screen, game, 10, captured,
                                      [&](const PictureImage& image)
                                      {
                                          const bool same = previous.width == image.width &&
                                                            previous.height == image.height &&
                                                            previous.pixels == image.pixels;
                                          previous = image;
                                          return same;
                                      });
    return captured;
}

size_t LitPixels(const PictureImage& image, int x0, int y0, int x1, int y1)
{
    size_t lit = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
        {
            // Rows of the capture count from the top.
            const uint8_t* p = image.At(x, image.height - 1 - y);
            lit += p[0] > 128 && p[1] > 128 && p[2] > 128;
        }
    return lit;
}
} // namespace

TEST(CanvasOnScreen, ACanvasAndATextMeshDrawAsBeforeAfterTheDeviceIsReset)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "reset");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_DEVICE_RESET_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    std::string log;
    unsetenv("QUELT_TEST_RESET_GFX_DEVICE_AFTER_FRAME");
    const PictureImage before = CaptureReadyPicture(work, screen, log);
    ASSERT_EQ(before.width, kWindowWidth) << "no picture of the game; log:\n" << log;
    ASSERT_EQ(before.height, kWindowHeight);
    EXPECT_EQ(log.find("resetting the device's dynamic resources"), std::string::npos) << "no reset in this run";
    // The quad's centre (100, 80) is red; the text, right of x 160 below
    // y 180, lights some pixels white.
    const uint8_t* centre = before.At(100, kWindowHeight - 1 - 80);
    EXPECT_GT(centre[0], 250);
    EXPECT_LT(centre[1], 5);
    EXPECT_GT(LitPixels(before, 160, 140, 320, 181), 50u) << "the text is drawn";

    setenv("QUELT_TEST_RESET_GFX_DEVICE_AFTER_FRAME", "5", 1);
    const PictureImage after = CaptureReadyPicture(work, screen, log);
    unsetenv("QUELT_TEST_RESET_GFX_DEVICE_AFTER_FRAME");
    ASSERT_EQ(after.width, kWindowWidth) << "no picture of the game after the reset; log:\n" << log;
    // The reset went through the device's recovery.
    EXPECT_NE(log.find("resetting the device's dynamic resources"), std::string::npos) << log;
    const ImageDifference difference = CompareImages(before, after, kTolerance);
    on_screen_game::KeepPictures(after, before, work.path, "reset");
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << "); pictures in " << work.path;
}
