#pragma once
// What every on-screen picture test of a described game does around its own
// comparison: a folder of the run's own, the game built windowed beside a
// copy of the player, and captures of the player's window until they match.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/DrawListCompare.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/PictureImage.h"
#include "Tests/Support/Pictures/PicturePng.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/FirstFrame/ReferenceFrameGL.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace on_screen_game
{
namespace fs = std::filesystem;

// The exit code of a program run to its end, or -1 when it did not start
// or end in time.
inline int RunToEnd(const std::vector<std::string>& arguments, double seconds)
{
    ChildProcess child(arguments);
    if (!child.Started())
        return -1;
    return child.Wait(seconds);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How long a game's script may take to log the line a test waits for. An
// idle machine needs seconds; the sanitized player drawing through the
// software rasteriser on a machine busy with the rest of the suite has
// needed more than 30.
constexpr double kScriptLineSeconds = 75.0;

// The log's text once it holds the line, or what it held when the time ran
// out or the player ended.
inline std::string WaitForLogLine(const fs::path& log, const std::string& line, ChildProcess& child, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    std::string text = ReadText(log);
    while (text.find(line) == std::string::npos && child.Running() && SecondsSince(start) < seconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = ReadText(log);
    }
    return text;
}

// A folder of the run's own below the given folder, with the known folders
// (preferences, caches) inside it and the environment pointing at them; the
// path stays empty when it cannot be made.
struct OwnFolder
{
    fs::path path;
    OwnFolder(const fs::path& base, const char* name)
    {
        std::error_code ignored;
        fs::create_directories(base, ignored);
        std::string pattern = (base / (std::string(name) + ".XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        path = pattern;
        for (const char* sub : {"config", "data", "cache", "tmp"})
            fs::create_directories(path / "home" / sub, ignored);
        setenv("XDG_CONFIG_HOME", (path / "home" / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (path / "home" / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path / "home" / "cache").c_str(), 1);
        setenv("TMPDIR", (path / "home" / "tmp").c_str(), 1);
    }
    fs::path DataFolder() const { return path / "QueltPlayer_Data"; }
    fs::path Player() const { return path / "QueltPlayer"; }
    fs::path Log() const { return path / "player.log"; }
    void Remove() const
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

// Builds the described game windowed into the folder's data folder and puts
// a copy of the player beside it; an empty answer, or what failed.
inline std::string BuildWindowedGame(const OwnFolder& folder, const std::string& builder, const std::string& game,
                                     const std::string& player)
{
    if (RunToEnd({builder, "build", game, folder.DataFolder().string(), "--windowed"}, 60.0) != 0)
        return "the game builder failed on " + game;
    std::error_code error;
    fs::create_hard_link(player, folder.Player(), error);
    if (!error)
        return std::string();
    error.clear();
    fs::copy_file(player, folder.Player(), error);
    return error ? "can not copy the player: " + error.message() : std::string();
}

// The folder removed when the test passed, kept (and named) when it failed.
struct RemovedOnSuccess : OwnFolder
{
    using OwnFolder::OwnFolder;
    RemovedOnSuccess(const RemovedOnSuccess&) = delete;
    RemovedOnSuccess& operator=(const RemovedOnSuccess&) = delete;
    ~RemovedOnSuccess()
    {
        if (path.empty())
            return;
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "kept: %s\n", path.c_str());
        else
            Remove();
    }
};

// The capture and the expected picture as "<stem>.png" and
// "<stem>-expected.png" in the folder, and under the process's own names in
// QUELT_ARTIFACT_DIR when CI collects pictures.
inline void KeepPictures(const PictureImage& captured, const PictureImage& expected, const fs::path& folder,
                         const std::string& stem)
{
    WriteReferencePng((folder / (stem + ".png")).string(), captured);
    WriteReferencePng((folder / (stem + "-expected.png")).string(), expected);
    const char* dir = std::getenv("QUELT_ARTIFACT_DIR");
    if (dir == nullptr || *dir == 0)
        return;
    std::error_code ignored;
    fs::create_directories(dir, ignored);
    const std::string named = stem + "-" + std::to_string(getpid());
    WriteReferencePng((fs::path(dir) / (named + ".png")).string(), captured);
    WriteReferencePng((fs::path(dir) / (named + "-expected.png")).string(), expected);
}

// The player's arguments for a window of that size, logging into the
// folder's log, and any more.
inline std::vector<std::string> WindowedPlayerArguments(const OwnFolder& folder, int width, int height,
                                                        const std::vector<std::string>& more = {})
{
    std::vector<std::string> arguments = {
        folder.Player().string(), "-logfile",       folder.Log().string(), "-screen-fullscreen", "0", "-screen-width",
        std::to_string(width),    "-screen-height", std::to_string(height)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Captures the largest window every 50 ms until matches(capture) holds, the
// time runs out or the player ends; the last capture is kept (empty when no
// window showed).
template <class Matches>
bool CaptureUntilMatch(WindowCapture& screen, ChildProcess& child, double seconds, PictureImage& captured,
                       Matches matches)
{
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds && child.Running())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PictureImage image = screen.CaptureLargestWindow();
        if (image.width == 0)
            continue;
        captured = std::move(image);
        if (matches(captured))
            return true;
    }
    return false;
}

// Captures the window until a picture matches the expected one within the
// tolerance on all but the allowed share of its pixels, keeps both pictures
// as "<stem>.png" and "<stem>-expected.png" in the folder, and fails the
// test with the last difference when none matched.
inline void ExpectWindowMatches(WindowCapture& screen, ChildProcess& game, double seconds, const PictureImage& expected,
                                int tolerance, double allowedShare, const fs::path& folder, const std::string& stem)
{
    PictureImage captured;
    ImageDifference difference;
    CaptureUntilMatch(screen, game, seconds, captured,
                      [&](const PictureImage& image)
                      {
                          difference = CompareImages(expected, image, tolerance);
                          return difference.Matches(allowedShare);
                      });
    if (captured.width > 0)
        KeepPictures(captured, expected, folder, stem);
    ASSERT_GT(captured.width, 0) << "no window was captured";
    EXPECT_TRUE(difference.Matches(allowedShare))
        << difference.differing << " of " << difference.pixels << " pixels differ by more than " << tolerance
        << " (largest " << difference.largest << "); pictures in " << folder;
}

// A windowed play run to its end: its exit code (-1 when it did not start
// or end in time), its log, its screenshot and its draw list.
struct ScreenshotPlay
{
    int exitCode = -1;
    std::string log;
    PictureImage shot;
    std::vector<std::string> draws; // one line per draw
};

// The folder's game played in a width x height window with the device
// options, its script taking the screenshot: the files "player", "shot" and
// "draws" carry the suffix (a draw list an earlier play left is removed
// first).
inline ScreenshotPlay PlayToScreenshot(const OwnFolder& work, const std::vector<std::string>& options,
                                       const std::string& suffix, int width, int height)
{
    ScreenshotPlay play;
    const fs::path log = work.path / ("player" + suffix + ".log");
    const fs::path shot = work.path / ("shot" + suffix + ".png");
    const fs::path draws = work.path / ("draws" + suffix + ".txt");
    std::error_code ignored;
    fs::remove(draws, ignored);
    setenv("QUELT_DRAW_LIST", draws.c_str(), 1);
    std::vector<std::string> arguments = {
        work.Player().string(), "-logfile",       log.string(),          "-screen-fullscreen", "0", "-screen-width",
        std::to_string(width),  "-screen-height", std::to_string(height)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"-shot", shot.string()});
    ChildProcess game(arguments);
    unsetenv("QUELT_DRAW_LIST");
    if (!game.Started())
        return play;
    play.exitCode = game.Wait(kScriptLineSeconds + 30.0);
    play.draws = draw_list::Read(draws.string());
    play.log = ReadText(log);
    play.shot = DecodePicturePng(shot.string());
    return play;
}
inline ScreenshotPlay PlayToScreenshot(const OwnFolder& work, const std::string& option, const std::string& suffix,
                                       int width, int height)
{
    return PlayToScreenshot(work, std::vector<std::string>{option}, suffix, width, height);
}
} // namespace on_screen_game
