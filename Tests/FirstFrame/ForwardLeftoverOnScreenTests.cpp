// A forward-only object under a deferred camera (ForwardLeftoverGame): a
// 10 x 10 ground drawn with the deferred lit shader, seen from straight
// above (camera at (0, 10, 0), 60 degrees, 640 x 480), a unit cube of the
// forward-only lit shader at (-2, 1, 0) and, beside it, a 1 x 1 x 2 box a
// script combined from two of the cube's meshes with the same material,
// under a sun at euler (45, 0, 0) with hard shadows and an ambient sky of
// 0.2. Both tops face the sky and no shadow reaches them: each is the lit
// shader's albedo x (ambient at half strength + N.L), the same on the
// forward path, the deferred path and the deferred path behind the device
// thread. The leftover's depth feeds the main light's shadow on the
// deferred path; a depth drawn elsewhere than the object leaves the top in
// the ground's shadow (ambient alone).

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace forward_leftover_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 6;

struct Rect
{
    int left, top, right, bottom; // pixels, right and bottom exclusive
};

// A horizontal rectangle at height y of the world, x in [x0, x1] and z in
// [z0, z1], on the screen of the camera 10 up looking straight down (screen
// up is +z), shrunk by the margin in pixels.
Rect OnScreen(double x0, double x1, double z0, double z1, double y, int margin)
{
    const double distance = 10.0 - y;
    const double pixelsPerUnit = (kHeight / 2.0) / (distance * std::tan(30.0 * M_PI / 180.0));
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    return {int(std::ceil(cx + x0 * pixelsPerUnit)) + margin, int(std::ceil(cy - z1 * pixelsPerUnit)) + margin,
            int(std::floor(cx + x1 * pixelsPerUnit)) - margin, int(std::floor(cy - z0 * pixelsPerUnit)) - margin};
}

// The lit shader's top face: albedo x (0.2 / 2 + cos 45 degrees), in bytes.
PictureColour LitTop()
{
    const double light = 0.2 * 0.5 + std::cos(45.0 * M_PI / 180.0);
    auto byte = [&](double albedo) { return int(std::lround(std::min(albedo * light, 1.0) * 255.0)); };
    return {byte(0.9), byte(0.45), byte(0.3)};
}

// The pixels of the rectangle farther than the tolerance from the colour.
int Off(const PictureImage& image, const Rect& r, PictureColour want, std::string& first)
{
    int off = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - want.r) > kTolerance || std::abs(p[1] - want.g) > kTolerance ||
                std::abs(p[2] - want.b) > kTolerance)
            {
                if (off++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(p[0]) + " " +
                            std::to_string(p[1]) + " " + std::to_string(p[2]);
            }
        }
    return off;
}

struct Play
{
    const char* name;
    std::vector<std::string> options;
    const char* path; // as the script logs the camera's
};
} // namespace forward_leftover_on_screen

TEST(ForwardLeftoverOnScreen, AForwardObjectUnderADeferredCameraIsLitByTheSunOnEveryPath)
{
    using namespace forward_leftover_on_screen;
    XvfbDisplay display(800, 600);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(std::filesystem::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(),
                                                "ForwardLeftoverOnScreen");
    ASSERT_FALSE(work.path.empty());
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER_PROGRAM, QUELT_FORWARD_LEFTOVER_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    const Rect cube = OnScreen(-2.5, -1.5, -0.5, 0.5, 1.5, 4);
    const Rect box = OnScreen(1.5, 2.5, -1.0, 1.0, 1.5, 4);
    const PictureColour lit = LitTop();
    const Play plays[] = {
        {"forward", {"-force-glcore", "-path", "forward"}, "Forward"},
        {"deferred", {"-force-glcore", "-path", "deferred"}, "DeferredShading"},
        {"deferred-threaded", {"-force-glcore", "-force-gfx-mt", "-path", "deferred"}, "DeferredShading"},
    };
    for (const Play& play : plays)
    {
        SCOPED_TRACE(play.name);
        const fs::path log = work.path / (std::string("player-") + play.name + ".log");
        const fs::path shot = work.path / (std::string("shot-") + play.name + ".png");
        std::vector<std::string> arguments = {work.Player().string(),
                                              "-logfile",
                                              log.string(),
                                              "-screen-fullscreen",
                                              "0",
                                              "-screen-width",
                                              std::to_string(forward_leftover_on_screen::kWidth),
                                              "-screen-height",
                                              std::to_string(forward_leftover_on_screen::kHeight),
                                              "-shot",
                                              shot.string()};
        arguments.insert(arguments.end(), play.options.begin(), play.options.end());
        ChildProcess child(arguments);
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(on_screen_game::kScriptLineSeconds + 30.0), 0);
        const std::string text = on_screen_game::ReadText(log);
        EXPECT_NE(text.find(std::string("ForwardLeftover started on 17 ") + play.path + "\n"), std::string::npos)
            << text;
        const PictureImage image = DecodePicturePng(shot.string());
        ASSERT_EQ(image.width, forward_leftover_on_screen::kWidth) << "no screenshot; the log:\n" << text;
        ASSERT_EQ(image.height, forward_leftover_on_screen::kHeight);
        std::string first;
        EXPECT_EQ(Off(image, cube, lit, first), 0) << "the cube's top: " << first << "; the screenshot " << shot;
        first.clear();
        EXPECT_EQ(Off(image, box, lit, first), 0) << "the combined box's top: " << first << "; the screenshot " << shot;
    }
}
