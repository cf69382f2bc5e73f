// Games whose pictures come from vertex colours, played windowed on a private
// Xvfb on the OpenGL Core device ("-force-glcore") and on the Direct3D 9
// device ("-force-d3d9"), which keeps vertex colours blue first: every writer
// of vertex colours has to hand it red and blue exchanged. The games: the
// vertex-coloured strip of Tests/D3D12Picture (a mesh the script builds with
// Mesh.colors) and, beside this file, MeshColoursGame (a mesh coloured in the
// game's data and two small copies of it batched statically, a mesh built with
// Mesh.colors32, one merged by Mesh.CombineMeshes, the colours the script
// reads back from them, a line renderer with start and end colours and a trail
// renderer with five colour keys), ParticleColoursGame (a particle system's
// billboards and mesh particles and a legacy emitter's particles, each of its
// own colour, set by the script and held still) and SpriteTextColoursGame
// (tinted sprites of a texture the script makes, a coloured text mesh, a
// coloured GUI text and a tinted GUI texture) and CanvasFlareColoursGame (an
// overlay canvas of quads coloured through their canvas renderers and a
// sun's flare of an orange and a blue element). Every colour differs in red and
// blue, so an exchange that is missing or done twice changes the picture.
// Each script asks for a screenshot at its fifth frame and quits at its
// twelfth; the two screenshots must agree within 3 of 255 per channel on all
// but 1% of the pixels (compared at Direct3D 9's pixel centres where the
// game's edges need it) and show more than the background, the two draw lists
// must be equal, both players end by themselves with code 0, and the
// Direct3D 9 one says it made that device and reports no failure. Second
// plays of MeshColoursGame and ParticleColoursGame have the stand-in answer
// the third present with a lost device: the player resets it and the picture
// still matches.

#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Tests/Support/Pictures/DrawListCompare.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace d3d9_vertex_colour_tests
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
// The main camera's background, as every game describes it.
const PictureColour kBackground{26, 51, 77};

struct ColouredGame
{
    const char* name; // of the test case
    const char* path;
    const char* prefix; // of the script's log lines
    bool atDirect3D9PixelCentres;
    const char* logged; // a line both plays' logs hold ("" for none)
    // The stand-in's script for the Direct3D 9 play ("" for none) and what
    // that play then logs.
    const char* d3d9Script = "";
    const char* d3d9Logged = "";
};

void PrintTo(const ColouredGame& game, std::ostream* out)
{
    *out << game.name;
}

const ColouredGame kGames[] = {
    {"ScriptBuiltColours", QUELT_VERTEX_COLOR_GAME, "VertexColor", true, ""},
    // Read back by the script as they were given: the script-built mesh's
    // first corner, the merged mesh's first triangle corner, the game's mesh's
    // second vertex (0.1, 0.4, 0.8 in the game's data).
    {"ImportedColours32CombinedLinesAndTrails", QUELT_MESH_COLOURS_GAME, "MeshColours", true,
     "MeshColours read 240 40 20, 250 90 20, 26 102 204\n"},
    // Each billboard system holds its five particles. The mesh particles'
    // slanted edges, like the text's glyphs below, stand half a pixel off even
    // under the orthographic camera.
    {"Particles", QUELT_PARTICLE_COLOURS_GAME, "ParticleColours", true, "ParticleColours particles 5 5\n"},
    {"SpritesAndText", QUELT_SPRITE_TEXT_COLOURS_GAME, "SpriteTextColours", true, ""},
    {"CanvasAndFlare", QUELT_CANVAS_FLARE_COLOURS_GAME, "CanvasFlareColours", false, ""},
    // A device lost at the third present and reset: the meshes, batches,
    // strips and particles made again keep their colours in the
    // device's order, exchanged neither twice nor not at all.
    {"MeshesAfterADeviceLoss", QUELT_MESH_COLOURS_GAME, "MeshColours", true,
     "MeshColours read 240 40 20, 250 90 20, 26 102 204\n", "Present=0,0,0x88760868;TestCooperativeLevel=0x88760869",
     "ResetD3DDevice\ndev->Reset\nD3Dwindow device not lost anymore\n"},
    {"ParticlesAfterADeviceLoss", QUELT_PARTICLE_COLOURS_GAME, "ParticleColours", true,
     "ParticleColours particles 5 5\n", "Present=0,0,0x88760868;TestCooperativeLevel=0x88760869",
     "ResetD3DDevice\ndev->Reset\nD3Dwindow device not lost anymore\n"},
};

class D3D9VertexColours : public ::testing::TestWithParam<ColouredGame>
{
};

TEST_P(D3D9VertexColours, LookTheSameAsOnTheCoreDevice)
{
    const ColouredGame& game = GetParam();
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "colours");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built = on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, game.path, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    unsetenv("QUELT_D3D9_SCRIPT");

    const on_screen_game::ScreenshotPlay core =
        on_screen_game::PlayToScreenshot(work, "-force-glcore", "-core", kWindowWidth, kWindowHeight);
    if (game.d3d9Script[0] != '\0')
        setenv("QUELT_D3D9_SCRIPT", game.d3d9Script, 1);
    const on_screen_game::ScreenshotPlay d3d9 =
        on_screen_game::PlayToScreenshot(work, "-force-d3d9", "-d3d9", kWindowWidth, kWindowHeight);
    unsetenv("QUELT_D3D9_SCRIPT");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d9.exitCode, 0) << d3d9.log;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(d3d9.log), "") << d3d9.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d9.shot.width, 0) << "no screenshot on the Direct3D 9 device; the log:\n" << d3d9.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(d3d9.shot, core.shot, QUELT_PICTURE_DIR,
                                 std::string(game.prefix) + "-d3d9-colours-screenshot");

    EXPECT_NE(d3d9.log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find(std::string(game.prefix) + " started on 1"), std::string::npos) << d3d9.log;
    EXPECT_NE(d3d9.log.find(std::string(game.prefix) + " quitting"), std::string::npos) << d3d9.log;
    for (const on_screen_game::ScreenshotPlay* play : {&core, &d3d9})
        EXPECT_NE(play->log.find(game.logged), std::string::npos) << game.logged << " not in the log:\n" << play->log;
    EXPECT_NE(d3d9.log.find(game.d3d9Logged), std::string::npos) << game.d3d9Logged << " not in the log:\n" << d3d9.log;
    for (const char* failure :
         {"refusing creation", "D3D shader create error", "refused", "failed to create", "Exception",
          "leak: ", "is not made", "is not a Direct3D 9 program", "D3D device reset failed"})
        EXPECT_EQ(d3d9.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d9.log;

    EXPECT_EQ(d3d9.shot.width, kWindowWidth);
    EXPECT_EQ(d3d9.shot.height, kWindowHeight);
    EXPECT_FALSE(core.draws.empty()) << "the Core device's run recorded no draw list";
    EXPECT_EQ(draw_list::Compare(core.draws, d3d9.draws), "") << "the draw lists are in " << work.path;
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 40))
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

INSTANTIATE_TEST_SUITE_P(EachWriter, D3D9VertexColours, ::testing::ValuesIn(kGames),
                         [](const ::testing::TestParamInfo<ColouredGame>& info) { return info.param.name; });
} // namespace d3d9_vertex_colour_tests
