// The described game Tools/bench.sh times the terrain's frames with
// (Tools/GameBuilder/TestGames/TerrainFrames), played briefly in a 640 x 480
// window on a private Xvfb, once per terrain. Every view a row compares logs
// one positive frame time, taken where the row says: near the ground the
// camera stands 5 m above the ground sample under the terrain's middle, its
// height computed here from the hills' formula (the middle falls on a
// sample); the view across is 150 m up outside the terrain's corner; the
// 400-pixel view's camera draws 640 x 400 pixels, the others the whole
// window.

#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace terrain_frames_on_screen
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct TerrainCase
{
    const char* name;
    int resolution;
    double sizeX, sizeY, sizeZ;
};

void PrintTo(const TerrainCase& terrain, std::ostream* out)
{
    *out << terrain.name;
}

// The script's hills at a sample, as a fraction of the terrain's height.
double Hills(int x, int z)
{
    return 0.5 + 0.25 * std::sin(x * 0.05) * std::cos(z * 0.07) + 0.1 * std::sin(x * 0.31 + z * 0.17);
}

struct ViewLine
{
    int width = 0, height = 0;
    double x = 0, y = 0, z = 0;
};

// The "Frames" lines of a log by view.
std::map<std::string, ViewLine> ViewLines(const std::string& log)
{
    static const std::regex line(
        R"(Frames (\S+) (\d+)x(\d+): mean [^\n]*camera \((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))");
    std::map<std::string, ViewLine> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& m = *it;
        ViewLine& v = out[m[1]];
        v.width = std::stoi(m[2]);
        v.height = std::stoi(m[3]);
        v.x = std::stod(m[4]);
        v.y = std::stod(m[5]);
        v.z = std::stod(m[6]);
    }
    return out;
}

// The "TerrainFrames frame_ms" times of a log by view.
std::map<std::string, std::vector<double>> FrameTimes(const std::string& log)
{
    static const std::regex line(R"(TerrainFrames frame_ms (\S+) (-?[0-9.]+))");
    std::map<std::string, std::vector<double>> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out[(*it)[1]].push_back(std::stod((*it)[2]));
    return out;
}

class TerrainFramesOnScreen : public ::testing::TestWithParam<TerrainCase>
{
};

TEST_P(TerrainFramesOnScreen, EveryComparedViewIsTimedFromWhereItsRowSays)
{
    const TerrainCase& terrain = GetParam();
    XvfbDisplay display{kWidth, kHeight};
    SKIP_WITHOUT_XVFB(display);
    on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, terrain.name);
    ASSERT_FALSE(work.path.empty()) << "no work folder below " << QUELT_WORK_BASE;
    const std::string error =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TERRAIN_FRAMES_GAME, QUELT_PLAYER);
    ASSERT_TRUE(error.empty()) << error;
    setenv("DISPLAY", display.GetName().c_str(), 1);
    const int exitCode = on_screen_game::RunToEnd(
        on_screen_game::WindowedPlayerArguments(
            work, kWidth, kHeight,
            {"-terrain", terrain.name, "-views", "near,across,near-h400", "-warm", "1", "-frames", "2"}),
        on_screen_game::kScriptLineSeconds + 60.0);
    const std::string log = on_screen_game::ReadText(work.Log());
    ASSERT_EQ(exitCode, 0) << log;
    EXPECT_NE(log.find("Done"), std::string::npos) << log;
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;

    const std::map<std::string, std::vector<double>> times = FrameTimes(log);
    const std::map<std::string, ViewLine> views = ViewLines(log);
    for (const char* name : {"near", "across", "near-h400"})
    {
        ASSERT_EQ(times.count(name), 1u) << name << " not timed:\n" << log;
        ASSERT_EQ(times.at(name).size(), 1u) << name << ":\n" << log;
        EXPECT_GT(times.at(name)[0], 0.0) << name;
        ASSERT_EQ(views.count(name), 1u) << name << " has no frames line:\n" << log;
    }

    // The middle of the terrain is the sample (n / 2, n / 2).
    const int middle = (terrain.resolution - 1) / 2;
    const double ground = Hills(middle, middle) * terrain.sizeY;
    for (const char* name : {"near", "near-h400"})
    {
        const ViewLine& v = views.at(name);
        EXPECT_NEAR(v.x, terrain.sizeX / 2, 0.001) << name;
        EXPECT_NEAR(v.z, terrain.sizeZ / 2, 0.001) << name;
        // Heights are kept in 16 bits of the terrain's height.
        EXPECT_NEAR(v.y, ground + 5.0, terrain.sizeY / 32767.0 + 0.002) << name;
    }
    const ViewLine& across = views.at("across");
    EXPECT_NEAR(across.x, -0.2 * terrain.sizeX, 0.001);
    EXPECT_NEAR(across.y, 150.0, 0.001);
    EXPECT_NEAR(across.z, -0.2 * terrain.sizeZ, 0.001);

    EXPECT_EQ(views.at("near").width, kWidth);
    EXPECT_EQ(views.at("near").height, kHeight);
    EXPECT_EQ(views.at("across").height, kHeight);
    EXPECT_EQ(views.at("near-h400").width, kWidth);
    EXPECT_EQ(views.at("near-h400").height, 400);
}

INSTANTIATE_TEST_SUITE_P(Terrains, TerrainFramesOnScreen,
                         ::testing::Values(TerrainCase{"big", 1025, 1000, 100, 1000},
                                           TerrainCase{"hilly", 513, 500, 60, 500}),
                         [](const ::testing::TestParamInfo<TerrainCase>& info)
                         { return std::string(info.param.name); });
} // namespace terrain_frames_on_screen
