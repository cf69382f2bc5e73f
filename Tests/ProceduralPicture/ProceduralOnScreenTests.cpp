// A procedural material on the demo's cube, played in a window on a private
// Xvfb and drawn by Mesa: not generated at load, its diffuse output shows
// the 1 x 1 opaque blue placeholder, lit by the sun through the lit shader;
// generated at load, the kit's fill of its tint. The reference is the demo scene drawn with bare OpenGL, its
// texture replaced by one blue texel: every channel within 3 of 255 on all
// but 0.5% of the pixels, and on all but a tenth of the cube's own (its
// edge).

#include "Tests/FirstFrame/DemoReferenceScene.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>
#include <string>

namespace procedural_on_screen
{
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
// Of the cube's own pixels: its silhouette's edge.
constexpr double kAllowedCubeShare = 0.1;

// The demo scene with the cube's texture one texel of the colour.
bool RenderCube(const std::vector<uint8_t>& texel, ReferenceImage& image, std::string* error)
{
    DemoReferenceScene scene;
    if (!MakeDemoReferenceScene(scene, error))
        return false;
    scene.textureWidth = scene.textureHeight = 1;
    scene.textureLevels = {texel};
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kOffscreen, kWidth, kHeight, error))
        return false;
    frame.DrawFrame();
    image = frame.ReadFrame();
    for (size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = 255;
    return true;
}

void PlayAndCompare(const char* game, const std::vector<uint8_t>& texel, int tolerance, const char* name)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, name);
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    ReferenceImage reference;
    std::string error;
    ASSERT_TRUE(RenderCube(texel, reference, &error)) << error;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess player(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight));
    ASSERT_TRUE(player.Started());
    // The cube is small in the window: its own pixels (those the
    // reference does not leave at the background) must match as well.
    const uint8_t* background = reference.pixels.data();
    std::vector<size_t> cube;
    for (size_t i = 0; i < reference.pixels.size(); i += 4)
        if (std::abs(int(reference.pixels[i]) - background[0]) +
                std::abs(int(reference.pixels[i + 1]) - background[1]) +
                std::abs(int(reference.pixels[i + 2]) - background[2]) >
            3 * tolerance)
            cube.push_back(i);
    ASSERT_GT(cube.size(), 200u) << "the reference shows no cube";
    ImageDifference difference;
    size_t cubeDiffering = 0;
    PictureImage captured;
    on_screen_game::CaptureUntilMatch(
        screen, player, 30.0, captured,
        [&](const PictureImage& image)
        {
            difference = CompareImages(reference, image, tolerance);
            if (image.width != reference.width || image.height != reference.height)
                return false;
            cubeDiffering = 0;
            for (size_t i : cube)
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(image.pixels[i + c]) - int(reference.pixels[i + c])) > tolerance)
                    {
                        ++cubeDiffering;
                        break;
                    }
            return difference.Matches(kAllowedShare) && cubeDiffering <= cube.size() * kAllowedCubeShare;
        });
    if (captured.width > 0)
        on_screen_game::KeepPictures(captured, reference, work.path, name);
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(kAllowedShare)) << difference.differing << " of " << difference.pixels
                                                   << " pixels differ (largest " << difference.largest << ")";
    EXPECT_LE(cubeDiffering, cube.size() * kAllowedCubeShare)
        << cubeDiffering << " of the cube's " << cube.size() << " pixels differ; pictures in " << work.path;
    player.Signal(SIGINT);
    EXPECT_EQ(player.Wait(15.0), 0) << "exit code after SIGINT";
    EXPECT_EQ(on_screen_game::ReadText(work.Log()).find("Exception"), std::string::npos);
}

TEST(ProceduralOnScreen, TheCubeShowsTheBluePlaceholderLit)
{
    // A material not generated at load keeps the placeholder: FF 00 00 FF
    // in ARGB order.
    PlayAndCompare(QUELT_PROCEDURAL_PICTURE_GAME, {0, 0, 255}, kTolerance, "placeholder");
}

TEST(ProceduralOnScreen, TheCubeShowsItsGeneratedTexture)
{
    // The kit's fill of the tint (0.9, 0.5, 0.1), each channel rounded to
    // 8 bits, generated at load.
    PlayAndCompare(QUELT_PROCEDURAL_GENERATED_GAME, {230, 128, 26}, 2, "generated");
}
} // namespace procedural_on_screen
