// The whole player flying over the terrain at the default quality: the
// described game TerrainFrames (Tools/GameBuilder/TestGames/TerrainFrames)
// with its 1025 x 1025 terrain of 1000 x 100 x 1000 m, 10,000 trees and
// waving grass over its middle half, the camera flying 4 m above the
// ground, 1.5 m a frame, across the grass, in a 640 x 480 window on a
// private Xvfb. Played twice: at the default quality level, which forces
// anisotropic filtering on every texture, and with anisotropic filtering
// off. "ratio" is the median frame at the default quality over the median
// with anisotropy off (aim 2); "median_over_worst" is the default flight's
// median frame over its worst (at least 1/4: no frame four times the
// median).
//
// On Mesa's software rasteriser the anisotropic sampler walks a pixel's
// whole footprint at the last mip level, and slivers seen edge-on (swaying
// grass quads, the hills' silhouettes) have coordinates that cross their
// texture thousands of times in a pixel: frames of 1 to 24 s in a flight
// whose median was under 200 ms, the first of them in the stretch flown
// here. The caps flag that driver, and no texture is sampled
// anisotropically on it.
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/XvfbDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

struct Flight
{
    bool played = false;
    double median = 0, worst = 0;
    std::string log;
};

// One flight of the game in the folder; anisotropic filtering as the
// default quality level has it, or off.
Flight Fly(const on_screen_game::OwnFolder& work, bool anisotropyOff)
{
    std::vector<std::string> more = {"-views", "fly", "-grass", "waving-middle", "-warm", "5", "-frames", "80"};
    if (anisotropyOff)
        more.insert(more.end(), {"-aniso", "off"});
    Flight flight;
    const int exitCode = on_screen_game::RunToEnd(on_screen_game::WindowedPlayerArguments(work, kWidth, kHeight, more),
                                                  on_screen_game::kScriptLineSeconds + 120.0);
    flight.log = on_screen_game::ReadText(work.Log());
    static const std::regex line(R"(TerrainFrames median_max_ms fly ([0-9.]+) ([0-9.]+))");
    std::smatch m;
    if (exitCode != 0 || !std::regex_search(flight.log, m, line))
        return flight;
    flight.played = true;
    flight.median = std::stod(m[1]);
    flight.worst = std::stod(m[2]);
    return flight;
}

void BM_TerrainFlightAtDefaultQuality(benchmark::State& state)
{
    XvfbDisplay display{kWidth, kHeight};
    if (!display.IsRunning())
    {
        state.SkipWithError(("no X server: " + display.GetError()).c_str());
        return;
    }
    on_screen_game::OwnFolder work(QUELT_WORK_BASE, "flight");
    if (work.path.empty())
    {
        state.SkipWithError("no work folder below " QUELT_WORK_BASE);
        return;
    }
    const std::string built =
        on_screen_game::BuildWindowedGame(work, QUELT_GAMEBUILDER, QUELT_TERRAIN_FRAMES_GAME, QUELT_PLAYER);
    if (!built.empty())
    {
        state.SkipWithError(built.c_str());
        return;
    }
    setenv("DISPLAY", display.GetName().c_str(), 1);
    Flight forced, off;
    for (auto _ : state)
    {
        forced = Fly(work, false);
        off = Fly(work, true);
    }
    if (!forced.played || !off.played)
    {
        std::fprintf(stderr, "%s\n", (forced.played ? off : forced).log.c_str());
        state.SkipWithError("the flight logged no frame times (its log is above)");
        work.Remove();
        return;
    }
    state.SetLabel("the same flight, anisotropic filtering off");
    state.counters["ratio"] = off.median > 0 ? forced.median / off.median : 0;
    state.counters["aim"] = 2;
    state.counters["median_over_worst"] = forced.worst > 0 ? forced.median / forced.worst : 0;
    state.counters["median_over_worst_aim_min"] = 0.25;
    state.counters["median_ms"] = forced.median;
    state.counters["worst_ms"] = forced.worst;
    state.counters["anisotropy_off_median_ms"] = off.median;
    state.counters["anisotropy_off_worst_ms"] = off.worst;
    work.Remove();
}
} // namespace

// One flight each: a round is two plays of the player.
BENCHMARK(BM_TerrainFlightAtDefaultQuality)->Iterations(1)->Unit(benchmark::kMillisecond);
