// The image-effects game on screen: the game builder makes the game of
// Tools/GameBuilder/TestGames/ImageEffects (the demo's camera, cube and sun;
// the camera carries a script whose OnRenderImage blits through the team's
// invert material, and a script loads the cube's texture from the demo's
// PNG with LoadImage) in a folder of the test's own, the player plays it in
// a 640 x 480 window, and the window must match the bare-GL reference of the
// demo scene inverted on the CPU: every channel within 3/255 on all but
// 0.5% of the pixels. The script's screenshot, decoded, must match the
// window the same way. Both images are kept as artefacts.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Named, as the first-frame test's helpers share a unity batch with these.
namespace image_effects_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rectangle of the image.
PictureImage Crop(const PictureImage& image, const PictureRect& rect)
{
    PictureImage out;
    if (image.width < rect.x + rect.width || image.height < rect.y + rect.height)
        return out;
    out.width = rect.width;
    out.height = rect.height;
    for (int y = 0; y < rect.height; ++y)
    {
        const uint8_t* row = image.At(rect.x, rect.y + y);
        out.pixels.insert(out.pixels.end(), row, row + size_t(rect.width) * 4);
    }
    return out;
}

// The cube covers some 45 x 45 pixels around the middle, and is held on its
// own to the whole window's share: the reference samples its texture with
// the anisotropy the player's default quality forces, so even its
// foreshortened faces pick the same mip levels. A question mark, a missing
// texture or a texture sampled another way differs over much of it.
const PictureRect kCubeArea = {280, 230, 80, 80};
constexpr double kCubeAllowedShare = kAllowedShare;

void PlayAndCompare()
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::OwnFolder folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(), "ImageEffectsOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built =
        on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, QUELT_IMAGE_EFFECTS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    const fs::path data = folder.DataFolder();
    std::error_code copyError;
    fs::create_directories(data / "StreamingAssets", copyError);
    fs::copy_file(fs::path(QUELT_DEMO_TEXTURE), data / "StreamingAssets" / "CubeTexture.png", copyError);
    ASSERT_FALSE(copyError) << copyError.message();

    // The reference before the player starts: the demo's frame, inverted.
    ReferenceImage reference;
    std::string error;
    ASSERT_TRUE(RenderDemoReferenceImage(kWidth, kHeight, reference, &error)) << error;
    for (size_t i = 0; i < reference.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            reference.pixels[i + c] = uint8_t(255 - reference.pixels[i + c]);

    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    const fs::path log = folder.Log();
    const fs::path shot = folder.path / "shot.png";
    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight, {"-shot", shot.string()}));
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    const Clock::time_point start = Clock::now();
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, kMatchSeconds, captured,
                                                           [&](const PictureImage& image)
                                                           {
                                                               difference = CompareImages(reference, image, kTolerance);
                                                               return difference.Matches(kAllowedShare) &&
                                                                      CompareImages(Crop(reference, kCubeArea),
                                                                                    Crop(image, kCubeArea), kTolerance)
                                                                          .Matches(kCubeAllowedShare);
                                                           });
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("image-effects-player.png"), captured));
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("image-effects-reference.png"), reference));
    }
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ (largest "
                         << difference.largest << "); the last capture is "
                         << FirstFrameArtifactPath("image-effects-player.png") << ", the log " << log.string();

    // The screenshot: asked for at the tenth frame, written by the writer
    // thread; it decodes once the file is whole.
    PictureImage screenshot;
    while (SecondsSince(start) < kMatchSeconds + 10.0 && child.Running())
    {
        if (ReadText(log).find("Effects screenshot taken") != std::string::npos && fs::exists(shot))
        {
            screenshot = DecodePicturePng(shot.string());
            if (screenshot.width > 0)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(screenshot.width, 0) << "no screenshot at " << shot.string() << "; the log " << log.string();
    std::error_code ignored;
    fs::copy_file(shot, FirstFrameArtifactPath("image-effects-screenshot.png"), fs::copy_options::overwrite_existing,
                  ignored);
    const ImageDifference shotDifference = CompareImages(captured, screenshot, kTolerance);
    EXPECT_TRUE(shotDifference.Matches(kAllowedShare))
        << shotDifference.differing << " of " << shotDifference.pixels << " pixels differ (largest "
        << shotDifference.largest << ", same size " << shotDifference.sameSize << ")";
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("Effects loaded True 8 8 5"), std::string::npos) << log.string();

    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << "exit code after SIGINT";
    if (!::testing::Test::HasFailure())
        folder.Remove();
}
} // namespace image_effects_on_screen

TEST(ImageEffectsOnScreen, AnInvertEffectOverALoadedTextureMatchesTheInvertedReferenceAndTheScreenshot)
{
    image_effects_on_screen::PlayAndCompare();
}
