// Games played windowed on a private Xvfb, on the OpenGL Core device
// ("-force-glcore") and on the Direct3D 9 device ("-force-d3d9", the
// Direct3D 9 stand-in drawing through our Direct3D 11 layer over vkd3d on
// Mesa's software Vulkan device): the lit game of
// Tests/LegacyOpenGLPicture/Game (a lit cube with a checker texture its
// script makes, a tinted lit cube, and a quad showing a render texture a
// second camera draws into) and the shadowed games of Tests/D3D12Picture
// (a lit cube on a lit floor under a sun casting a hard shadow and a blue
// spot light; under a dim sun and an orange point light casting its shadow
// through a cube map of distances; under two suns whose shadows the player
// collects into a screen-space mask) and of ShadowedSpotGame here (under a
// dim sun casting a soft shadow and a blue spot light casting a hard one
// from its map), and the terrain game of Tests/D3D12Picture (the diffuse
// terrain's two layers beside a lit cube under a sun and a blue point
// light, both casting shadows; the specular terrain's layers near the
// camera and its base map beyond, under the same lights; the standard
// terrain's metallic and smooth layers), and TreesGame here (the trees
// game of Tests/D3D12Picture with the trees and the mesh details tinted: a
// terrain's billboard trees and its mesh and billboard detail objects,
// whose Core camera is moved half a pixel so that
// its pixels fall at Direct3D 9's centres), ForwardSoftShadowsGame (a dim sun's
// soft shadow collected into the screen-space mask by the collector's soft
// sub-shader, and a blue spot light's soft shadow from its map), HaloGame
// (two point lights' halos beside a lit cube) and ClippedGUIGame (the
// immediate-mode GUI's texture, tinted box and tinted text cut by a group)
// and NormalMappedTerrainGame (a diffuse terrain whose two layers bend the
// light by their normal maps and a standard one whose first layer does,
// under a shadowed sun and a shadowed blue point light), and the partial
// cameras game of Tests/D3D11Picture (a split screen, a corner, a skybox clear
// and a depth-only camera on parts of the screen, a camera on part of a
// render texture) and its multisampled render texture on a quad, and
// DepthNormalsGame here (a floor, a cube and a ball drawn through the
// depth-normals pass in place of their shader). Each
// script asks for a screenshot at
// its fifth frame and quits at its twelfth. The screenshots must agree
// within 3 of 255 per channel on all but 1% of the pixels and show more
// than the background, and the two players' draw lists (mesh, material,
// pass, render state) must be equal; both players end by themselves with
// code 0, the Direct3D 9 one says it made that device and reports no
// program or script failure and no object alive at the device's release. A
// second play of the lit game has the stand-in answer its third present
// with a lost device and the first test of the cooperative level with "not
// reset": the player releases its render textures, resets the device and
// plays to its end, the script's render texture still the "Eye" camera's
// target, and its picture matches too.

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
// The main camera's background, as the game describes it.
const PictureColour kBackground{26, 51, 77};

using Play = on_screen_game::ScreenshotPlay;

Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option, const std::string& name)
{
    return on_screen_game::PlayToScreenshot(work, option, "-" + name, kWindowWidth, kWindowHeight);
}

// One game on the Core device, then on the Direct3D 9 device with the
// stand-in's script (empty: none); the two screenshots compared.
struct Game
{
    const char* path;
    std::string prefix;  // of the script's log lines
    std::string started; // what the script's first line says after "started on "
    // Compared at Direct3D 9's pixel centres (on the back buffer): a scene whose light
    // changes steeply from pixel to pixel (a spot light's rim).
    bool atDirect3D9PixelCentres = false;
};

// `sameDraws` false: the Direct3D 9 play draws more than the Core one (render
// textures released with a lost device are drawn into again).
void ExpectTheDirect3D9ScreenshotMatchesTheCoreOne(const Game& game, const std::string& name, const char* d3d9Script,
                                                   const std::vector<std::string>& expectedLines, bool sameDraws = true)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "run");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game.path, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);

    unsetenv("QUELT_D3D9_SCRIPT");
    const Play core = PlayWith(work, "-force-glcore", "core");
    if (d3d9Script[0] != '\0')
        setenv("QUELT_D3D9_SCRIPT", d3d9Script, 1);
    const Play d3d9 = PlayWith(work, "-force-d3d9", name);
    unsetenv("QUELT_D3D9_SCRIPT");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d9.exitCode, 0) << d3d9.log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(d3d9.log), "") << d3d9.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d9.shot.width, 0) << "no screenshot on the Direct3D 9 device; the log:\n" << d3d9.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(d3d9.shot, core.shot, QUELT_PICTURE_DIR, game.prefix + "-" + name + "-screenshot");

    // The Direct3D 9 device was the one made, and drew without failures.
    EXPECT_NE(d3d9.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find("Direct3D:\n    Version:  Direct3D 9.0c"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find(game.prefix + " started on " + game.started), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find(game.prefix + " quitting"), std::string::npos) << d3d9.log;
    for (const std::string& line : expectedLines)
        EXPECT_NE(d3d9.log.find(line), std::string::npos) << line << " not in the log:\n" << d3d9.log;
    for (const char* failure :
         {"refusing creation", "D3D shader create error", "refused", "failed to create", "Exception",
          "leak: ", "D3D device reset failed", "is not made", "is not a Direct3D 9 program",
          "Releasing render texture that is set as Camera.targetTexture!"})
        EXPECT_EQ(d3d9.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d9.log;

    EXPECT_EQ(d3d9.shot.width, kWindowWidth);
    EXPECT_EQ(d3d9.shot.height, kWindowHeight);
    // Both devices were asked for the same draws (mesh, material, pass and
    // render state), frame by frame.
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    if (sameDraws)
        EXPECT_EQ(draw_list::Compare(core.draws, d3d9.draws), "") << "the draw lists are in " << work.path;
    else
        EXPECT_GT(d3d9.draws.size(), core.draws.size()) << "the draw lists are in " << work.path;
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference =
        game.atDirect3D9PixelCentres
            ? CompareAtDirect3D9PixelCentres(core.shot, d3d9.shot, kTolerance, Direct3D9PictureRows::BackBuffer)
            : CompareImages(core.shot, d3d9.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
}

const Game kLitGame = {QUELT_LIT_GAME, "Legacy", "1 render textures True"};
} // namespace

TEST(D3D9OnScreen, TheDirect3D9DevicesScreenshotMatchesTheCoreDevicesOfTheLitGame)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne(kLitGame, "d3d9", "", {});
}

TEST(D3D9OnScreen, ADeviceLostAtTheThirdPresentIsResetAndTheGamePlaysOnToTheSamePicture)
{
    // D3DERR_DEVICELOST, then D3DERR_DEVICENOTRESET; the reset succeeds only
    // once the render texture's default-pool surfaces are gone.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne(kLitGame, "d3d9-lost",
                                                  "Present=0,0,0x88760868;TestCooperativeLevel=0x88760869",
                                                  {"HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\n"
                                                   "ResetD3DDevice\ndev->Reset\nD3Dwindow device not lost anymore\n"});
}

TEST(D3D9OnScreen, AShadowedSunAndASpotLightLightTheSameOnBothDevices)
{
    // The spot light's rim differs on more than 1% of the pixels by
    // Direct3D 9's half-pixel alone.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_SPOT_SHADOW_GAME, "SpotShadow", "1", true}, "d3d9", "", {});
}

TEST(D3D9OnScreen, APointLightsCubeShadowFallsTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_POINT_SHADOW_GAME, "PointShadow", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TwoSunsShadowsCollectedOnTheScreenLightTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_SUN_MASK_GAME, "SunMask", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, ASpotLightsShadowFromItsMapFallsTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_SHADOWED_SPOT_GAME, "ShadowedSpot", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TheDiffuseTerrainsLayersLitByAShadowedSunAndAShadowedPointLightLookTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_TERRAIN_GAME, "Terrain", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TheSpecularTerrainsLayersAndBaseMapLitByAShadowedSunAndAShadowedPointLightLookTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_GLOSSY_TERRAIN_GAME, "SpecularTerrain", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TheStandardTerrainsMetallicAndSmoothLayersLookTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_STANDARD_TERRAIN_GAME, "StandardTerrain", "1"}, "d3d9", "",
                                                  {});
}

TEST(D3D9OnScreen, ATerrainsBillboardTreesAndDetailObjectsLookTheSameOnBothDevices)
{
    // Compared pixel by pixel: the distant detail quads' edge pixels sample
    // their atlas cell half a pixel past the reference's last centre, where
    // the cell's colour runs into its neighbour's, so the range of a 2 x 2
    // block can not bound them; the game's Core camera samples where
    // Direct3D 9 does instead.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_TREES_GAME, "Trees", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, ATerrainsTreesDrawnThroughTheirImpostersSurviveADeviceLossToTheSamePicture)
{
    // The billboard atlases are render textures the terrain samples: the
    // reset waits for the last one sampled to leave the device, and the trees
    // after it are drawn into atlases made again, so the Direct3D 9 play draws
    // the trees' meshes once more. The terrain's patches, in dynamic buffers,
    // are written again after the reset and the ground is there.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_TREES_GAME, "Trees", "1"}, "d3d9-lost",
                                                  "Present=0,0,0x88760868;TestCooperativeLevel=0x88760869",
                                                  {"HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\n"
                                                   "ResetD3DDevice\ndev->Reset\nD3Dwindow device not lost anymore\n"},
                                                  false);
}

TEST(D3D9OnScreen, ASoftShadowedSunCollectedOnTheScreenAndASoftShadowedSpotLightLightTheSameOnBothDevices)
{
    // As the hard-shadowed spot light's game, the rim is compared at Direct3D
    // 9's pixel centres.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_FORWARD_SOFT_SHADOWS_GAME, "SoftShadows", "1", true}, "d3d9",
                                                  "", {});
}

TEST(D3D9OnScreen, TwoPointLightsHalosGlowTheSameOnBothDevices)
{
    // The halos' camera-facing strips stand half a pixel off as the scene does.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_HALO_GAME, "Halo", "1", true}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TheGUIsTextureBoxAndTextCutByAGroupLookTheSameOnBothDevices)
{
    // Compared pixel by pixel: the GUI's projection moves by half a texel on
    // Direct3D 9, so its rectangles cover the pixels they cover on Core and
    // sample their textures at the texels' centres; the box's tint tells red
    // from blue.
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_CLIPPED_GUI_GAME, "ClippedGUI", "1"}, "d3d9", "", {});
}

TEST(D3D9OnScreen, TerrainLayersBentByTheirNormalMapsLightTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_NORMAL_MAPPED_TERRAIN_GAME, "NormalMappedTerrain", "1"},
                                                  "d3d9", "", {});
}

// Both compared at Direct3D 9's pixel centres: the cubes' and the quads'
// edges stand half a pixel off as the scene does.
TEST(D3D9OnScreen, CamerasOnPartsOfTheScreenAndOfATextureClearOnlyTheirPartsOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_PARTIAL_CAMERAS_GAME, "PartialCameras", "1 cameras 7", true},
                                                  "d3d9", "", {});
}

// The samples are resolved before the quad samples the texture.
TEST(D3D9OnScreen, AMultisampledRenderTextureOnAQuadLooksTheSameOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne(
        {QUELT_MULTISAMPLED_TEXTURE_GAME, "Multisampled", "1 samples 4", true}, "d3d9", "", {});
}

// The depth-normals pass in place of the scene's opaque shaders: the
// packed view normals and depths on the screen.
TEST(D3D9OnScreen, TheDepthNormalsPassPacksTheSameNormalsAndDepthsOnBothDevices)
{
    ExpectTheDirect3D9ScreenshotMatchesTheCoreOne({QUELT_DEPTH_NORMALS_GAME, "DepthNormals", "1 True"}, "d3d9", "", {});
}
