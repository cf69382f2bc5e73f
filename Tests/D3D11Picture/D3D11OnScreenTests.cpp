// Games played windowed on a private Xvfb twice, once on the OpenGL Core
// device ("-force-glcore") and once on the Direct3D 11 device ("-force-d3d11",
// our Direct3D 11 layer over vkd3d on Mesa's software Vulkan device with the
// validation layer on): the lit game in Tests/LegacyOpenGLPicture/Game (a lit
// cube with a checker texture its script makes, a tinted lit cube, and a quad
// showing a render texture a second camera draws into) and the
// vertex-coloured game of Tests/D3D12Picture (a strip whose mesh the script
// makes, coloured from red to blue through the vertex-colour shader) and its
// point-lit, spot-lit and screen-space shadowed games beside it (a lit cube
// on a lit floor under an orange point light for the add pass; under a sun
// casting a hard shadow and a blue spot light; under two suns whose shadows
// the player collects into a screen-space mask), and the games beside this
// file: cameras on parts of the screen (a split screen, a corner, a skybox
// clear without a skybox and a depth-only one) and on part of a render
// texture another camera clears whole; a render texture with four samples a
// pixel on a quad. Each
// script asks for a screenshot at its fifth frame and quits at its twelfth.
// The two screenshots must agree within 3 of 255 per channel on all but 1% of
// the pixels and show more than the background; both players end by
// themselves with code 0, the Direct3D 11 one says it made that device,
// reports no program or script failure and no object alive at the device's
// release, and the validation layer reports nothing but what vkd3d itself
// raises.

#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/DrawListCompare.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// The main camera's background, as the games describe it.
const PictureColour kBackground{26, 51, 77};

using Play = on_screen_game::ScreenshotPlay;

// One play to its end with the device option; the screenshot decoded and
// the draw list read.
Play PlayWith(const on_screen_game::OwnFolder& work, const std::vector<std::string>& options)
{
    std::string suffix;
    for (const std::string& option : options)
        suffix += option;
    return on_screen_game::PlayToScreenshot(work, options, suffix, kWindowWidth, kWindowHeight);
}

// The draws of the clear shader's quad taken out (Direct3D 11 clears a
// camera's part of its target so, where Core's clear keeps to the scissor),
// the draws of each frame numbered again.
std::vector<std::string> WithoutClearQuads(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    std::string frame;
    int index = 0;
    for (const std::string& line : lines)
    {
        const size_t draw = line.find(" draw=");
        const size_t mesh = line.find(" mesh=");
        if (draw == std::string::npos || mesh == std::string::npos || mesh < draw)
        {
            kept.push_back(line);
            continue;
        }
        static const std::string kClearQuad = " mesh=none material=Hidden/Internal-Clear pass=";
        if (line.compare(mesh, kClearQuad.size(), kClearQuad) == 0)
            continue;
        if (line.compare(0, draw, frame) != 0)
        {
            frame = line.substr(0, draw);
            index = 0;
        }
        kept.push_back(frame + " draw=" + std::to_string(index++) + line.substr(mesh));
    }
    return kept;
}

// One game on both devices, its log lines beginning with the prefix; the
// Direct3D 11 play with the further options given (a threading mode). With
// `clearQuads` the Direct3D 11 play may draw clear quads besides.
void ExpectTheSameScreenshotOnBothDevices(const char* game, const std::string& prefix, const std::string& started,
                                          const std::vector<std::string>& further = {}, bool clearQuads = false)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);

    const Play core = PlayWith(work, {"-force-glcore"});
    std::vector<std::string> options = {"-force-d3d11"};
    options.insert(options.end(), further.begin(), further.end());
    const Play d3d11 = PlayWith(work, options);
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d11.exitCode, 0) << d3d11.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d11.shot.width, 0) << "no screenshot on the Direct3D 11 device; the log:\n" << d3d11.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    std::string stem = prefix + "-d3d11";
    for (const std::string& option : further)
        stem += option;
    on_screen_game::KeepPictures(d3d11.shot, core.shot, QUELT_PICTURE_DIR, stem + "-screenshot");
    if (!further.empty())
    {
        const bool threaded = std::find(further.begin(), further.end(), "-force-gfx-mt") != further.end();
        const std::string client = std::string("GfxDevice: creating device client; threaded=") + (threaded ? "1" : "0");
        EXPECT_NE(d3d11.log.find(client), std::string::npos) << client << " not in the log:\n" << d3d11.log;
    }

    // The Direct3D 11 device was the one made, and drew without failures.
    EXPECT_NE(d3d11.log.find("Forcing GfxDevice: Direct3D 11\n"), std::string::npos) << d3d11.log;
    EXPECT_NE(d3d11.log.find("Direct3D:\n    Version:  Direct3D 11.0"), std::string::npos) << d3d11.log;
    EXPECT_NE(d3d11.log.find(prefix + " started on " + started), std::string::npos) << d3d11.log;
    EXPECT_NE(d3d11.log.find(prefix + " quitting"), std::string::npos) << d3d11.log;
    for (const char* failure : {"refusing creation", "D3D shader create error", "shader bytecode refused",
                                "failed to create", "Exception", "leak: "})
        EXPECT_EQ(d3d11.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d11.log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(d3d11.log), "") << d3d11.log;

    EXPECT_EQ(d3d11.shot.width, kWindowWidth);
    EXPECT_EQ(d3d11.shot.height, kWindowHeight);
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, d3d11.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;

    // Both devices were asked for the same draws (mesh, material, pass and
    // render state), frame by frame.
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    EXPECT_EQ(draw_list::Compare(core.draws, clearQuads ? WithoutClearQuads(d3d11.draws) : d3d11.draws), "")
        << "the draw lists are in " << work.path;
}
} // namespace

TEST(D3D11OnScreen, TheDirect3D11DevicesScreenshotMatchesTheCoreDevicesOfTheSameGame)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_LIT_GAME, "Legacy", "2 render textures True");
}

// The Direct3D 12 pictures' lit scene under a shadow-casting sun, with its
// render-texture camera and skinned strip.
TEST(D3D11OnScreen, ALitSceneUnderAShadowedSunLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SHADOWED_LIT_SCENE_GAME, "LitScene", "2 render textures True");
}

// Behind the device client, on its worker thread and on the calling one.
TEST(D3D11OnScreen, TheLitGameLooksTheSameBehindTheThreadedAndTheDirectDeviceClient)
{
    for (const char* mode : {"-force-gfx-mt", "-force-gfx-st"})
    {
        SCOPED_TRACE(mode);
        ExpectTheSameScreenshotOnBothDevices(QUELT_LIT_GAME, "Legacy", "2 render textures True", {mode});
    }
}

TEST(D3D11OnScreen, AVertexColouredStripLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_VERTEX_COLOR_GAME, "VertexColor", "2");
}

TEST(D3D11OnScreen, ALitScenesPointLightAddsTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_POINT_LIGHT_GAME, "PointLight", "2");
}

TEST(D3D11OnScreen, AShadowedSunAndASpotLightLightTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SPOT_SHADOW_GAME, "SpotShadow", "2");
}

TEST(D3D11OnScreen, TwoSunsShadowsCollectedOnTheScreenLightTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SUN_MASK_GAME, "SunMask", "2");
}

// The device as the player makes it, behind the threaded client and behind
// the client on the calling thread.
const std::vector<std::string> kDeviceClients[] = {{}, {"-force-gfx-mt"}, {"-force-gfx-st"}};

// Each camera clears only its own part of the window or of the texture, and
// the partial ones do so through both device clients.
TEST(D3D11OnScreen, CamerasOnPartsOfTheScreenAndOfATextureClearOnlyTheirPartsOnBothDevices)
{
    for (const std::vector<std::string>& modes : kDeviceClients)
    {
        SCOPED_TRACE(modes.empty() ? "the device itself" : modes[0]);
        ExpectTheSameScreenshotOnBothDevices(QUELT_PARTIAL_CAMERAS_GAME, "PartialCameras", "2 cameras 7", modes, true);
    }
}

// The samples are resolved before the quad samples the texture.
TEST(D3D11OnScreen, AMultisampledRenderTextureOnAQuadLooksTheSameOnBothDevices)
{
    for (const std::vector<std::string>& modes : kDeviceClients)
    {
        SCOPED_TRACE(modes.empty() ? "the device itself" : modes[0]);
        ExpectTheSameScreenshotOnBothDevices(QUELT_MULTISAMPLED_TEXTURE_GAME, "Multisampled", "2 samples 4", modes);
    }
}
