// The deferred games played windowed on a private Xvfb, on the OpenGL Core
// device ("-force-glcore") and on the Direct3D 9 device ("-force-d3d9"): a
// checkered ground and two cubes through the deferred shading path under a
// sun, a spot and a point light (Tests/D3D12Picture/DeferredGame); the same
// with a reflection probe the deferred reflections draw
// (DeferredReflectionGame); the legacy deferred lighting path
// (DeferredLightingGame); the deferred shading path under a sun whose
// shadow the player collects into a screen-space mask and a spot and a
// point light each casting its shadow from its own map, with a forward lit
// cube after them (DeferredShadowsGame), and the same scene through the
// legacy deferred lighting path (PrePassShadowsGame here); the same scene's
// soft shadows, the sun's from its map too, through the deferred shading
// path (SoftShadowsGame) and through the legacy path for a camera in high
// dynamic range (PrePassHDRSoftShadowsGame, its light buffer adding the
// lights up); the first game with its camera asking for the depth-normals
// texture, which the deferred shading path combines from its G-buffer
// (DeferredDepthNormalsGame here); a mirror under a realtime reflection
// probe refreshed every frame, the probe's cube filtered down its levels by
// the cube shaders, beside a red and a green block
// (RealtimeReflectionGame here); the mirror under a probe whose cube a
// script blends from two skies (BlendedCubeGame here). The Direct3D 9
// device draws the G-buffer into four targets, samples the depth in the
// light passes and compares its shadow maps there. Each script
// asks for a screenshot at its fifth frame and quits at its twelfth. Both
// players take the deferred path the game asks for, end by themselves with
// code 0, and their screenshots agree within 3 of 255 per channel on all
// but 1% of the pixels (at Direct3D 9's pixel centres, from a render texture) and show more
// than the background; their draw lists
// (mesh, material, pass, render state) are equal; the Direct3D 9 one says
// it made that device and reports no program, call or script failure and
// no object alive at the device's release.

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
#include <ostream>
#include <string>
#include <vector>

namespace d3d9_deferred_tests
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
// The main camera's background, as the games describe it.
const PictureColour kBackground{26, 51, 77};

using Play = on_screen_game::ScreenshotPlay;

Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option)
{
    return on_screen_game::PlayToScreenshot(work, option, option, kWindowWidth, kWindowHeight);
}

// The log's first line that starts with the text, or nothing.
std::string LineStarting(const std::string& log, const std::string& start)
{
    size_t at = log.find(start);
    while (at != std::string::npos && at != 0 && log[at - 1] != '\n')
        at = log.find(start, at + 1);
    if (at == std::string::npos)
        return std::string();
    const size_t end = log.find('\n', at);
    return log.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool AnyLineHolds(const std::vector<std::string>& lines, const char* text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [text](const std::string& line) { return line.find(text) != std::string::npos; });
}

struct DeferredGame
{
    const char* name;
    const char* path;
    const char* prefix; // of the script's log lines
    const char* renderingPath;
    // Shadow casters drawn; the sun's shadow collected on the screen; the
    // depth-normals texture combined from the G-buffer; a realtime probe's
    // cube filtered down its levels; the blend shader drawn (a realtime
    // probe's finished cube goes into its texture through it).
    bool casters, screenMask, depthNormals = false, filteredProbe = false, blendedCube = false;
};

const DeferredGame kGames[] = {
    {"Deferred", QUELT_DEFERRED_GAME, "Deferred", "DeferredShading", false, false},
    {"DeferredReflection", QUELT_DEFERRED_REFLECTION_GAME, "DeferredReflection", "DeferredShading", false, false},
    {"DeferredLighting", QUELT_DEFERRED_LIGHTING_GAME, "DeferredLighting", "DeferredLighting", false, false},
    {"DeferredShadows", QUELT_DEFERRED_SHADOWS_GAME, "DeferredShadows", "DeferredShading", true, true},
    {"PrePassShadows", QUELT_PREPASS_SHADOWS_GAME, "PrePassShadows", "DeferredLighting", true, true},
    {"SoftShadows", QUELT_SOFT_SHADOWS_GAME, "SoftShadows", "DeferredShading", true, false},
    {"PrePassHDRSoftShadows", QUELT_PREPASS_HDR_SOFT_SHADOWS_GAME, "PrePassHDRSoftShadows", "DeferredLighting", true,
     false},
    {"DeferredDepthNormals", QUELT_DEFERRED_DEPTH_NORMALS_GAME, "DeferredDepthNormals", "DeferredShading", false, false,
     true},
    {"RealtimeReflection", QUELT_REALTIME_REFLECTION_GAME, "RealtimeReflection", "DeferredShading", false, false, false,
     true, true},
    {"BlendedCube", QUELT_BLENDED_CUBE_GAME, "BlendedCube", "DeferredShading", false, false, false, false, true},
};

struct D3D9Deferred : ::testing::TestWithParam<DeferredGame>
{
};

TEST_P(D3D9Deferred, TheDirect3D9DeviceTakesTheDeferredPathAndDrawsTheCoreDevicesPicture)
{
    const DeferredGame& game = GetParam();
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, game.name);
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game.path, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    unsetenv("QUELT_D3D9_SCRIPT");

    const Play core = PlayWith(work, "-force-glcore");
    const Play d3d9 = PlayWith(work, "-force-d3d9");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d9.exitCode, 0) << d3d9.log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(d3d9.log), "") << d3d9.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d9.shot.width, 0) << "no screenshot on the Direct3D 9 device; the log:\n" << d3d9.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(d3d9.shot, core.shot, QUELT_PICTURE_DIR, std::string(game.name) + "-d3d9-screenshot");

    EXPECT_NE(d3d9.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find("Direct3D:\n    Version:  Direct3D 9.0c"), std::string::npos) << d3d9.log;
    // The deferred path on both devices, not the forward one a device
    // without it falls back to.
    const std::string prefix = std::string(game.prefix) + " started on ";
    EXPECT_EQ(LineStarting(core.log, prefix), prefix + "17 " + game.renderingPath) << core.log;
    EXPECT_EQ(LineStarting(d3d9.log, prefix), prefix + "1 " + game.renderingPath) << d3d9.log;
    EXPECT_NE(d3d9.log.find(std::string(game.prefix) + " quitting"), std::string::npos) << d3d9.log;
    for (const char* failure : {"refusing creation", "D3D shader create error", "refused", "not translated",
                                "failed to create", "Exception", "leak: ", "is not made", "is not a Direct3D 9 program",
                                "RenderTexture creation error", "RenderTexture error"})
        EXPECT_EQ(d3d9.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d9.log;

    // The casters (passes applied without a material) and the sun's
    // screen-space collection.
    EXPECT_EQ(AnyLineHolds(core.draws, " pass=-1 "), game.casters);
    EXPECT_EQ(AnyLineHolds(core.draws, "CollectShadows"), game.screenMask);
    EXPECT_EQ(AnyLineHolds(core.draws, "CombineDepthNormals"), game.depthNormals);
    EXPECT_EQ(AnyLineHolds(core.draws, "CubeBlur") && AnyLineHolds(core.draws, "CubeCopy"), game.filteredProbe);
    EXPECT_EQ(AnyLineHolds(core.draws, "CubeBlend"), game.blendedCube);
    if (std::string(game.name) == "BlendedCube")
    {
        EXPECT_NE(d3d9.log.find("BlendedCube blended True"), std::string::npos) << d3d9.log;
    }
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    EXPECT_EQ(draw_list::Compare(core.draws, d3d9.draws), "") << "the draw lists are in " << work.path;

    EXPECT_EQ(d3d9.shot.width, kWindowWidth);
    EXPECT_EQ(d3d9.shot.height, kWindowHeight);
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference =
        CompareAtDirect3D9PixelCentres(core.shot, d3d9.shot, kTolerance, Direct3D9PictureRows::RenderTexture);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
}

void PrintTo(const DeferredGame& game, std::ostream* out)
{
    *out << game.name;
}

INSTANTIATE_TEST_SUITE_P(Games, D3D9Deferred, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<DeferredGame>& info)
                         { return std::string(info.param.name); });
} // namespace d3d9_deferred_tests
