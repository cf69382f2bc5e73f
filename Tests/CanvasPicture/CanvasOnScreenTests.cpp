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

    on_screen_game::ExpectWindowMatches(screen, game, 10, expected, kTolerance, kAllowedShare, work.path, "canvas");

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
