// One described game (Game/Game.json here) played in a window on a private
// Xvfb, drawn by Mesa through the core profile: a camera over a floor with a
// red lit material, the floor the one renderer of a realtime GI system of
// 16 x 8 texels (an albedo of 8 x 4). The script gives the floor a quad
// whose realtime UVs span the system and whose second UV set spans its
// middle half, and turns the GI debug view on at the albedo once the test
// asks. The expected picture is made here from the capture without the
// view: the albedo framed in the lower left corner at the size the view
// fits to the screen, red as the meta pass keeps it, inside a white frame
// one pixel wide; the rest of the screen as it was. The capture with the
// view must match the texture, the frame and the rest of the screen each
// within 3 of 255 on all but 1% of their pixels (the outline of the floor's
// bounds in the world is what may differ in the rest); the layout of the
// second UV set must show over the texture in its colour, inside the square
// that set spans and nowhere else. Both pictures are kept in the work
// folder, and in QUELT_ARTIFACT_DIR when CI collects pictures.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace gi_debug_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;

// The description's system of 16 x 8 texels has an albedo of half its size.
constexpr int kAlbedoWidth = 8, kAlbedoHeight = 4;
// The meta pass keeps albedo below the GI's largest output value, 0.97; the
// 8-bit target rounds it.
const uint8_t kRed[3] = {uint8_t(std::lround(0.97 * 255.0)), 0, 0};
const uint8_t kWhite[3] = {255, 255, 255};
// The layout's colour, (125, 176, 250) at 95 of 255, blended over the red.
uint8_t BlendOverRed(int layout, int red)
{
    const double a = 95.0 / 255.0;
    return uint8_t(std::lround(layout * a + red * (1.0 - a)));
}
const uint8_t kLayoutOverRed[3] = {BlendOverRed(125, kRed[0]), BlendOverRed(176, 0), BlendOverRed(250, 0)};

// The texture's place: fitted into the screen less 10 pixels each way with
// the texture's aspect, 5 pixels in from the lower left corner (rows of the
// capture count from the top); the frame one pixel round it.
struct Rect
{
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1) in capture rows
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    int Pixels() const { return (x1 - x0) * (y1 - y0); }
};

Rect TextureRect()
{
    const float aspect = float(kAlbedoHeight) / float(kAlbedoWidth);
    const int h = std::min(int(float(kWidth - 10) * aspect), kHeight - 10);
    const int w = int(float(h) / aspect);
    return Rect{5, kHeight - 5 - h, 5 + w, kHeight - 5};
}

Rect FrameRect()
{
    const Rect t = TextureRect();
    return Rect{t.x0 - 1, t.y0 - 1, t.x1 + 1, t.y1 + 1};
}

bool Near(const uint8_t* pixel, const uint8_t* want)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(pixel[c]) - int(want[c])) > kTolerance)
            return false;
    return true;
}

// The capture without the view with the framed texture painted in.
PictureImage Expected(const PictureImage& without)
{
    PictureImage expected = without;
    const Rect texture = TextureRect(), frame = FrameRect();
    for (int y = frame.y0; y < frame.y1; ++y)
        for (int x = frame.x0; x < frame.x1; ++x)
        {
            uint8_t* p = &expected.pixels[(size_t(y) * size_t(kWidth) + size_t(x)) * 4];
            std::memcpy(p, texture.Contains(x, y) ? kRed : kWhite, 3);
        }
    return expected;
}

// The square the floor's second UV set (0.25 to 0.75 both ways) spans over
// the texture, at the identity scale and offset of a renderer that covers
// its whole system, grown by a pixel for the rasteriser's edges.
Rect LayoutRect()
{
    const Rect t = TextureRect();
    const double w = t.x1 - t.x0, h = t.y1 - t.y0;
    return Rect{t.x0 + int(std::floor(0.25 * w)) - 1, t.y0 + int(std::floor(0.25 * h)) - 1,
                t.x0 + int(std::ceil(0.75 * w)) + 1, t.y0 + int(std::ceil(0.75 * h)) + 1};
}

// How the capture with the view stands against the expected picture, per
// region. The layout is drawn in wireframe where the device has it and
// filled where it has not (the core device): either way its pixels stay in
// its square, and its edges show in its colour.
struct Regions
{
    int texturePixels = 0, textureDiffering = 0, layout = 0, strayLayout = 0;
    int framePixels = 0, frameDiffering = 0;
    int restPixels = 0, restDiffering = 0;

    bool Matches() const
    {
        const Rect square = LayoutRect();
        const int perimeter = 2 * ((square.x1 - square.x0) + (square.y1 - square.y0));
        return texturePixels > 0 && textureDiffering <= kAllowedShare * texturePixels &&
               frameDiffering <= kAllowedShare * framePixels && restDiffering <= kAllowedShare * restPixels &&
               strayLayout == 0 && layout >= perimeter * 9 / 10;
    }
};

Regions Compare(const PictureImage& expected, const PictureImage& captured)
{
    Regions out;
    if (captured.width != kWidth || captured.height != kHeight)
        return out;
    const Rect texture = TextureRect(), frame = FrameRect(), square = LayoutRect();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const bool near = Near(captured.At(x, y), expected.At(x, y));
            if (square.Contains(x, y))
                out.layout += Near(captured.At(x, y), kLayoutOverRed) ? 1 : 0;
            else if (texture.Contains(x, y))
            {
                ++out.texturePixels;
                out.textureDiffering += near ? 0 : 1;
                out.strayLayout += Near(captured.At(x, y), kLayoutOverRed) ? 1 : 0;
            }
            else if (frame.Contains(x, y))
            {
                ++out.framePixels;
                out.frameDiffering += near ? 0 : 1;
            }
            else
            {
                ++out.restPixels;
                out.restDiffering += near ? 0 : 1;
            }
        }
    return out;
}

TEST(GIDebugOnScreen, TheAlbedoOfTheRedFloorIsFramedInTheCornerOverAnUnchangedPicture)
{
    XvfbDisplay display{kWidth, kHeight};
    SKIP_WITHOUT_XVFB(display);
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "gi-debug");
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_GI_DEBUG_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();

    // The fitted size the view computes for this screen and texture.
    const Rect texture = TextureRect();
    ASSERT_EQ(texture.x1 - texture.x0, 630);
    ASSERT_EQ(texture.y1 - texture.y0, 315);

    ChildProcess child(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, {"-force-glcore"}));
    ASSERT_TRUE(child.Started()) << "the player did not start";
    std::string log =
        on_screen_game::WaitForLogLine(work.Log(), "GI debug view off", child, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(log.find("GI debug view off"), std::string::npos) << log;

    // Without the view: two captures in a row alike, of a drawn window.
    PictureImage without, last;
    on_screen_game::CaptureUntilMatch(screen, child, 30.0, without,
                                      [&](const PictureImage& image)
                                      {
                                          if (image.width != kWidth || image.height != kHeight)
                                              return false;
                                          // A window not drawn yet is one colour.
                                          bool drawn = false;
                                          for (int y = 0; y < image.height && !drawn; y += 8)
                                              for (int x = 0; x < image.width && !drawn; x += 8)
                                                  drawn = std::memcmp(image.At(x, y), image.At(0, 0), 3) != 0;
                                          const bool same =
                                              drawn && last.width > 0 && CompareImages(last, image, 0).differing == 0;
                                          last = image;
                                          return same;
                                      });
    ASSERT_EQ(without.width, kWidth) << "no window of the game's size; log:\n" << on_screen_game::ReadText(work.Log());
    // The floor must show outside the corner, where the view leaves the
    // picture as it was.
    int floorRed = 0;
    const Rect frame = FrameRect();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            if (frame.Contains(x, y))
                continue;
            const uint8_t* p = without.At(x, y);
            floorRed += p[0] > 40 && p[1] < 10 && p[2] < 10 ? 1 : 0;
        }
    EXPECT_GT(floorRed, kWidth * kHeight / 20) << "the red floor does not show";

    std::ofstream(work.DataFolder() / "gi-debug").put('\n');
    log = on_screen_game::WaitForLogLine(work.Log(), "GI debug view on", child, on_screen_game::kScriptLineSeconds);
    EXPECT_NE(log.find("GI debug view on: type 1, cycling True, paused True"), std::string::npos) << log;

    const PictureImage expected = Expected(without);
    PictureImage captured;
    Regions regions;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, 60.0, captured,
                                                           [&](const PictureImage& image)
                                                           {
                                                               regions = Compare(expected, image);
                                                               return regions.Matches();
                                                           });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, expected, work.path, "gi-debug");
    EXPECT_TRUE(matched) << "texture " << regions.textureDiffering << " of " << regions.texturePixels
                         << " differ, layout over it " << regions.layout << " pixels (" << regions.strayLayout
                         << " outside its square), frame " << regions.frameDiffering << " of " << regions.framePixels
                         << ", the rest " << regions.restDiffering << " of " << regions.restPixels << "; pictures in "
                         << work.path;
    log = on_screen_game::ReadText(work.Log());
    EXPECT_EQ(log.find("Unable to find shaders"), std::string::npos) << log;
    EXPECT_EQ(log.find("does not have Meta pass"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
}
} // namespace gi_debug_on_screen
