// The game in Tests/LegacyOpenGLPicture/Game played windowed on a private
// Xvfb twice, once on the legacy OpenGL device ("-force-opengl") and once on
// the OpenGL Core device ("-force-glcore"), both drawn by Mesa: a lit cube
// with a checker texture its script makes, a tinted lit cube, and a quad
// showing a render texture a second camera draws into. Its script asks for
// a screenshot at its fifth frame and quits at its twelfth, after giving
// back its render texture and texture. The two screenshots must agree
// within 3 of 255 per channel on all but 1% of the pixels, and show more
// than the background; both players end by themselves with code 0, and the
// legacy one says which device it made and reports no shader, GL or script
// failure on the way.

#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
// The main camera's background, as the game describes it.
const PictureColour kBackground{26, 51, 77};

// The PNG as RGBA, top row first; empty when it does not decode.
PictureImage DecodePng(const fs::path& path)
{
    PictureImage image;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return image;
    png.format = PNG_FORMAT_RGBA;
    image.width = int(png.width);
    image.height = int(png.height);
    image.pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return PictureImage();
    return image;
}

// The pixels further than the tolerance from the background.
size_t PixelsOffTheBackground(const PictureImage& image)
{
    size_t count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            if (std::abs(p[0] - kBackground.r) > kTolerance || std::abs(p[1] - kBackground.g) > kTolerance ||
                std::abs(p[2] - kBackground.b) > kTolerance)
                ++count;
        }
    return count;
}

struct Play
{
    int exitCode = -1;
    std::string log;
    PictureImage shot;
};

// One play to its end with the device option; the screenshot decoded.
Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option)
{
    Play play;
    const fs::path log = work.path / ("player" + option + ".log");
    const fs::path shot = work.path / ("shot" + option + ".png");
    ChildProcess game({work.Player().string(), "-logfile", log.string(), "-screen-fullscreen", "0", "-screen-width",
                       std::to_string(kWindowWidth), "-screen-height", std::to_string(kWindowHeight), option, "-shot",
                       shot.string()});
    if (!game.Started())
        return play;
    play.exitCode = game.Wait(on_screen_game::kScriptLineSeconds + 30.0);
    play.log = on_screen_game::ReadText(log);
    play.shot = DecodePng(shot);
    return play;
}
} // namespace

TEST(LegacyOpenGLOnScreen, TheLegacyDevicesScreenshotMatchesTheCoreDevicesOfTheSameGame)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_LEGACY_GL_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    const Play core = PlayWith(work, "-force-glcore");
    const Play legacy = PlayWith(work, "-force-opengl");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(legacy.exitCode, 0) << legacy.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(legacy.shot.width, 0) << "no screenshot on the legacy device; the log:\n" << legacy.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(legacy.shot, core.shot, QUELT_PICTURE_DIR, "legacy-opengl-screenshot");

    // The legacy device was the one made, at its level, with its programs.
    EXPECT_NE(legacy.log.find("Forcing GfxDevice: OpenGL\n"), std::string::npos) << legacy.log;
    EXPECT_NE(legacy.log.find("Legacy started on 0 render textures True"), std::string::npos) << legacy.log;
    EXPECT_NE(legacy.log.find("Legacy quitting"), std::string::npos) << legacy.log;
    for (const char* failure : {"GpuProgram creation error", "GLSL shader load error", "GLSL program load error",
                                "Unrecognized vertex attribute", "OPENGL ERROR", "GLDebug: OpenGL: error",
                                "Destroying active render texture", "Exception"})
        EXPECT_EQ(legacy.log.find(failure), std::string::npos) << failure << " in the log:\n" << legacy.log;

    EXPECT_EQ(legacy.shot.width, kWindowWidth);
    EXPECT_EQ(legacy.shot.height, kWindowHeight);
    EXPECT_GT(PixelsOffTheBackground(core.shot), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, legacy.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
}
