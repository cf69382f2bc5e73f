// A game drawing into a second display, played windowed on a private Xvfb
// whose process is told of two monitors (QUELT_MONITORS: 640 x 480 at the
// origin, the primary one, and 300 x 150 right of it), on the Direct3D 11
// ("-force-d3d11") and Direct3D 9 ("-force-d3d9") devices. Its script
// activates display 1 and sends the side camera there: an orthographic
// camera of size 1, clearing to its own colour, looking straight at a unit
// cube, whose front face is then a square of 150 / 2 pixels in the middle of
// display 1's 300 x 150 window (a camera that took display 0's 4:3 shape or
// size would draw it elsewhere or stretched). The main camera draws its lit
// cube on display 0. The test reads both X windows while the game runs:
// display 1's is the display's size, the side camera's colour around the
// square and one flat face colour inside it; display 0's shows the main
// camera's background and cube and none of the side camera's colour at
// display 0's size (the player's window, asked for at 320 x 240, covers
// display 0 once a second display is activated), and is the picture of the
// script's screenshot, which is display 0's. The Vulkan validation layer is
// on; the log holds none of its messages but vkd3d's own.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// The window asked for; activating display 1 turns the player to several
// displays, and its window then covers display 0.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kMainWidth = 640;
constexpr int kMainHeight = 480;
constexpr int kSideX = 640;
constexpr int kSideWidth = 300;
constexpr int kSideHeight = 150;
constexpr const char* kMonitors = "640x480+0+0,300x150+640+0";
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;

PictureColour FromLinear(float r, float g, float b)
{
    auto channel = [](float value) { return uint8_t(std::lround(value * 255.0f)); };
    return {channel(r), channel(g), channel(b)};
}
// The two cameras' backgrounds, as the game describes them.
const PictureColour kMainBackground = FromLinear(0.1f, 0.2f, 0.3f);
const PictureColour kSideBackground = FromLinear(0.8f, 0.5f, 0.2f);

bool Near(const uint8_t* pixel, const PictureColour& colour, int tolerance)
{
    return std::abs(pixel[0] - colour.r) <= tolerance && std::abs(pixel[1] - colour.g) <= tolerance &&
           std::abs(pixel[2] - colour.b) <= tolerance;
}

// The mapped top-level window at that place and of that size, 0 when none.
unsigned long FindWindowAt(const WindowCapture& screen, int x, int y, int width, int height)
{
    Display* display = screen.GetDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    unsigned long found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            attributes.x == x && attributes.y == y && attributes.width == width && attributes.height == height)
            found = children[i];
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// The mapped top-level windows, "x,y WxH" each, for a failure's message.
std::string DescribeWindows(const WindowCapture& screen)
{
    Display* display = screen.GetDisplay();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::string text;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return text;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            text += " " + std::to_string(attributes.x) + "," + std::to_string(attributes.y) + " " +
                    std::to_string(attributes.width) + "x" + std::to_string(attributes.height);
    }
    if (children != nullptr)
        XFree(children);
    return text;
}

// What is wrong with display 1's picture, empty when nothing: the side
// background everywhere but a square of side h / 2 (the cube's face at
// orthographic size 1) around the middle, which is one colour away from the
// background; two pixels either side of the square's edges are not looked
// at.
std::string SideProblem(const PictureImage& side)
{
    if (side.width != kSideWidth || side.height != kSideHeight)
        return "display 1's window is " + std::to_string(side.width) + " x " + std::to_string(side.height);
    const double half = kSideHeight / 4.0;
    const double cx = kSideWidth / 2.0, cy = kSideHeight / 2.0;
    const uint8_t* face = side.At(kSideWidth / 2, kSideHeight / 2);
    const PictureColour faceColour{face[0], face[1], face[2]};
    if (Near(face, kSideBackground, 10))
        return "no cube in the middle of display 1";
    size_t wrong = 0;
    std::string first;
    for (int y = 0; y < side.height; ++y)
        for (int x = 0; x < side.width; ++x)
        {
            const double dx = std::abs(x + 0.5 - cx), dy = std::abs(y + 0.5 - cy);
            const bool inside = dx < half - 2 && dy < half - 2;
            const bool outside = dx > half + 2 || dy > half + 2;
            if (!inside && !outside)
                continue;
            if (Near(side.At(x, y), inside ? faceColour : kSideBackground, kTolerance))
                continue;
            if (wrong++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(side.At(x, y)[0]) + " " + std::to_string(side.At(x, y)[1]) + " " +
                        std::to_string(side.At(x, y)[2]);
        }
    return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels of display 1 are wrong, first " + first;
}

std::string MainProblem(const PictureImage& main)
{
    if (main.width != kMainWidth || main.height != kMainHeight)
        return "display 0's picture is " + std::to_string(main.width) + " x " + std::to_string(main.height);
    for (const auto& corner : {std::pair{0, 0}, std::pair{kMainWidth - 1, 0}, std::pair{0, kMainHeight - 1},
                               std::pair{kMainWidth - 1, kMainHeight - 1}})
        if (!Near(main.At(corner.first, corner.second), kMainBackground, kTolerance))
            return "a corner of display 0 is not the main camera's background";
    if (PixelsAwayFrom(main, kMainBackground, kTolerance) < size_t(kMainWidth * kMainHeight / 50))
        return "display 0 shows hardly more than the main camera's background";
    if (PixelsAwayFrom(main, kSideBackground, kTolerance) != size_t(main.width) * size_t(main.height))
        return "display 0 shows the side camera's background";
    return std::string();
}

void ExpectTheSecondDisplayShowsTheSideCamera(const char* option, const std::string& name, int deviceType)
{
    XvfbDisplay display(1024, 768);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    const fs::path shotPath = work.path / "shot.png";
    const fs::path done = work.path / "done";
    setenv("QUELT_MONITORS", kMonitors, 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    ChildProcess game(on_screen_game::WindowedPlayerArguments(
        work, kWindowWidth, kWindowHeight, {option, "-shot", shotPath.string(), "-done", done.string()}));
    unsetenv("QUELT_MONITORS");
    unsetenv("VK_INSTANCE_LAYERS");
    ASSERT_TRUE(game.Started());
    std::string log = on_screen_game::WaitForLogLine(work.Log(), "SecondDisplay screenshot asked", game,
                                                     on_screen_game::kScriptLineSeconds);
    ASSERT_NE(log.find("SecondDisplay screenshot asked"), std::string::npos) << log;

    // Both windows read until they show what they should (the software
    // rasteriser may take a few frames), at most half a minute.
    PictureImage side, main;
    std::string sideProblem = "display 1 has no window", mainProblem = "display 0 has no window";
    const auto start = std::chrono::steady_clock::now();
    while (game.Running() && on_screen_game::SecondsSince(start) < 30.0 &&
           !(sideProblem.empty() && mainProblem.empty()))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const unsigned long window = FindWindowAt(screen, kSideX, 0, kSideWidth, kSideHeight))
        {
            side = screen.Capture(window);
            sideProblem = SideProblem(side);
        }
        main = screen.CaptureLargestWindow();
        mainProblem = MainProblem(main);
    }
    const std::string windows = DescribeWindows(screen);
    std::ofstream(done.string()) << "done\n";
    const int exitCode = game.Wait(on_screen_game::kScriptLineSeconds);
    log = on_screen_game::ReadText(work.Log());
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    if (side.width > 0)
        WriteReferencePng((fs::path(QUELT_PICTURE_DIR) / ("display1-" + name + ".png")).string(), side);

    EXPECT_EQ(exitCode, 0) << log;
    EXPECT_NE(log.find("SecondDisplay started on " + std::to_string(deviceType) + " with 2 displays"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("SecondDisplay display 1 is 300 x 150"), std::string::npos) << log;
    EXPECT_NE(log.find("SecondDisplay quitting"), std::string::npos) << log;
    // Not "refused": the Direct3D 9 stand-in refuses, once a frame, a
    // viewport of display 0's size set while display 1 is drawn.
    for (const char* failure : {"Exception", "failed to create", "leak: ", "is not used", "Failed to capture"})
        EXPECT_EQ(log.find(failure), std::string::npos) << failure << " in the log:\n" << log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(log), "") << log;
    EXPECT_EQ(sideProblem, "") << "pictures in " << QUELT_PICTURE_DIR << "; the log:\n" << log;
    EXPECT_EQ(mainProblem, "") << "windows:" << windows << "; pictures in " << QUELT_PICTURE_DIR;

    // The screenshot is display 0's picture.
    const PictureImage shot = DecodePicturePng(shotPath.string());
    ASSERT_GT(shot.width, 0) << "no screenshot; the log:\n" << log;
    on_screen_game::KeepPictures(shot, main, QUELT_PICTURE_DIR, "display0-" + name + "-screenshot");
    EXPECT_EQ(MainProblem(shot), "");
    const ImageDifference difference = CompareImages(main, shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << ")";
}
} // namespace

TEST(SecondDisplayOnScreen, TheSideCameraDrawsIntoDisplayOneOnDirect3D11)
{
    ExpectTheSecondDisplayShowsTheSideCamera("-force-d3d11", "d3d11", 2);
}

TEST(SecondDisplayOnScreen, TheSideCameraDrawsIntoDisplayOneOnDirect3D9)
{
    ExpectTheSecondDisplayShowsTheSideCamera("-force-d3d9", "d3d9", 1);
}
