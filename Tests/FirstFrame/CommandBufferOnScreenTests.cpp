// A camera's command buffer on screen: the game builder makes the game of
// Tools/GameBuilder/TestGames/CommandBufferPicture (the demo's camera, cube
// and sun; the camera's script records a buffer it runs after the opaque
// objects: the screen copied into a temporary, blitted back through a
// material that tints the lower half, then the cube's mesh drawn lower right
// in a flat colour) in a folder of the test's own, the player plays it in a
// 640 x 480 window, and the window must match the bare-GL reference of the
// demo scene with its lower half tinted on the CPU and the second cube drawn
// by bare GL over it: every channel within 3/255 on all but 0.5% of the
// pixels. Both images are kept as artefacts.

#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

// Named, as the other on-screen tests' helpers share a unity batch.
namespace command_buffer_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.005;
constexpr double kMatchSeconds = 30.0;
constexpr double kExitSeconds = 15.0;
// What the game's script gives its materials and its second draw.
constexpr float kTint[3] = {1.0f, 0.5f, 0.25f};
const std::array<float, 4> kSecondColor = {0.25f, 0.75f, 0.5f, 1.0f};
const std::array<float, 3> kSecondPosition = {3.0f, -1.5f, 0.0f};

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int RunToEnd(const std::vector<std::string>& arguments, double seconds)
{
    ChildProcess child(arguments);
    if (!child.Started())
        return -1;
    return child.Wait(seconds);
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the run's own below the build's test folder, with the known
// folders (preferences, caches) inside it; removed when the test passes.
struct OwnFolder
{
    fs::path path;
    OwnFolder()
    {
        const fs::path base = fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path();
        std::error_code ignored;
        fs::create_directories(base, ignored);
        std::string pattern = (base / "CommandBufferOnScreen.XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
        for (const char* sub : {"config", "data", "cache", "tmp"})
            fs::create_directories(path / "home" / sub, ignored);
        setenv("XDG_CONFIG_HOME", (path / "home" / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "home" / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path / "home" / "cache").c_str(), 1);
        setenv("TMPDIR", (path / "home" / "tmp").c_str(), 1);
    }
};

// The second cube alone, by bare GL: a white texture under a full ambient
// and no light leaves the flat colour; magenta where it does not cover.
bool RenderSecondCube(ReferenceImage& image, std::string* error)
{
    DemoReferenceScene scene;
    if (!MakeDemoReferenceScene(scene, error))
        return false;
    scene.textureWidth = scene.textureHeight = 1;
    scene.textureLevels = {{255, 255, 255}};
    scene.ambient = {1.0f, 1.0f, 1.0f};
    scene.lightColor = {0.0f, 0.0f, 0.0f};
    scene.tint = kSecondColor;
    scene.background = {1.0f, 0.0f, 1.0f, 1.0f};
    ReferenceFrameGL frame;
    if (!frame.Create(scene, ReferenceFrameGL::Target::kOffscreen, kWidth, kHeight, error))
        return false;
    frame.DrawCubes({kSecondPosition});
    image = frame.ReadFrame();
    return true;
}

bool IsKey(const uint8_t* p)
{
    return p[0] == 255 && p[1] == 0 && p[2] == 255;
}

// The demo's frame, its lower half tinted, the second cube over it.
bool MakeReference(ReferenceImage& reference, std::string* error)
{
    ReferenceImage cube;
    if (!RenderDemoReferenceImage(kWidth, kHeight, reference, error) || !RenderSecondCube(cube, error))
        return false;
    for (int y = kHeight / 2; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t* p = reference.pixels.data() + (size_t(y) * kWidth + x) * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(std::lround(float(p[c]) * kTint[c]));
        }
    size_t covered = 0;
    for (size_t i = 0; i < reference.pixels.size(); i += 4)
        if (!IsKey(&cube.pixels[i]))
        {
            std::copy(&cube.pixels[i], &cube.pixels[i] + 3, &reference.pixels[i]);
            ++covered;
        }
    // Opaque, as the window is: the kept image reads as it compares.
    for (size_t i = 3; i < reference.pixels.size(); i += 4)
        reference.pixels[i] = 255;
    if (covered == 0)
    {
        *error = "the second cube covers no pixel of the reference";
        return false;
    }
    return true;
}

void PlayAndCompare()
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    OwnFolder folder;
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const fs::path data = folder.path / "QueltPlayer_Data";
    ASSERT_EQ(
        RunToEnd({QUELT_GAMEBUILDER_PROGRAM, "build", QUELT_COMMAND_BUFFER_GAME, data.string(), "--windowed"}, 60.0), 0)
        << "the game builder failed";
    const fs::path player = folder.path / "QueltPlayer";
    std::error_code copyError;
    fs::copy_file(QUELT_PLAYER, player, copyError);
    ASSERT_FALSE(copyError) << copyError.message();

    ReferenceImage reference;
    std::string error;
    ASSERT_TRUE(MakeReference(reference, &error)) << error;

    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    const fs::path log = folder.path / "player.log";
    ChildProcess child({player.string(), "-logfile", log.string(), "-screen-fullscreen", "0", "-screen-width",
                        std::to_string(kWidth), "-screen-height", std::to_string(kHeight)});
    ASSERT_TRUE(child.Started()) << "can not start " << player;
    const Clock::time_point start = Clock::now();
    PictureImage captured;
    ImageDifference difference;
    bool matched = false;
    while (!matched && SecondsSince(start) < kMatchSeconds && child.Running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PictureImage image = screen.CaptureLargestWindow();
        if (image.width == 0)
            continue;
        captured = std::move(image);
        difference = CompareImages(reference, captured, kTolerance);
        matched = difference.Matches(kAllowedShare);
    }
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("command-buffer-player.png"), captured));
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath("command-buffer-reference.png"), reference));
    }
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ (largest "
                         << difference.largest << "); the last capture is "
                         << FirstFrameArtifactPath("command-buffer-player.png") << ", the log " << log.string();
    EXPECT_NE(ReadText(log).find("CommandBufferPicture recorded Tint and draw 640 480"), std::string::npos)
        << log.string();

    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << "exit code after SIGINT";
    std::error_code ignored;
    if (!::testing::Test::HasFailure())
        fs::remove_all(folder.path, ignored);
}
} // namespace command_buffer_on_screen

TEST(CommandBufferOnScreen, ABlitTintingTheLowerHalfAndASecondMeshMatchTheirReference)
{
    command_buffer_on_screen::PlayAndCompare();
}
