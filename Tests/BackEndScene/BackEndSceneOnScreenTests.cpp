// One described scene (Game: a lit cube and sphere with the sun's hard
// shadow on the ground, a quad checkered through a property block, a
// half-transparent and an opaque sprite, a line, a skinned strip without
// UVs, a text mesh in a described font, a 128 x 128 render texture shown on
// a quad; graphics settings left to the builder's defaults) played windowed
// on each back-end, forward and deferred, direct and behind the device
// thread, each screenshot against the OpenGL Core device's of the same
// path, and the Core device's deferred picture against its forward one (the
// scene lights alike on both). The same game plays the set-ups (forward):
// cameras over parts of the screen with a solid colour, a skybox and a
// depth-only clear; the render texture multisampled with immediate-mode GUI
// over the frame; and the render settings' fog in each mode with a
// projector, a spot light's cookie or a flare, and the cookie deferred
// (against the default cookie and the forward path on Core); and a smooth
// sphere and cube under a realtime probe refreshed every frame, plain and
// box-projected, forward and deferred, and in linear fog. Direct3D 12 and 11 are
// held to at most 0.1% of the pixels off by more than 8/255; Direct3D 9 to
// 3%, as it samples and rasterises at its own pixel centres (half a pixel
// from the others': every edge moves); the legacy OpenGL device to 1%, as
// it draws no shadows (without render-to-cube-map it has no shadow support:
// the sun's shadows on the ground are that share of this window); OpenGL ES,
// the Core device's code on an ES context, to Core's own bound. The
// Direct3D back-ends run under the Vulkan validation layer and may report
// nothing but what a case names as a fault known and mended elsewhere. A
// case whose picture or device has a known fault is played and measured,
// then skipped with its note.

#include "Runtime/GfxDevice/D3D12/D3D12TestDevice.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace back_end_scene
{
namespace fs = std::filesystem;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 8;

using Shot = on_screen_game::ScreenshotPlay;

Shot Play(const on_screen_game::OwnFolder& work, const std::vector<std::string>& options, const std::string& name)
{
    return on_screen_game::PlayToScreenshot(work, options, "-" + name, kWidth, kHeight);
}

// The log's validation messages whose ID is none of the known ones.
std::string UnknownValidationMessages(const std::string& log, const std::vector<std::string>& knownIds)
{
    std::string kept;
    size_t start = 0;
    while (start < log.size())
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        bool known = false;
        for (const std::string& id : knownIds)
            known = known || line.find("MessageID = " + id + " ") != std::string::npos;
        if (!known)
            kept += line + "\n";
    }
    return UnexpectedD3D12ValidationMessages(kept);
}

// What each case plays: the main camera's path and the set-up.
struct Case
{
    const char* name;
    const char* path;
    const char* setup;
};
const Case kCases[] = {
    {"forward", "forward", "none"},
    {"deferred", "deferred", "none"},
    {"cameras", "forward", "cameras"},
    {"msaa-gui", "forward", "msaa-gui"},
    {"fog-linear-projector", "forward", "fog-linear-projector"},
    {"fog-exp-cookie", "forward", "fog-exp-cookie"},
    {"fog-exp2-flare", "forward", "fog-exp2-flare"},
    {"deferred-cookie", "deferred", "cookie"},
    {"probe", "forward", "probe"},
    {"probe-box", "forward", "probe-box"},
    {"probe-box-deferred", "deferred", "probe-box"},
    {"fog-linear-probe", "forward", "fog-linear-probe"},
};

// The pixels where the second picture is redder than the first by more than
// twice the tolerance, and more red than green: the probe's pink clear
// showing in a reflection.
size_t RedderPixels(const PictureImage& before, const PictureImage& after)
{
    size_t count = 0;
    if (before.width != after.width || before.height != after.height)
        return 0;
    for (size_t i = 0; i + 3 < before.pixels.size(); i += 4)
    {
        const int red = int(after.pixels[i]) - int(before.pixels[i]);
        const int green = int(after.pixels[i + 1]) - int(before.pixels[i + 1]);
        if (red > 2 * kTolerance && red > green)
            ++count;
    }
    return count;
}

struct BackEnd
{
    const char* name;
    const char* option;
    bool direct3d;
    double share;                      // of the pixels allowed off by more than the tolerance
    std::vector<std::string> knownIds; // validation messages of faults mended elsewhere
    // Per case (a case's name, "-threaded" after it behind the device
    // thread): the known fault that keeps it from the bound.
    std::map<std::string, std::string> knownFaults;
    // Per case: a bound of its own.
    std::map<std::string, double> shares = {};
    // Per case: what the device can not draw of it; the game still plays it
    // to its end, its picture is not compared.
    std::map<std::string, std::string> beyondTheDevice = {};
};

// The probe cases, direct and threaded, each with the same reason.
std::map<std::string, std::string> ProbeCases(const std::string& fault)
{
    std::map<std::string, std::string> faults;
    for (const char* name : {"probe", "probe-box", "probe-box-deferred", "fog-linear-probe"})
        for (const char* thread : {"", "-threaded"})
            faults[std::string(name) + thread] = fault;
    return faults;
}

std::vector<BackEnd> BackEnds()
{
    return {
        {"Direct3D12", "-force-d3d12", true, 0.001, {}, {}},
        {"Direct3D11", "-force-d3d11", true, 0.001, {}, {}},
        // The cameras' set-up shows the scene three more times: the half
        // pixel moves three times the edges.
        {"Direct3D9", "-force-d3d9", true, 0.03, {}, {}, {{"cameras", 0.045}, {"cameras-threaded", 0.045}}},
        {"LegacyOpenGL",
         "-force-opengl",
         false,
         0.01,
         {},
         {},
         {},
         ProbeCases("the device renders into no cube map (\"RenderTexture.Create failed: cubemap not "
                    "supported.\"), so a realtime probe has no cube to reflect")},
        {"OpenGLCoreThreaded", "-force-glcore", false, 0.001, {}, {}},
        {"OpenGLES", "-force-gles", false, 0.001, {}, {}},
    };
}

struct BackEndScene : ::testing::TestWithParam<int>
{
};

TEST_P(BackEndScene, DrawsTheScenesPictureOfTheCoreDeviceOnEveryPath)
{
    const BackEnd backEnd = BackEnds()[size_t(GetParam())];
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, backEnd.name);
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_BACK_END_SCENE_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    unsetenv("VK_INSTANCE_LAYERS");
    std::map<std::string, PictureImage> references;
    for (const Case& c : kCases)
    {
        const Shot core =
            Play(work, {"-force-glcore", "-path", c.path, "-setup", c.setup}, std::string("core-") + c.name);
        ASSERT_EQ(core.exitCode, 0) << core.log;
        ASSERT_EQ(core.shot.width, kWidth) << "no Core screenshot; the log:\n" << core.log;
        references[c.name] = core.shot;
    }
    // The deferred loop draws the forward-only objects (the sphere, the
    // quads) into the G-buffer's depth and then draws them forward against
    // it: a depth that does not tie leaves holes of the background there.
    // One device draws both pictures, so no more than rounding may differ.
    const ImageDifference paths = CompareImages(references["forward"], references["deferred"], kTolerance);
    EXPECT_TRUE(paths.Matches(0.0001)) << "the Core device's deferred picture differs from its forward one on "
                                       << paths.differing << " of " << paths.pixels << " pixels";
    // The spot light's cookie of its own shapes its light, against the
    // default soft disc; and the deferred light pass draws the cookie as
    // the forward add pass does.
    {
        const Shot spot = Play(work, {"-force-glcore", "-path", "forward", "-setup", "fog-exp-spot"}, "core-spot");
        ASSERT_EQ(spot.shot.width, kWidth) << "no Core screenshot; the log:\n" << spot.log;
        const ImageDifference shaped = CompareImages(spot.shot, references["fog-exp-cookie"], kTolerance);
        std::printf("Core: the cookie changes %d of %d pixels of the spot light's\n", int(shaped.differing),
                    int(shaped.pixels));
        EXPECT_FALSE(shaped.Matches(0.01)) << "the spot light's cookie draws as the default one";
        const Shot forward = Play(work, {"-force-glcore", "-path", "forward", "-setup", "cookie"}, "core-cookie");
        ASSERT_EQ(forward.shot.width, kWidth) << "no Core screenshot; the log:\n" << forward.log;
        const ImageDifference cookiePaths = CompareImages(forward.shot, references["deferred-cookie"], kTolerance);
        EXPECT_TRUE(cookiePaths.Matches(0.0001))
            << "the Core device's deferred cookie picture differs from its forward one on " << cookiePaths.differing
            << " of " << cookiePaths.pixels << " pixels";
    }
    // Each set-up changes the picture: one that drew nothing of its own
    // would pass everywhere.
    for (const Case& c : kCases)
    {
        if (std::string(c.setup) == "none")
            continue;
        EXPECT_FALSE(CompareImages(references["forward"], references[c.name], kTolerance).Matches(0.01))
            << c.name << " draws as the plain scene";
    }
    // The smooth sphere shows the realtime probe's pink clear (over a
    // hundred of its pixels redder), and the box-projected probe shows it
    // elsewhere than the plain one.
    EXPECT_GT(RedderPixels(references["forward"], references["probe"]), size_t(100)) << "no reflection shows";
    EXPECT_GT(RedderPixels(references["deferred"], references["probe-box-deferred"]), size_t(100))
        << "no deferred reflection shows";
    EXPECT_FALSE(CompareImages(references["probe"], references["probe-box"], kTolerance).Matches(0.002))
        << "the box-projected probe draws as the plain one";
    if (backEnd.direct3d)
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    std::string skipped;
    std::error_code ignored;
    fs::create_directories(QUELT_PICTURE_DIR, ignored);
    for (const Case& c : kCases)
        for (bool threaded : {false, true})
        {
            const std::string name = std::string(c.name) + (threaded ? "-threaded" : "");
            if (!threaded && std::string(backEnd.name) == "OpenGLCoreThreaded")
                continue; // the reference itself
            SCOPED_TRACE(name);
            std::vector<std::string> options = {backEnd.option, "-path", c.path, "-setup", c.setup};
            if (threaded)
                options.push_back("-force-gfx-mt");
            const Shot shot = Play(work, options, name);
            const PictureImage& reference = references[c.name];
            const ImageDifference difference =
                shot.shot.width > 0 ? CompareImages(reference, shot.shot, kTolerance) : ImageDifference();
            const auto own = backEnd.shares.find(name);
            const double share = own != backEnd.shares.end() ? own->second : backEnd.share;
            const bool pictureOk = shot.shot.width == kWidth && difference.Matches(share);
            const std::string unknown = UnknownValidationMessages(shot.log, backEnd.knownIds);
            if (shot.shot.width > 0)
                on_screen_game::KeepPictures(shot.shot, reference, QUELT_PICTURE_DIR,
                                             std::string(backEnd.name) + "-" + name);
            std::printf("%s %s: %d of %d pixels off\n", backEnd.name, name.c_str(), int(difference.differing),
                        int(difference.pixels));
            const auto beyond = backEnd.beyondTheDevice.find(name);
            if (beyond != backEnd.beyondTheDevice.end())
            {
                std::printf("%s %s: not compared: %s\n", backEnd.name, name.c_str(), beyond->second.c_str());
                EXPECT_EQ(shot.exitCode, 0) << shot.log;
                EXPECT_EQ(unknown, "") << "validation messages in the log";
                continue;
            }
            const auto known = backEnd.knownFaults.find(name);
            if (known != backEnd.knownFaults.end())
            {
                skipped += name + ": " + known->second + " (measured: " + std::to_string(difference.differing) +
                           " of " + std::to_string(difference.pixels) + " pixels off, " +
                           (unknown.empty() ? "no other" : "other") + " validation messages); ";
                continue;
            }
            EXPECT_EQ(shot.exitCode, 0) << shot.log;
            EXPECT_NE(shot.log.find(std::string("BackEndScene started on ")), std::string::npos) << shot.log;
            EXPECT_TRUE(pictureOk) << difference.differing << " of " << difference.pixels
                                   << " pixels differ by more than " << kTolerance << " (largest " << difference.largest
                                   << "); pictures in " << QUELT_PICTURE_DIR;
            EXPECT_EQ(unknown, "") << "validation messages in the log";
        }
    unsetenv("VK_INSTANCE_LAYERS");
    if (!skipped.empty() && !::testing::Test::HasFailure())
        GTEST_SKIP() << "known faults: " << skipped;
}

INSTANTIATE_TEST_SUITE_P(EachBackEnd, BackEndScene, ::testing::Range(0, int(BackEnds().size())),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return std::string(BackEnds()[size_t(info.param)].name); });
} // namespace back_end_scene
