// A described game whose script plays a movie texture with its sound and
// draws it over the window. The movie is made here with the Theora and
// Vorbis encoders: a still picture of colour gradients and a second of a
// 440 Hz sine on the left and 660 Hz on the right, at half scale. Windowed
// under a private Xvfb the window must show the picture as an independent
// decode converts it with the float formula, within 3 of 255; in batch mode
// the capture of the mix must carry the two sines.
#include "Runtime/Audio/Video/MovieForTests.h"
#include "Tests/Support/Pictures/ChildProcess.h"
#include "Tests/Support/Pictures/OnScreenGame.h"
#include "Tests/Support/Pictures/PictureCompare.h"
#include "Tests/Support/Pictures/WindowCapture.h"
#include "Tests/Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

constexpr int kMovieTolerance = 3;
constexpr double kMovieAllowedShare = 0.01;
constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 240;

MovieRecipe ScreenMovie()
{
    MovieRecipe recipe;
    recipe.width = kMovieWidth;
    recipe.height = kMovieHeight;
    recipe.frames = 10;
    recipe.audio = true;
    recipe.audioSeconds = 1.0;
    recipe.luma = [](int, int x, int y) { return uint8_t(40 + (x * 3 + y * 2) * 170 / (3 * 319 + 2 * 239)); };
    recipe.cb = [](int, int cx, int) { return uint8_t(70 + cx * 110 / 159); };
    recipe.cr = [](int, int, int cy) { return uint8_t(190 - cy * 110 / 119); };
    return recipe;
}

// The game's folder: the description and script beside the movie made here.
std::string WriteGameSources(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    for (const char* name : {"Game.json", "MovieScreen.cs"})
        if (!fs::copy_file(fs::path(QUELT_MOVIE_GAME_FOLDER) / name, folder / name,
                           fs::copy_options::overwrite_existing, error))
            return std::string("can not copy ") + name + ": " + error.message();
    const std::vector<uint8_t> movie = EncodeMovie(ScreenMovie());
    std::ofstream out(folder / "movie.ogv", std::ios::binary);
    out.write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    return out ? std::string() : "can not write the movie";
}

PictureImage ExpectedPicture()
{
    const std::vector<MoviePicture> pictures = DecodeMoviePictures(EncodeMovie(ScreenMovie()));
    PictureImage image;
    if (pictures.empty())
        return image;
    const MoviePicture& picture = pictures.back();
    image.width = picture.width;
    image.height = picture.height;
    image.pixels.assign(size_t(image.width) * image.height * 4, 255);
    const int cw = (picture.width + 1) / 2;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            int rgb[3];
            const size_t c = size_t(y / 2) * cw + x / 2;
            MovieReferenceRGB(picture.y[size_t(y) * picture.width + x], picture.u[c], picture.v[c], rgb);
            uint8_t* p = &image.pixels[(size_t(y) * image.width + x) * 4];
            p[0] = uint8_t(rgb[0]);
            p[1] = uint8_t(rgb[1]);
            p[2] = uint8_t(rgb[2]);
        }
    return image;
}

struct CaptureChannel
{
    double rms = 0.0;
    double frequency = 0.0;
};

// The float capture's channels over the stretch where the left channel
// sounds: its RMS and its frequency from the rising zero crossings.
bool AnalyseCapture(const fs::path& path, CaptureChannel out[2], std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 58 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return (error = "no capture WAV"), false;
    uint16_t format = 0, channels = 0;
    uint32_t rate = 0;
    std::memcpy(&format, &bytes[20], 2);
    std::memcpy(&channels, &bytes[22], 2);
    std::memcpy(&rate, &bytes[24], 4);
    if (format != 3 || channels < 2 || rate == 0)
        return (error = "the capture is not float stereo"), false;
    const size_t frames = (bytes.size() - 58) / (4 * channels);
    std::vector<float> samples(frames * channels);
    std::memcpy(samples.data(), &bytes[58], samples.size() * 4);
    // The sounding stretch: from the first to the last sample above 0.05.
    size_t first = frames, last = 0;
    for (size_t i = 0; i < frames; ++i)
        if (std::fabs(samples[i * channels]) > 0.05f)
        {
            first = std::min(first, i);
            last = i;
        }
    if (first >= last || last - first < rate / 4)
        return (error = "the capture holds less than a quarter second of sound"), false;
    // Away from the edges of the stretch.
    const size_t from = first + rate / 20, to = last - rate / 20;
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        int crossings = 0;
        size_t firstCrossing = 0, lastCrossing = 0;
        for (size_t i = from; i < to; ++i)
        {
            const float a = samples[i * channels + size_t(c)], b = samples[(i + 1) * channels + size_t(c)];
            sum += double(a) * a;
            if (a < 0.0f && b >= 0.0f)
            {
                if (crossings == 0)
                    firstCrossing = i;
                lastCrossing = i;
                ++crossings;
            }
        }
        out[c].rms = std::sqrt(sum / double(to - from));
        out[c].frequency = crossings > 1 ? double(crossings - 1) * rate / double(lastCrossing - firstCrossing) : 0.0;
    }
    return true;
}
} // namespace

TEST(MovieOnScreen, TheMoviesPictureFillsTheWindowAsTheFloatFormulaConvertsIt)
{
    XvfbDisplay display(640, 480);
    SKIP_WITHOUT_XVFB(display);
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "window");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string written = WriteGameSources(work.path / "src");
    ASSERT_TRUE(written.empty()) << written;
    const std::string built = on_screen_game::BuildWindowedGame(
        work, QUELT_GAMEBUILDER, (work.path / "src" / "Game.json").string(), QUELT_PLAYER);
    ASSERT_TRUE(built.empty()) << built;

    setenv("DISPLAY", display.GetName().c_str(), 1);
    WindowCapture screen(display.GetName().c_str());
    ASSERT_TRUE(screen.IsOpen()) << screen.GetError();
    ChildProcess game(on_screen_game::WindowedPlayerArguments(work, kMovieWidth, kMovieHeight, {}));
    ASSERT_TRUE(game.Started());
    // The known time: the movie's end, after which its last picture stays.
    const std::string text =
        on_screen_game::WaitForLogLine(work.Log(), "movie ended", game, on_screen_game::kScriptLineSeconds);
    ASSERT_NE(text.find("movie ended"), std::string::npos) << "the movie did not end; log:\n" << text;
    EXPECT_NE(text.find("movie 320x240 playing True sound True ready True loop False"), std::string::npos) << text;
    EXPECT_EQ(text.find("Exception"), std::string::npos) << text;

    const PictureImage expected = ExpectedPicture();
    ASSERT_EQ(expected.width, kMovieWidth);
    on_screen_game::ExpectWindowMatches(screen, game, 10, expected, kMovieTolerance, kMovieAllowedShare, work.path,
                                        "movie-picture");
}

TEST(MovieOnScreen, InBatchModeTheMoviesSoundReachesTheCaptureOfTheMix)
{
    const on_screen_game::RemovedOnSuccess work(QUELT_WORK_BASE, "batch");
    ASSERT_FALSE(work.path.empty()) << "can not make a work folder below " << QUELT_WORK_BASE;
    const std::string written = WriteGameSources(work.path / "src");
    ASSERT_TRUE(written.empty()) << written;
    ASSERT_EQ(
        on_screen_game::RunToEnd(
            {QUELT_GAMEBUILDER, "build", (work.path / "src" / "Game.json").string(), work.DataFolder().string()}, 60.0),
        0);
    std::error_code error;
    fs::copy_file(QUELT_PLAYER, work.Player(), error);
    ASSERT_FALSE(error) << error.message();
    const fs::path capture = work.path / "mix.wav";
    setenv("QUELT_AUDIO_CAPTURE", capture.c_str(), 1);
    const int code =
        on_screen_game::RunToEnd({work.Player().string(), "-batchmode", "-logfile", work.Log().string()}, 60.0);
    unsetenv("QUELT_AUDIO_CAPTURE");
    const std::string log = on_screen_game::ReadText(work.Log());
    ASSERT_EQ(code, 0) << log;
    ASSERT_NE(log.find("movie ended"), std::string::npos) << log;
    // The script calls on the ended movie, then on the destroyed one.
    EXPECT_NE(log.find("ended movie playing False loop True duration -1.0"), std::string::npos) << log;
    EXPECT_NE(log.find("replay True pause True stop True"), std::string::npos) << log;
    EXPECT_NE(log.find("destroyed movie: 9 of 9 calls raise"), std::string::npos) << log;

    CaptureChannel channels[2];
    std::string why;
    ASSERT_TRUE(AnalyseCapture(capture, channels, why)) << why << "\n" << log;
    std::printf("capture: left %.1f Hz RMS %.4f, right %.1f Hz RMS %.4f\n", channels[0].frequency, channels[0].rms,
                channels[1].frequency, channels[1].rms);
    // Half-scale sines: an RMS of 0.5 / sqrt(2).
    const double rms = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(channels[0].frequency, 440.0, 440.0 * 0.02);
    EXPECT_NEAR(channels[1].frequency, 660.0, 660.0 * 0.02);
    EXPECT_NEAR(channels[0].rms, rms, rms * 0.1);
    EXPECT_NEAR(channels[1].rms, rms, rms * 0.1);
}
