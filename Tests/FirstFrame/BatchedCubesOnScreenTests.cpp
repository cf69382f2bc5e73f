// Dynamic batches behind the device thread (BatchedCubesGame): 64 cubes of
// one lit material, each turned and scaled its own way (some non-uniformly,
// so the batch turns their normals by the inverse transpose), which the
// renderer batches into a few dynamic batches. Played windowed on the OpenGL
// Core device and on Direct3D 11 (with the Vulkan validation layer), each
// directly and with -force-gfx-mt: the threaded device replays the same
// batches on its worker, so its screenshot must be the direct one's, pixel
// for pixel, and the cubes must be on it.

#include "Runtime/GfxDevice/D3D12/D3D12ValidationMessagesForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace batched_cubes_on_screen
{
namespace fs = std::filesystem;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using Shot = on_screen_game::ScreenshotPlay;

Shot Play(const on_screen_game::OwnFolder& work, const std::string& name, const std::vector<std::string>& options)
{
    const Shot shot = on_screen_game::PlayToScreenshot(work, options, "-" + name, kWidth, kHeight);
    EXPECT_EQ(shot.exitCode, 0) << name;
    return shot;
}

// Pixels whose channels differ at all, and the first of them.
int Differing(const PictureImage& a, const PictureImage& b, std::string& first)
{
    int count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const uint8_t* p = a.At(x, y);
            const uint8_t* q = b.At(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2])
            {
                if (count++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(p[0]) + " " +
                            std::to_string(p[1]) + " " + std::to_string(p[2]) + " against " + std::to_string(q[0]) +
                            " " + std::to_string(q[1]) + " " + std::to_string(q[2]);
            }
        }
    return count;
}

// Pixels farther than 8/255 from the clear colour (0.1, 0.2, 0.3).
int Covered(const PictureImage& image)
{
    const int clear[3] = {26, 51, 77};
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const uint8_t* p = image.At(x, y);
            count += std::abs(p[0] - clear[0]) > 8 || std::abs(p[1] - clear[1]) > 8 || std::abs(p[2] - clear[2]) > 8;
        }
    return count;
}

struct Device
{
    const char* name;
    const char* option;
    bool direct3d;
    const char* logged; // the device type the script logs, as its number
};
} // namespace batched_cubes_on_screen

TEST(BatchedCubesOnScreen, TheThreadedDeviceDrawsTheDirectDevicesBatchesPixelForPixel)
{
    using namespace batched_cubes_on_screen;
    XvfbDisplay display(800, 600);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(std::filesystem::path(QUELT_DEFAULT_ARTIFACT_DIR).parent_path(),
                                                "BatchedCubesOnScreen");
    ASSERT_FALSE(work.path.empty());
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER_PROGRAM, QUELT_BATCHED_CUBES_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);

    const Device devices[] = {{"core", "-force-glcore", false, "17"}, {"d3d11", "-force-d3d11", true, "2"}};
    for (const Device& device : devices)
    {
        SCOPED_TRACE(device.name);
        if (device.direct3d)
            setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 1);
        const Shot direct = Play(work, std::string(device.name) + "-direct", {device.option});
        const Shot threaded = Play(work, std::string(device.name) + "-threaded", {device.option, "-force-gfx-mt"});
        unsetenv("VK_INSTANCE_LAYERS");
        for (const Shot* shot : {&direct, &threaded})
        {
            EXPECT_NE(shot->log.find(std::string("BatchedCubes started on ") + device.logged + "\n"), std::string::npos)
                << shot->log;
            EXPECT_EQ(shot->log.find("Exception"), std::string::npos) << shot->log;
            if (device.direct3d)
            {
                EXPECT_EQ(UnexpectedD3D12ValidationMessages(shot->log), "") << shot->log;
            }
        }
        ASSERT_EQ(direct.shot.width, batched_cubes_on_screen::kWidth) << "no screenshot; the log:\n" << direct.log;
        ASSERT_EQ(threaded.shot.width, batched_cubes_on_screen::kWidth) << "no screenshot; the log:\n" << threaded.log;
        ASSERT_EQ(direct.shot.height, batched_cubes_on_screen::kHeight);
        ASSERT_EQ(threaded.shot.height, batched_cubes_on_screen::kHeight);
        // 64 cubes of some 20 x 20 pixels each.
        EXPECT_GT(Covered(direct.shot), 15000);
        std::string first;
        EXPECT_EQ(Differing(threaded.shot, direct.shot, first), 0) << "first: " << first;
    }
}
