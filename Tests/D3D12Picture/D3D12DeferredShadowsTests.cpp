// A deferred scene whose lights all cast shadows, played windowed on a
// private Xvfb twice: on the OpenGL Core device ("-force-glcore") and on the
// Direct3D 12 device ("-force-d3d12", vkd3d over Mesa's software Vulkan
// device with the validation layer on). The game beside this file: a
// checkered ground and a cube under a sun whose hard shadow the player
// collects into a screen-space mask, a spot light and a point light each
// casting a hard shadow from its own map (the point light's a cube), drawn
// through the deferred shading path (the G-buffer, the depth copy the light
// passes read, a light pass per light testing against the G-buffer's depth
// without writing it, the deferred reflections and the lighting buffer
// decoded), and a second cube of the forward lit shader drawn after them,
// its add passes reading the spot's and the point light's shadow maps. The
// script asks for a screenshot at its fifth frame and quits at its twelfth.
// The two screenshots agree within 3 of 255 per channel on all but 1% of the
// pixels and show more than the background; the Core run's draw list shows
// that the scene is shadowed (casters and the screen-space collection), and
// the Direct3D 12 run's list is the same. Both players
// end by themselves with code 0; the Direct3D 12 one made that device, the
// camera rendered through the deferred path, no program, pipeline or script
// failed, no object was alive at the device's release, and the validation
// layer said nothing at all.

#include "Tests/FirstFrame/ReferenceFrameGL.h"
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

namespace d3d12_deferred_shadows_tests
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
// The main camera's background, as the game describes it.
const PictureColour kBackground{26, 51, 77};

using Play = on_screen_game::ScreenshotPlay;

// One play to its end with the device option: its log, its screenshot and
// its draw list.
Play PlayWith(const on_screen_game::OwnFolder& work, const std::string& option)
{
    return on_screen_game::PlayToScreenshot(work, option, option, kWindowWidth, kWindowHeight);
}

// The validation layer's lines in the log.
std::string ValidationLines(const std::string& log)
{
    std::string lines;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        if (line.find("Validation") != std::string::npos || line.find("VUID") != std::string::npos ||
            line.find("UNASSIGNED") != std::string::npos)
            lines += line + "\n";
        start = end + 1;
    }
    return lines;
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

TEST(D3D12DeferredShadows, ADeferredSceneUnderShadowedLightsLightsTheSameOnBothDevices)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "shadows");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_DEFERRED_SHADOWS_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);

    const Play core = PlayWith(work, "-force-glcore");
    const Play d3d12 = PlayWith(work, "-force-d3d12");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    EXPECT_EQ(d3d12.exitCode, 0) << d3d12.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    ASSERT_GT(d3d12.shot.width, 0) << "no screenshot on the Direct3D 12 device; the log:\n" << d3d12.log;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    on_screen_game::KeepPictures(d3d12.shot, core.shot, QUELT_PICTURE_DIR, "DeferredShadows-d3d12-screenshot");

    EXPECT_NE(d3d12.log.find("Forcing GfxDevice: Direct3D 12\n"), std::string::npos) << d3d12.log;
    // The camera renders through the deferred shading path on both devices,
    // not the forward one it falls back to where a device lacks the targets.
    for (const Play* play : {&core, &d3d12})
    {
        const std::string started = LineStarting(play->log, "DeferredShadows started on ");
        EXPECT_TRUE(started.size() > 16 && started.compare(started.size() - 16, 16, " DeferredShading") == 0)
            << play->log;
        EXPECT_NE(play->log.find("DeferredShadows quitting"), std::string::npos) << play->log;
    }
    EXPECT_EQ(LineStarting(d3d12.log, "DeferredShadows started on "), "DeferredShadows started on 18 DeferredShading");
    for (const char* failure : {"refusing creation", "could not create", "pipeline state without vertex program code",
                                "Exception", "Crash!!!", "live objects at the device's release"})
        EXPECT_EQ(d3d12.log.find(failure), std::string::npos) << failure << " in the log:\n" << d3d12.log;
    EXPECT_EQ(ValidationLines(d3d12.log), "") << d3d12.log;

    // The scene is shadowed: the Core device drew the casters (passes
    // applied without a material) and the sun's screen-space collection.
    EXPECT_TRUE(AnyLineHolds(core.draws, " pass=-1 ")) << "no shadow caster drawn on the Core device";
    EXPECT_TRUE(AnyLineHolds(core.draws, "CollectShadows")) << "no screen-space shadow collected on the Core device";
    // And the same draws on both devices, frame by frame.
    EXPECT_EQ(draw_list::Compare(core.draws, d3d12.draws), "");

    EXPECT_EQ(d3d12.shot.width, kWindowWidth);
    EXPECT_EQ(d3d12.shot.height, kWindowHeight);
    EXPECT_GT(PixelsAwayFrom(core.shot, kBackground, kTolerance), size_t(kWindowWidth * kWindowHeight / 20))
        << "the Core device's screenshot shows hardly more than the background";
    const ImageDifference difference = CompareImages(core.shot, d3d12.shot, kTolerance);
    EXPECT_TRUE(difference.Matches(kAllowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance
        << " (largest " << difference.largest << ", same size " << difference.sameSize << "); pictures in "
        << QUELT_PICTURE_DIR;
}
} // namespace d3d12_deferred_shadows_tests
