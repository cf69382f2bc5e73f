// A camera's command buffer on screen: the game builder makes the game of
// Tools/GameBuilder/TestGames/CommandBufferPicture (the demo's camera, cube
// and sun; the camera's script records a buffer it runs after the opaque
// objects: the screen copied into a temporary, blitted back through a
// material that tints the lower half, then the cube's mesh drawn lower right
// in a flat colour) in a folder of the test's own, the player plays it in a
// 640 x 480 window, and the window must match the bare-GL reference of the
// demo scene with its lower half tinted on the CPU and the second cube drawn
// by bare GL over it: every channel within 3/255 on all but 0.5% of the
// pixels. Both images are kept as artefacts. The game's own device (OpenGL
// Core), then Direct3D 12, 11 and 9 with the Vulkan validation layer on, the log
// holding none of its messages but vkd3d's own.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/FirstFrame/FirstFrameArtifacts.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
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
#include <vector>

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

// The device option ("" for the game's own) and the stem of the kept files.
struct Device
{
    const char* option;
    const char* stem;
};

void PlayAndCompare(const Device& device)
{
    if (std::getenv("QUELT_NO_XVFB_RUN") != nullptr)
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): no X server for the on-screen test";
    const on_screen_game::RemovedOnSuccess folder(fs::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(),
                                                  "CommandBufferOnScreen");
    ASSERT_FALSE(folder.path.empty()) << "can not make a folder of the test's own";
    const std::string built =
        on_screen_game::BuildWindowedGame(folder, QUELT_GAMEBUILDER_PROGRAM, QUELT_COMMAND_BUFFER_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    ReferenceImage reference;
    std::string error;
    ASSERT_TRUE(MakeReference(reference, &error)) << error;

    WindowCapture screen;
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ASSERT_EQ(screen.FindLargestMappedWindow(), 0ul) << "a window is already on the screen";

    const fs::path log = folder.Log();
    const std::string option = device.option;
    std::vector<std::string> more;
    if (!option.empty())
    {
        more.push_back(option);
        setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
    }
    ChildProcess child(on_screen_game::WindowedPlayerArguments(folder, kWidth, kHeight, more));
    unsetenv("VK_INSTANCE_LAYERS");
    ASSERT_TRUE(child.Started()) << "can not start " << folder.Player();
    const std::string player = std::string("command-buffer-") + device.stem + ".png";
    const std::string kept = std::string("command-buffer-reference-") + device.stem + ".png";
    PictureImage captured;
    ImageDifference difference;
    const bool matched = on_screen_game::CaptureUntilMatch(screen, child, kMatchSeconds, captured,
                                                           [&](const PictureImage& image)
                                                           {
                                                               difference = CompareImages(reference, image, kTolerance);
                                                               return difference.Matches(kAllowedShare);
                                                           });
    if (captured.width > 0)
    {
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath(player.c_str()), captured));
        EXPECT_TRUE(WriteReferencePng(FirstFrameArtifactPath(kept.c_str()), reference));
    }
    EXPECT_TRUE(matched) << difference.differing << " of " << difference.pixels << " pixels differ (largest "
                         << difference.largest << "); the last capture is " << FirstFrameArtifactPath(player.c_str())
                         << ", the log " << log.string();
    EXPECT_NE(on_screen_game::ReadText(log).find("CommandBufferPicture recorded Tint and draw 640 480"),
              std::string::npos)
        << log.string();

    const bool running = child.Running();
    EXPECT_TRUE(running) << "the player ended by itself";
    if (running)
        child.Signal(SIGINT);
    EXPECT_EQ(child.Wait(kExitSeconds), 0) << "exit code after SIGINT";
    if (option.empty())
        return;
    const std::string text = on_screen_game::ReadText(log);
    EXPECT_NE(text.find("Forcing GfxDevice: "), std::string::npos) << "the device was not forced:\n" << text;
    EXPECT_EQ(UnexpectedD3D12ValidationMessages(text), "") << log.string();
}

} // namespace command_buffer_on_screen

TEST(CommandBufferOnScreen, ABlitTintingTheLowerHalfAndASecondMeshMatchTheirReference)
{
    command_buffer_on_screen::PlayAndCompare({"", "player"});
}

TEST(CommandBufferOnScreen, TheSameOnDirect3D12)
{
    command_buffer_on_screen::PlayAndCompare({"-force-d3d12", "d3d12"});
}

TEST(CommandBufferOnScreen, TheSameOnDirect3D11)
{
    command_buffer_on_screen::PlayAndCompare({"-force-d3d11", "d3d11"});
}

TEST(CommandBufferOnScreen, TheSameOnDirect3D9)
{
    command_buffer_on_screen::PlayAndCompare({"-force-d3d9", "d3d9"});
}
