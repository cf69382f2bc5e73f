// The lit game of Tests/LegacyOpenGLPicture/Game (a lit cube with a checker
// texture its script makes, a tinted lit cube, and a quad showing a render
// texture a second camera draws into) played windowed on a private Xvfb, on
// the OpenGL Core device ("-force-glcore") and on the Direct3D 9 device
// ("-force-d3d9", the Direct3D 9 stand-in drawing through our Direct3D 11
// layer over vkd3d on Mesa's software Vulkan device). The script asks for a
// screenshot at its fifth frame and quits at its twelfth. The screenshots
// must agree within 3 of 255 per channel on all but 1% of the pixels and show
// more than the background, and the two players' draw lists (mesh, material,
// pass, render state) must be equal; both players end by themselves with code 0, the
// Direct3D 9 one says it made that device and reports no program or script
// failure and no object alive at the device's release. A second play has the
// stand-in answer its third present with a lost device and the first test
// of the cooperative level with "not reset": the player releases its render
// textures, resets the device and plays to its end with a screenshot. That
// picture is not compared: the script's render texture, released with the
// others, takes the "Eye" camera back to the back buffer (with an error), so
// the texture is not drawn again and the quad showing it samples another.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/DrawListCompare.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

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

struct Play
{
    int exitCode = -1;
    std::string log;
    PictureImage shot;
    // The player's draw list, one line per draw.
    std::vector<std::string> draws;
};

Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option, const std::string& name)
{
    Play play;
    const fs::path log = work.path / ("player-" + name + ".log");
    const fs::path shot = work.path / ("shot-" + name + ".png");
    const fs::path draws = work.path / ("draws-" + name + ".txt");
    std::error_code ignored;
    fs::remove(draws, ignored);
    setenv("QUELT_DRAW_LIST", draws.c_str(), 1);
    ChildProcess game({work.Player().string(), "-logfile", log.string(), "-screen-fullscreen", "0", "-screen-width",
                       std::to_string(kWindowWidth), "-screen-height", std::to_string(kWindowHeight), option, "-shot",
                       shot.string()});
    unsetenv("QUELT_DRAW_LIST");
    if (!game.Started())
        return play;
    play.exitCode = game.Wait(on_screen_game::kScriptLineSeconds + 30.0);
    play.draws = draw_list::Read(draws.string());
    play.log = on_screen_game::ReadText(log);
    play.shot = DecodePicturePng(shot.string());
    return play;
}

// The lit game on the Core device, then on the Direct3D 9 device with the
// stand-in's script (empty: none); the two screenshots compared.
void ExpectTheDirect3D9ScreenshotMatchesTheCoreOne(const std::string& name, const char* d3d9Script,
                                                   const std::vector<std::string>& expectedLines, bool comparePictures)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_LIT_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    unsetenv("QUELT_D3D9_SCRIPT");
    const Play core = PlayWith(work, "-force-glcore", "core");
    if (d3d9Script[0] != '\0')
        setenv("QUELT_D3D9_SCRIPT", d3d9Script, 1);
    const Play d3d9 = PlayWith(work, "-force-d3d9", name);
    unsetenv("QUELT_D3D9_SCRIPT");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d9.exitCode, 0) << d3d9.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d9.shot.width, 0) << "no screenshot on the Direct3D 9 device; the log:\n" << d3d9.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(d3d9.shot, core.shot, QUELT_PICTURE_DIR, "Legacy-" + name + "-screenshot");

    // The Direct3D 9 device was the one made, and drew without failures.
    EXPECT_NE(d3d9.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find("Direct3D:\n    Version:  Direct3D 9.0c"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find("Legacy started on 1 render textures True"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find("Legacy quitting"), std::string::npos) << d3d9.log;
    for (const std::string& line : expectedLines)
        EXPECT_NE(d3d9.log.find(line), std::string::npos) << line << " not in the log:\n" << d3d9.log;
    for (const char* failure : {"refusing creation", "D3D shader create error", "refused", "failed to create",
                                "Exception", "leak: ", "D3D device reset failed", "is not a Direct3D 9 program"})
        EXPECT_EQ(d3d9.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d9.log;

    EXPECT_EQ(d3d9.shot.width, kWindowWidth);
    EXPECT_EQ(d3d9.shot.height, kWindowHeight);
    if (!comparePictures)
        return;
    // Both devices were asked for the same draws (mesh, material, pass and
    // render state), frame by frame.
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    EXPECT_EQ(draw_list::Compare(core.draws, d3d9.draws), "") << "the draw lists are in " << work.path;
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, d3d9.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
}
} // namespace

TEST(D3D9OnScreen, TheDirect3D9DevicesScreenshotMatchesTheCoreDevicesOfTheLitGame)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne("d3d9", "", {}, true);
}

TEST(D3D9OnScreen, ADeviceLostAtTheThirdPresentIsResetAndTheGamePlaysOn)
{
    // D3DERR_DEVICELOST, then D3DERR_DEVICENOTRESET; the reset succeeds only
    // once the render texture's default-pool surfaces are gone.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne("d3d9-lost", "Present=0,0,0x88760868;TestCooperativeLevel=0x88760869",
                                                  {"HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\n"
                                                   "ResetD3DDevice\ndev->Reset\nD3Dwindow device not lost anymore\n",
                                                   "Releasing render texture that is set as Camera.targetTexture!"},
                                                  false);
}
