// The player on a machine without vkd3d: started in a mount namespace of its
// own in which an empty file is bound over vkd3d's library, it still starts
// and plays the vertex-coloured game on the OpenGL Core device, and asked
// for Direct3D 12 or 11 it says which library it could not load and falls
// back to OpenGL, whose screenshot is the same. Skipped where mount
// namespaces cannot be had.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// Named: the other tests of this folder share a unity batch.
namespace library_fallback
{
namespace fs = std::filesystem;

constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;
constexpr int kTolerance = 3;
constexpr double kAllowedShare = 0.01;
const char kUnshare[] = "/usr/bin/unshare";
const char kVkd3d[] = "/usr/lib/x86_64-linux-gnu/libvkd3d.so.1";

// The command that runs the rest of the arguments in a mount namespace of
// their own with `empty` bound over `library` (a user namespace too when the
// test is not run as root).
std::vector<std::string> WithoutLibrary(const fs::path& empty, const fs::path& library)
{
    std::vector<std::string> command = {kUnshare,
                                        geteuid() == 0 ? "-m" : "-rm",
                                        "--propagation",
                                        "private",
                                        "/bin/sh",
                                        "-c",
                                        "mount --bind \"$1\" \"$2\" || exit 97; shift 2; exec \"$@\"",
                                        "sh",
                                        empty.string(),
                                        library.string()};
    return command;
}

struct Play
{
    int exitCode = -1;
    std::string log;
    PictureImage shot;
};

Play PlayWithout(const on_screen_game::OwnFolder& work, const fs::path& empty, const fs::path& library,
                 const std::string& option)
{
    Play play;
    const fs::path log = work.path / ("player" + option + ".log");
    const fs::path shot = work.path / ("shot" + option + ".png");
    std::vector<std::string> arguments = WithoutLibrary(empty, library);
    arguments.insert(arguments.end(), {work.Player().string(), "-logfile", log.string(), "-screen-fullscreen", "0",
                                       "-screen-width", std::to_string(kWindowWidth), "-screen-height",
                                       std::to_string(kWindowHeight), option, "-shot", shot.string()});
    play.exitCode = on_screen_game::RunToEnd(arguments, on_screen_game::kScriptLineSeconds + 30.0);
    play.log = on_screen_game::ReadText(log);
    play.shot = DecodePicturePng(shot.string());
    return play;
}
TEST(D3D12LibraryFallback, WithoutVkd3dThePlayerPlaysOnOpenGLAndDirect3D12And11FallBackSayingWhy)
{
    std::error_code error;
    const fs::path library = fs::canonical(kVkd3d, error);
    if (error || access(kUnshare, X_OK) != 0)
        GTEST_SKIP() << "no " << kVkd3d << " or no " << kUnshare << " to hide it with";
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "fallback");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const fs::path empty = work.path / "empty.so";
    std::ofstream(empty).close();
    std::vector<std::string> probe = WithoutLibrary(empty, library);
    probe.push_back("/bin/true");
    if (on_screen_game::RunToEnd(probe, 30.0) != 0)
        GTEST_SKIP() << "mount namespaces are not available here (unshare -m and a bind mount failed)";

    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_VERTEX_COLOR_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    // A load of an empty file in the library's place leaves the dynamic
    // linker a copy of its path that only its thread-local storage holds;
    // the sanitized build's leak check, which scans no such storage and
    // sees no frame past the C library, would take it for the player's.
    // These players run without that check; every other played game keeps it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);

    const Play core = PlayWithout(work, empty, library, "-force-glcore");
    EXPECT_EQ(core.exitCode, 0) << core.log;
    ASSERT_GT(core.shot.width, 0) << "no screenshot on the Core device; the log:\n" << core.log;
    EXPECT_NE(core.log.find("VertexColor quitting"), std::string::npos) << core.log;

    // Each Direct3D back-end asked for: its own failure line after the
    // library's, then the same picture on OpenGL.
    const struct
    {
        const char* option;
        const char* failure;
    } devices[] = {{"-force-d3d12", "d3d12: no D3D12 installed."}, {"-force-d3d11", "d3d11: no D3D11 installed"}};
    for (const auto& device : devices)
    {
        SCOPED_TRACE(device.option);
        const Play asked = PlayWithout(work, empty, library, device.option);
        EXPECT_EQ(asked.exitCode, 0) << asked.log;
        EXPECT_NE(asked.log.find("could not load libvkd3d.so.1: "), std::string::npos) << asked.log;
        EXPECT_NE(asked.log.find(device.failure), std::string::npos) << asked.log;
        EXPECT_NE(asked.log.find("VertexColor started on 17"), std::string::npos)
            << "not played on the OpenGL Core device:\n"
            << asked.log;
        EXPECT_NE(asked.log.find(std::string("GfxDevice: the forced Direct3D ") + (device.option + 10) +
                                 " device could not be made; OpenGL Core plays instead\n"),
                  std::string::npos)
            << asked.log;
        ASSERT_GT(asked.shot.width, 0) << "no screenshot after the fallback; the log:\n" << asked.log;
        const ImageDifference difference = CompareImages(core.shot, asked.shot, kTolerance);
        EXPECT_TRUE(difference.Matches(kAllowedShare))
            << difference.differing << " of " << difference.pixels << " pixels differ by more than " << kTolerance;
    }
}

// With the Vulkan driver hidden (its manifest named by VK_ICD_FILENAMES is
// not there) vkd3d loads but makes no instance: Direct3D 12 and 11 asked
// for fail after vkd3d's own lines, and the log says in one line which
// device could not be made and which plays instead.
TEST(D3D12LibraryFallback, WithTheVulkanDriverHiddenAForcedDirect3DDeviceNamesTheOneThatPlays)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "hidden-driver");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_VERTEX_COLOR_GAME, QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    const char* previous = std::getenv("VK_ICD_FILENAMES");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("VK_ICD_FILENAMES", (work.path / "no-driver.json").c_str(), 1);
    for (const char* option : {"-force-d3d12", "-force-d3d11"})
    {
        SCOPED_TRACE(option);
        const fs::path log = work.path / (std::string("player") + option + ".log");
        const std::vector<std::string> arguments = {work.Player().string(),
                                                    "-logfile",
                                                    log.string(),
                                                    "-screen-fullscreen",
                                                    "0",
                                                    "-screen-width",
                                                    std::to_string(kWindowWidth),
                                                    "-screen-height",
                                                    std::to_string(kWindowHeight),
                                                    option};
        const int exitCode = on_screen_game::RunToEnd(arguments, on_screen_game::kScriptLineSeconds + 30.0);
        const std::string text = on_screen_game::ReadText(log);
        EXPECT_EQ(exitCode, 0) << text;
        const std::string name = std::string("Direct3D ") + (option + 10);
        EXPECT_NE(text.find("Forcing GfxDevice: " + name + "\n"), std::string::npos) << text;
        const size_t line =
            text.find("GfxDevice: the forced " + name + " device could not be made; OpenGL Core plays instead\n");
        EXPECT_NE(line, std::string::npos) << text;
        // After the back-end's own words, and no Direct3D device was made.
        EXPECT_LT(text.find("Forcing GfxDevice: "), line) << text;
        EXPECT_EQ(text.find("\nDirect3D:\n"), std::string::npos) << text;
        EXPECT_NE(text.find("VertexColor started on 17"), std::string::npos) << text;
    }
    if (previous != nullptr)
        setenv("VK_ICD_FILENAMES", kept.c_str(), 1);
    else
        unsetenv("VK_ICD_FILENAMES");
}
} // namespace library_fallback
