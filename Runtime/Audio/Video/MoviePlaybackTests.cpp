#include "Runtime/Audio/Video/MoviePlayback.h"

#include "Runtime/Audio/Video/MovieForTests.h"
#include "Runtime/Audio/Video/MovieTexture.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace
{
MovieTexture* MovieTestNewTexture()
{
    EnsureObjectModelForTests();
    auto* movie =
        static_cast<MovieTexture*>(Object::Produce(ClassID(MovieTexture), 0, kMemBaseObject, kCreateObjectDefault));
    movie->Reset();
    return movie;
}

struct MovieTestTextureDeleter
{
    void operator()(MovieTexture* movie) const { DestroySingleObject(movie); }
};
using MovieTestTexturePtr = std::unique_ptr<MovieTexture, MovieTestTextureDeleter>;

// A movie texture over the bytes, loaded and playing on the test's clock.
MovieTestTexturePtr MovieTestPlay(const std::vector<uint8_t>& bytes, MovieTestClock& clock, bool loop = false)
{
    MovieTestTexturePtr movie(MovieTestNewTexture());
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->GetMoviePlayback().SetTimeSource(&clock);
    movie->SetLoop(loop);
    movie->Play();
    return movie;
}

// The buffer pixel of picture pixel (x, y): the buffer is bottom-up.
uint32_t MovieTestPictureAt(const MovieTexture& movie, int x, int y)
{
    return movie.GetImageBuffer()[size_t(movie.GetDataHeight() - 1 - y) * movie.GetDataWidth() + x];
}

// The largest channel difference between the buffer and the picture's
// float conversion.
int MovieTestLargestDifference(const MovieTexture& movie, const MoviePicture& picture)
{
    int worst = 0;
    const int cw = (picture.width + 1) / 2;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
        {
            int rgb[3];
            const size_t c = size_t(y / 2) * cw + x / 2;
            MovieReferenceRGB(picture.y[size_t(y) * picture.width + x], picture.u[c], picture.v[c], rgb);
            const uint32_t p = MovieTestPictureAt(movie, x, y);
            const int got[3] = {int((p >> 8) & 0xFF), int((p >> 16) & 0xFF), int((p >> 24) & 0xFF)};
            for (int i = 0; i < 3; ++i)
                worst = std::max(worst, std::abs(got[i] - rgb[i]));
        }
    return worst;
}

// Which picture the buffer shows: the one it is closest to.
int MovieTestShownPicture(const MovieTexture& movie, const std::vector<MoviePicture>& pictures)
{
    int best = -1, bestDifference = 1 << 30;
    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const int d = MovieTestLargestDifference(movie, pictures[i]);
        if (d < bestDifference)
        {
            bestDifference = d;
            best = int(i);
        }
    }
    return best;
}

// Runs updates 1/50 s apart until a frame is written; false after `limit`.
bool MovieTestUpdateUntilFrame(MovieTexture& movie, MovieTestClock& clock, int limit = 200)
{
    for (int i = 0; i < limit; ++i)
    {
        clock.realTime += 0.02;
        if (movie.GetMoviePlayback().Update())
            return true;
    }
    return false;
}

TEST(MoviePlaybackTest, TheIntegerTablesFollowTheirFormulasAndStayWithinTwoOfTheFloatConversion)
{
    // One 2x2 picture per (Y, U, V) triple, over the corners and the middle
    // of the ranges where the clamp matters.
    const int values[] = {0, 1, 15, 16, 17, 64, 127, 128, 129, 200, 235, 240, 254, 255};
    for (int y : values)
        for (int u : values)
            for (int v : values)
            {
                const uint8_t yp[4] = {uint8_t(y), uint8_t(y), uint8_t(y), uint8_t(y)};
                const uint8_t up = uint8_t(u), vp = uint8_t(v);
                MoviePlayback::Planes planes{yp, &up, &vp, 2, 1, 2, 2, 1, 1};
                uint32_t storage[6];
                std::fill(storage, storage + 6, 0xFFu);
                MoviePlayback::ConvertYUVToImage(planes, 0, 0, 2, 2, storage + 2);
                // The formulas as written, each shift an arithmetic one.
                const int yy = (298 * (y - 16)) >> 8;
                const int r = std::clamp(yy + ((409 * (v - 128) + 128) >> 8), 0, 255);
                const int g = std::clamp(yy - ((100 * (u - 128) + 128) >> 8) - ((208 * (v - 128) + 128) >> 8), 0, 255);
                const int b = std::clamp(yy + ((516 * (u - 128) + 128) >> 8), 0, 255);
                const uint32_t expected = 0xFFu | uint32_t(r) << 8 | uint32_t(g) << 16 | uint32_t(b) << 24;
                for (int i = 2; i < 6; ++i)
                    ASSERT_EQ(storage[i], expected) << y << " " << u << " " << v;
                EXPECT_EQ(storage[0], 0xFFu);
                EXPECT_EQ(storage[1], 0xFFu);
                int reference[3];
                MovieReferenceRGB(uint8_t(y), uint8_t(u), uint8_t(v), reference);
                EXPECT_LE(std::abs(r - reference[0]), 2) << y << " " << u << " " << v;
                EXPECT_LE(std::abs(g - reference[1]), 2) << y << " " << u << " " << v;
                EXPECT_LE(std::abs(b - reference[2]), 2) << y << " " << u << " " << v;
            }
}

TEST(MoviePlaybackTest, DecodedFramesEqualTheFloatConversionOfAnIndependentDecode)
{
    struct Case
    {
        int width, height, x, y;
    } cases[] = {{64, 48, 0, 0}, {63, 47, 0, 0}, {33, 17, 4, 6}, {50, 30, 2, 10}, {17, 1, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
        MovieRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.pictureX = c.x;
        recipe.pictureY = c.y;
        const std::vector<uint8_t> bytes = EncodeMovie(recipe);
        const std::vector<MoviePicture> pictures = DecodeMoviePictures(bytes);
        ASSERT_EQ(pictures.size(), size_t(recipe.frames));
        MovieTestClock clock;
        MovieTestTexturePtr movie = MovieTestPlay(bytes, clock);
        ASSERT_TRUE(movie->IsLoaded());
        EXPECT_EQ(movie->GetDataWidth(), c.width);
        EXPECT_EQ(movie->GetDataHeight(), c.height);
        ASSERT_TRUE(MovieTestUpdateUntilFrame(*movie, clock));
        const int shown = MovieTestShownPicture(*movie, pictures);
        ASSERT_GE(shown, 0);
        EXPECT_LE(MovieTestLargestDifference(*movie, pictures[size_t(shown)]), 2);
        // The picture is the encoded one, the right way up (within the
        // encoder's loss).
        double error = 0.0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                error +=
                    std::abs(int(pictures[size_t(shown)].y[size_t(y) * c.width + x]) - int(recipe.luma(shown, x, y)));
        EXPECT_LT(error / (c.width * c.height), 3.0);
        // The alpha byte keeps its opaque value.
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_EQ(movie->GetImageBuffer()[i] & 0xFFu, 0xFFu);
    }
}

TEST(MoviePlaybackTest, StreamsAndTheirDescriptions)
{
    MovieRecipe audioOnly;
    audioOnly.video = false;
    audioOnly.audio = true;
    audioOnly.channels = 1;
    audioOnly.rate = 22050;
    audioOnly.duration = "12.5";
    MovieRecipe videoOnly;
    videoOnly.width = 32;
    videoOnly.height = 16;
    MovieRecipe both = videoOnly;
    both.audio = true;
    both.extraStreams = true;
    struct Case
    {
        const char* name;
        const MovieRecipe& recipe;
        bool audio, video;
        int width, height, rate, channels;
        float duration;
    } cases[] = {
        {"audio only", audioOnly, true, false, 0, 0, 22050, 1, 12.5f},
        {"video only", videoOnly, false, true, 32, 16, 0, 0, -1.0f},
        {"both, beside an unknown stream", both, true, true, 32, 16, 44100, 2, -1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = EncodeMovie(c.recipe);
        MoviePlayback movie;
        ASSERT_TRUE(movie.LoadMovieData(bytes.data(), bytes.size()));
        EXPECT_EQ(movie.HasAudio(), c.audio);
        EXPECT_EQ(movie.HasVideo(), c.video);
        EXPECT_EQ(movie.GetMovieWidth(), c.width);
        EXPECT_EQ(movie.GetMovieHeight(), c.height);
        EXPECT_EQ(movie.GetMovieAudioRate(), c.rate);
        EXPECT_EQ(movie.GetMovieAudioChannelCount(), c.channels);
        EXPECT_EQ(movie.GetMovieDuration(), c.duration);
        EXPECT_GT(movie.GetMovieBitrate(), 0);
    }
}

TEST(MoviePlaybackTest, AVideoOnlyClockAdvancesAtMostATenthPerReading)
{
    MovieTestClock clock;
    MoviePlayback movie;
    movie.SetTimeSource(&clock);
    const std::vector<uint8_t> bytes = EncodeMovie(MovieRecipe());
    ASSERT_TRUE(movie.LoadMovieData(bytes.data(), bytes.size()));
    // The first reading starts the clock at a tenth, whatever the time.
    EXPECT_NEAR(movie.GetMovieTime(false), 0.1, 1e-9);
    clock.realTime += 0.05;
    EXPECT_NEAR(movie.GetMovieTime(false), 0.15, 1e-9);
    // A two-second stall moves the movie on by a tenth only.
    clock.realTime += 2.0;
    EXPECT_NEAR(movie.GetMovieTime(false), 0.25, 1e-9);
    clock.realTime += 0.04;
    EXPECT_NEAR(movie.GetMovieTime(false), 0.29, 1e-9);
    // Time going back does not take the movie back.
    clock.realTime -= 1.0;
    EXPECT_NEAR(movie.GetMovieTime(false), 0.39, 1e-9);
    // A capture frame rate reads game time instead of real time.
    clock.captureFrameRate = 30;
    clock.gameTime = 1000.0;
    const double before = movie.GetMovieTime(false);
    clock.gameTime += 0.03;
    EXPECT_NEAR(movie.GetMovieTime(false), before + 0.03, 1e-9);
}

TEST(MoviePlaybackTest, FramesFollowTheClockLateOnesAreNeverShownAndTheMovieEndsOrLoops)
{
    // Frame f's luma is its own flat level, to tell the frames apart.
    MovieRecipe recipe;
    recipe.frames = 12;
    recipe.luma = [](int f, int, int) { return uint8_t(30 + 15 * f); };
    recipe.cb = recipe.cr = [](int, int, int) { return uint8_t(128); };
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    for (bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looping" : "once");
        MovieTestClock clock;
        MovieTestTexturePtr movie = MovieTestPlay(bytes, clock, loop);
        auto frameShown = [&]
        {
            const uint32_t p = MovieTestPictureAt(*movie, 5, 5);
            const int red = int((p >> 8) & 0xFF);
            // Red = 1.164 * (luma - 16) for grey pictures.
            return int(std::lround((red / 1.164 + 16.0 - 30.0) / 15.0));
        };
        std::vector<int> shown;
        for (int i = 0; i < 60 && (loop || movie->IsMoviePlaying()); ++i)
        {
            clock.realTime += 0.02;
            if (movie->GetMoviePlayback().Update())
                shown.push_back(frameShown());
        }
        ASSERT_FALSE(shown.empty());
        // The clock starts at a tenth or later: frames 0 and 1 (ending at 0.04
        // and 0.08 s) are decoded but never shown.
        EXPECT_GE(shown.front(), 2);
        if (!loop)
        {
            EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
            EXPECT_EQ(shown.back(), 11);
            EXPECT_FALSE(movie->IsMoviePlaying());
            EXPECT_TRUE(movie->GetMoviePlayback().IsEndOfData());
            // A stopped movie writes nothing more.
            clock.realTime += 1.0;
            EXPECT_FALSE(movie->GetMoviePlayback().Update());
        }
        else
        {
            EXPECT_TRUE(movie->IsMoviePlaying());
            // The last frame is followed by an earlier one: the movie rewound.
            const auto last = std::find(shown.begin(), shown.end(), 11);
            ASSERT_NE(last, shown.end());
            ASSERT_NE(last + 1, shown.end());
            EXPECT_LT(*(last + 1), 11);
        }
    }
}

TEST(MoviePlaybackTest, DamagedMoviesFailToLoadWithTheirMessagesAndNeverReadPastTheData)
{
    LogCapture log;
    MoviePlayback movie;
    EXPECT_FALSE(movie.LoadMovieData(nullptr, 10));
    EXPECT_TRUE(log.Contains("LoadMoveData got NULL!"));

    MovieRecipe recipe;
    recipe.audio = true;
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    // Every cut inside the headers fails; cuts after them load. Each cut is
    // a buffer of its own size, so reading past it shows under ASan.
    int loaded = 0;
    for (size_t cut = 0; cut < bytes.size(); cut += 97)
    {
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
        MoviePlayback m;
        if (m.LoadMovieData(part.data(), part.size()))
        {
            ++loaded;
            MovieTestClock clock;
            m.SetTimeSource(&clock);
            m.Play();
            for (int i = 0; i < 20; ++i, clock.realTime += 0.05)
                m.Update();
        }
        else
            EXPECT_FALSE(m.IsLoaded());
    }
    EXPECT_GT(loaded, 0);

    // A Theora header damaged after its signature.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = 0; i + 7 < damaged.size(); ++i)
        if (std::memcmp(&damaged[i], "\x81theora", 7) == 0)
        {
            for (size_t k = i + 7; k < i + 40 && k < damaged.size(); ++k)
                damaged[k] ^= 0x5A;
            break;
        }
    MoviePlayback m;
    EXPECT_FALSE(m.LoadMovieData(damaged.data(), damaged.size()));
}

TEST(MoviePlaybackTest, PicturesLargerThanTheLimitAreRefusedBeforeDecoding)
{
    LogCapture log;
    MovieRecipe recipe;
    recipe.width = 4112;
    recipe.height = 2;
    recipe.frames = 1;
    recipe.luma = [](int, int, int) { return uint8_t(100); };
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    MoviePlayback movie;
    EXPECT_FALSE(movie.LoadMovieData(bytes.data(), bytes.size()));
    EXPECT_TRUE(log.Contains("Movie frame size 4112x16 is not supported"));
    EXPECT_FALSE(movie.IsLoaded());
}
} // namespace
