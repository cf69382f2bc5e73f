// Games played windowed on a private Xvfb twice, once on the OpenGL Core
// device ("-force-glcore") and once on the Direct3D 12 device ("-force-d3d12",
// vkd3d over Mesa's software Vulkan device with the validation layer on): the
// lit scene beside this file (a lit cube with a checker texture its script
// makes, a tinted lit cube, a quad showing a render texture a second camera
// draws into, and a lit strip skinned on the GPU whose second bone the script
// bends), the vertex-coloured game beside it (a strip whose mesh the script
// makes, coloured from red to blue through the vertex-colour shader), the
// point-lit game beside it (a lit cube on a
// lit floor under a directional light and an orange point light for the lit
// shader's add pass) and the spot-lit one (the same cube and floor under a
// sun casting a hard shadow from its map and a blue spot light) and the
// screen-space one (the same cube and floor under a sun and a blue second
// directional light, each casting a hard shadow the player collects into a
// screen-space mask that the base and add passes read) and the point-shadowed
// one (the same cube and floor under a dim sun and an orange point light
// casting a hard shadow from its cube map) and the terrain one (a diffuse
// terrain of two layers under a sun whose shadow of a cube is collected on
// the screen and a blue point light casting a shadow from its cube map; the
// same with the standard material type, whose layers are metallic and
// smooth, and with the specular one, whose far half takes its base map;
// and a terrain under an unshadowed sun with trees drawn as billboards and
// detail billboards and waving quads, the waving stilled; and a checkered
// ground and two cubes under a sun, a spot and a point light drawn through
// the deferred shading path: the G-buffer, a light pass per light and the
// lighting buffer decoded; and the same through the legacy deferred lighting
// path: the normals, the light buffer and the final pass).
// Each script asks for a screenshot at its fifth frame
// and quits at its twelfth. The two screenshots must agree within 3 of 255 per channel on all but 1% of the pixels and
// show more than the background; both players end by themselves with code 0, the Direct3D 12 one says it made that
// device, reports no program, pipeline or script failure and no object alive
// at the device's release, and the validation layer reports nothing but what
// vkd3d itself raises. Both players were asked for the same draws, frame by
// frame: shadow casters and collection, batched and immediate-mode draws
// included.

#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/DrawListCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

using Play = on_screen_game::ScreenshotPlay;

// One play to its end with the device options; the screenshot decoded and
// the draw list read.
Play PlayWith(const on_screen_game::OwnFolder& work, const std::vector<std::string>& options)
{
    std::string suffix;
    for (const std::string& option : options)
        suffix += option;
    return on_screen_game::PlayToScreenshot(work, options, suffix, kWindowWidth, kWindowHeight);
}
// The logs of a game's two plays and the Direct3D 12 one's draw list.
struct PlayedLogs
{
    std::string core;
    std::string d3d12;
    std::vector<std::string> draws;
    PictureImage coreShot;
    PictureImage d3d12Shot;
};

// One game on both devices, its log lines beginning with the prefix; the
// logs and the Direct3D 12 draw list kept where asked; the Direct3D 12 play
// with the further options given (a threading mode).
void ExpectTheSameScreenshotOnBothDevices(const char* game, const std::string& prefix, const std::string& started,
                                          PlayedLogs* logs = nullptr, const std::vector<std::string>& further = {})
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
    std::vector<std::string> options = {"-force-d3d12"};
    options.insert(options.end(), further.begin(), further.end());
    const Play d3d12 = PlayWith(work, options);
    if (logs != nullptr)
        *logs = PlayedLogs{core.log, d3d12.log, d3d12.draws, core.shot, d3d12.shot};
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d12.exitCode, 0) << d3d12.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d12.shot.width, 0) << "no screenshot on the Direct3D 12 device; the log:\n" << d3d12.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    std::string stem = prefix + "-d3d12";
    for (const std::string& option : further)
        stem += option;
    on_screen_game::KeepPictures(d3d12.shot, core.shot, QUELT_PICTURE_DIR, stem + "-screenshot");

    // The Direct3D 12 device was the one made, and drew without failures.
    EXPECT_NE(d3d12.log.find("Forcing GfxDevice: Direct3D 12\n"), std::string::npos) << d3d12.log;
    EXPECT_NE(d3d12.log.find(prefix + " started on " + started), std::string::npos) << d3d12.log;
    EXPECT_NE(d3d12.log.find(prefix + " quitting"), std::string::npos) << d3d12.log;
    // The built-in shaders' placeholder programs still reach the device
    // ("Unexpected shader GPU program type: 0"): none of them draws here.
    // At quit nothing made on the device outlives it.
    for (const char* failure : {"refusing creation", "could not create", "pipeline state without vertex program code",
                                "Exception", "live objects at the device's release"})
        EXPECT_EQ(d3d12.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d12.log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(d3d12.log), "") << d3d12.log;

    EXPECT_EQ(d3d12.shot.width, kWindowWidth);
    EXPECT_EQ(d3d12.shot.height, kWindowHeight);
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, d3d12.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;

    // Both devices were asked for the same draws (mesh, material, pass and
    // render state), frame by frame.
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    EXPECT_EQ(draw_list::Compare(core.draws, d3d12.draws), "") << "the draw lists are in " << work.path;
}
} // namespace

// The lit scene with its skinned strip: besides the pictures and draw lists,
// each play's log gives the strip's baked tip where the bent bone puts it.
TEST(D3D12OnScreen, ALitSceneWithATextureARenderTextureAndASkinnedStripLooksTheSameOnBothDevices)
{
    PlayedLogs logs;
    ExpectTheSameScreenshotOnBothDevices(QUELT_LIT_SCENE_GAME, "LitScene", "18 render textures True", &logs);
    // The tip (2, 0.2, 0) follows the second bone alone, which stands at
    // (1, 0, 0) turned 40 degrees about z at the fifth update.
    const double angle = 40.0 * M_PI / 180.0;
    char tip[96];
    std::snprintf(tip, sizeof tip, "LitScene tip %.4f %.4f %.4f", 1.0 + std::cos(angle) - 0.2 * std::sin(angle),
                  std::sin(angle) + 0.2 * std::cos(angle), 0.0);
    EXPECT_NE(logs.core.find(tip), std::string::npos) << tip << " not in the log:\n" << logs.core;
    EXPECT_NE(logs.d3d12.find(tip), std::string::npos) << tip << " not in the log:\n" << logs.d3d12;
    // Drawn in each frame as what it is, a mesh of the lit material.
    const auto strips = std::count_if(
        logs.draws.begin(), logs.draws.end(),
        [](const std::string& line) { return line.find(" mesh=Strip material=Strip Material ") != std::string::npos; });
    EXPECT_GE(strips, 5) << "the strip is not in the draw list";
}

// The same scene under a sun casting shadows: the render-texture camera's
// shadow map is drawn into with no colour target, not with the one the
// screen left bound (the validation layer would see its size).
TEST(D3D12OnScreen, TheLitSceneUnderAShadowedSunLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SHADOWED_LIT_SCENE_GAME, "LitScene", "18 render textures True");
}

// Behind the device client, on its worker thread and on the calling one:
// the client's back buffer is the swap chain's, so the window shows the
// frames and the script's screenshot is taken.
TEST(D3D12OnScreen, TheLitSceneLooksTheSameBehindTheThreadedAndTheDirectDeviceClient)
{
    for (const char* mode : {"-force-gfx-mt", "-force-gfx-st"})
    {
        SCOPED_TRACE(mode);
        PlayedLogs logs;
        ExpectTheSameScreenshotOnBothDevices(QUELT_LIT_SCENE_GAME, "LitScene", "18 render textures True", &logs,
                                             {mode});
        const std::string client = std::string("GfxDevice: creating device client; threaded=") +
                                   (std::string(mode) == "-force-gfx-mt" ? "1" : "0");
        EXPECT_NE(logs.d3d12.find(client), std::string::npos) << client << " not in the log:\n" << logs.d3d12;
    }
}

TEST(D3D12OnScreen, AVertexColouredStripLooksTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_VERTEX_COLOR_GAME, "VertexColor", "18");
}

TEST(D3D12OnScreen, ALitScenesPointLightAddsTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_POINT_LIGHT_GAME, "PointLight", "18");
}

TEST(D3D12OnScreen, AShadowedSunAndASpotLightLightTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SPOT_SHADOW_GAME, "SpotShadow", "18");
}

TEST(D3D12OnScreen, TwoSunsShadowsCollectedOnTheScreenLightTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_SUN_MASK_GAME, "SunMask", "18");
}

TEST(D3D12OnScreen, APointLightsCubeShadowLightsTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_POINT_SHADOW_GAME, "PointShadow", "18");
}

TEST(D3D12OnScreen, ADiffuseTerrainUnderAShadowedSunAndAPointLightLightsTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_TERRAIN_GAME, "Terrain", "18");
}

TEST(D3D12OnScreen, StandardAndSpecularTerrainsLightTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_STANDARD_TERRAIN_GAME, "StandardTerrain", "18");
    ExpectTheSameScreenshotOnBothDevices(QUELT_GLOSSY_TERRAIN_GAME, "SpecularTerrain", "18");
}

TEST(D3D12OnScreen, ATerrainsBillboardTreesAndDetailObjectsLookTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_TREES_GAME, "Trees", "18");
}

TEST(D3D12OnScreen, ADeferredShadedSceneLightsTheSameOnBothDevices)
{
    // The camera renders through the deferred shading path, not the forward
    // one it falls back to where a device lacks the targets.
    ExpectTheSameScreenshotOnBothDevices(QUELT_DEFERRED_GAME, "Deferred", "18 DeferredShading");
}

// A black plane whose material writes a white specular colour into the
// G-buffer, inside a probe whose custom cube map is orange on every face, with
// no light and no ambient: all the plane shows is the probe's reflection, the
// cube's colour times the specular colour.
TEST(D3D12OnScreen, AGlossySurfaceReflectsItsProbesCubeTheSameOnBothDevices)
{
    PlayedLogs logs;
    ExpectTheSameScreenshotOnBothDevices(QUELT_DEFERRED_REFLECTION_GAME, "DeferredReflection", "18 DeferredShading",
                                         &logs);
    const uint8_t face[3] = {200, 120, 60};
    // The screen's centre looks down the camera's 30 degrees from 6 high onto
    // the plane at z = -9 + 6 / tan(30 degrees), well inside its 10 x 10.
    for (const PictureImage* shot : {&logs.coreShot, &logs.d3d12Shot})
    {
        ASSERT_GT(shot->width, 0);
        const uint8_t* centre = shot->At(shot->width / 2, shot->height / 2);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(int(centre[c]), int(face[c]), kTolerance)
                << "channel " << c << (shot == &logs.coreShot ? " on the Core device" : " on Direct3D 12");
    }
}

TEST(D3D12OnScreen, ASceneThroughTheLegacyDeferredLightingLightsTheSameOnBothDevices)
{
    ExpectTheSameScreenshotOnBothDevices(QUELT_DEFERRED_LIGHTING_GAME, "DeferredLighting", "18 DeferredLighting");
}
