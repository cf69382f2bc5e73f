/*
 * Tests movie textures from their image buffer and stored fields up to downloads, the audio
 * interface and the sound a movie queues into its clip. Movies are encoded in memory from a
 * recipe, and a clock that the test moves by hand drives the playback, so the results do not
 * depend on real time. Expected pictures come from a separate decode and expected sound from the
 * sine formula, both compared within a tolerance because the encoding loses detail. Tests that
 * need the audio interface replace the global one and must put the old one back.
 */
#include "Runtime/Audio/Video/MovieTexture.h"

#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/Video/MovieForTests.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Tests/Support/LogCapture.h"

#include <climits>
#include <cmath>

namespace
{
// The id has to be the class id of T, because the cast from the produced object is not checked.
// The object model must exist before Produce, and Reset runs before the object is handed out. The
// caller owns the result.
template <class T> T* MakeMovieObject(ClassIDType id)
{
    EnsureObjectModelForTests();
    auto* object = static_cast<T*>(Object::Produce(id, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

struct MovieObjectDestroyer
{
    // Engine objects are destroyed through DestroySingleObject and not by delete, so a plain
    // unique_ptr would not do.
    void operator()(Object* object) const { DestroySingleObject(object); }
};
template <class T> using OwnedMovieObject = std::unique_ptr<T, MovieObjectDestroyer>;

// A movie big enough for a download to pass its 16384-byte threshold:
// busy pictures at 64 x 48 and a second of stereo sound.
MovieRecipe MovieTestBusyMovie()
{
    MovieRecipe recipe;
    recipe.frames = 25;
    recipe.audio = true;
    recipe.audioSeconds = 1.0;
    // Luma stays between 20 and 219, so the cast loses nothing: pixel (1, 1) of frame 0 gives 20 +
    // 128 % 200 = 148. Neighbours in a row differ by 37 before the wrap, which leaves the encoder
    // little to flatten and keeps the file large.
    recipe.luma = [](int f, int x, int y) { return uint8_t(20 + (x * 37 + y * 91 + f * 53) % 200); };
    return recipe;
}

// The size is worked out with one spare row. For height INT_MAX the added row already overflows;
// 65536 x 65537 overflows the product; 30000 x 30001 is 900030000 and fits, but four bytes for
// each pixel make 3600120000, which does not fit a signed 32-bit integer. The last limit is on the
// side: 4096 passes and 4097 is refused.
TEST(MovieTextureTest, VideoMemoryIsSizedInSixtyFourBitsAndCapped)
{
    struct Case
    {
        int width, height;
        const char* message; // null: a buffer of that size
    } cases[] = {
        {64, 48, nullptr},
        {1, 1, nullptr},
        {4096, 16, nullptr},
        {0, 0, nullptr}, // a movie without video: no buffer, no message
        {16, INT_MAX, "integer overflow in addition"},
        {65536, 65536, "integer overflow in multiplication"},
        {-4, 4, "integer overflow in multiplication"},
        // Fits width x (height + 1) in 32 bits but not the 4 bytes of each.
        {30000, 30000, "Video texture size 30000x30000 is too large"},
        {4097, 16, "Video texture size 4097x16 is too large"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        LogCapture log;
        OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
        movie->InitVideoMemory(c.width, c.height);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message));
            EXPECT_EQ(movie->GetImageBuffer(), nullptr);
            continue;
        }
        // The oversized cases have left the loop by now, so this int product cannot overflow; the
        // largest one left is 4096 x 16.
        if (c.width * c.height == 0)
        {
            EXPECT_EQ(movie->GetImageBuffer(), nullptr);
            continue;
        }
        ASSERT_NE(movie->GetImageBuffer(), nullptr);
        EXPECT_EQ(movie->GetDataWidth(), c.width);
        // The reported size counts the visible pixels at four bytes each, 12288 for 64 x 48, and
        // leaves out the spare row.
        EXPECT_EQ(movie->GetRuntimeMemorySize(), int64_t(c.width) * c.height * 4);
        // Opaque black, and the spare row before the first one is there to
        // be written.
        const uint32_t* image = movie->GetImageBuffer();
        EXPECT_EQ(image[0], 255u);
        EXPECT_EQ(image[size_t(c.width) * c.height - 1], 255u);
        // Index -width is the first pixel of the spare row. Nothing is expected of the value
        // afterwards: if the row were not allocated, the write itself would show as a memory error
        // in a build that checks for them.
        const_cast<uint32_t*>(image)[-c.width] = 7;
    }
}

// Stored movies depend on the order and the type names of the fields, so a change in Transfer that
// moves, renames or adds one has to fail here. The second half reads the written bytes into a
// fresh texture and compares the values.
TEST(MovieTextureTest, TheStoredFieldsKeepTheirOrderAndComeBack)
{
    const std::vector<uint8_t> bytes = EncodeMovie(MovieRecipe());
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->SetLoop(true);
    movie->SetStoredColorSpaceNoDirtyNoApply(1);
    const std::vector<uint8_t> written = WriteObjectBytes(*movie);
    TypeTree tree;
    // This transfer records the fields it is led through as a type tree, so the list below is
    // checked against what Transfer really visits, including the name that comes from the base
    // class.
    ProxyTransfer proxy(tree, 0, movie.get(), int(sizeof(MovieTexture)));
    movie->VirtualRedirectTransfer(proxy);
    const char* const fields[][2] = {{"m_Name", "string"},
                                     {"m_Loop", "bool"},
                                     {"m_AudioClip", "PPtr<AudioClip>"},
                                     {"m_MovieData", "vector"},
                                     {"m_ColorSpace", "int"}};
    TypeTreeIterator field = tree.Root().FirstChild();
    for (const auto& f : fields)
    {
        ASSERT_FALSE(field.IsNull()) << f[0];
        EXPECT_STREQ(field.Name(), f[0]);
        EXPECT_STREQ(field.Type(), f[1]) << f[0];
        field = field.Next();
    }
    // No sibling after the fifth field: an added field would fail here even if the first five were
    // still right.
    EXPECT_TRUE(field.IsNull());

    OwnedMovieObject<MovieTexture> copy(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    // Reading fills the fields and does not load the movie. The fresh texture therefore keeps its
    // width of 16 until AwakeFromLoad finds the stored bytes and calls LoadMovie.
    ReadObjectBytes(written, *copy);
    EXPECT_TRUE(copy->GetLoop());
    EXPECT_EQ(copy->GetStoredColorSpace(), 1);
    EXPECT_EQ(copy->GetMovieData(), bytes);
    // Loaded at awake: the texture takes the movie's size.
    EXPECT_EQ(copy->GetDataWidth(), 16);
    copy->AwakeFromLoad(kAwakeDefault);
    EXPECT_TRUE(copy->IsLoaded());
    EXPECT_EQ(copy->GetDataWidth(), 64);
    EXPECT_EQ(copy->GetDataHeight(), 48);
}

TEST(MovieTextureTest, AMovieThatDoesNotLoadStaysAtSixteenSquareAndDoesNothing)
{
    LogCapture log;
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    const uint8_t junk[64] = {1, 2, 3};
    movie->SetMovieData(junk, sizeof junk);
    // Play tries to load the junk, finds the movie still unloaded and returns before the base
    // class is started, so both playing flags stay false.
    movie->Play();
    EXPECT_FALSE(movie->IsLoaded());
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->IsMoviePlaying());
    EXPECT_EQ(movie->GetDataWidth(), 16);
    EXPECT_EQ(movie->GetDataHeight(), 16);
    // The readiness query tries the load once more, and a second failure must give the same answer
    // as the first.
    EXPECT_TRUE(movie->ReadyToPlay() == false);
    // These calls have no expectations of their own; they must simply return while the movie is
    // unloaded.
    movie->Pause();
    movie->Stop();
    movie->Update();
}

// A movie with sound alone has a size of 0 x 0, for which no image buffer is made. Loaded and
// playing with a null buffer is thus a valid state, and code that reads the buffer has to allow
// for it.
TEST(MovieTextureTest, AMovieWithoutPicturesPlaysAtZeroByZero)
{
    MovieRecipe recipe;
    recipe.video = false;
    recipe.audio = true;
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->Play();
    EXPECT_TRUE(movie->IsLoaded());
    EXPECT_TRUE(movie->IsMoviePlaying());
    EXPECT_EQ(movie->GetDataWidth(), 0);
    EXPECT_EQ(movie->GetDataHeight(), 0);
    EXPECT_EQ(movie->GetImageBuffer(), nullptr);
    movie->Update();
    EXPECT_EQ(movie->GetImageBuffer(), nullptr);
}

TEST(MovieTextureTest, AnotherMovieSizeReallocatesTheBufferOnUpload)
{
    MovieRecipe small;
    small.width = 32;
    small.height = 16;
    const std::vector<uint8_t> first = EncodeMovie(small);
    const std::vector<uint8_t> second = EncodeMovie(MovieRecipe());
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    movie->SetMovieData(first.data(), first.size());
    movie->Play();
    ASSERT_EQ(movie->GetDataWidth(), 32);
    // New bytes, loaded by the playback: the buffer is still the old size
    // until the texture goes to the device again.
    movie->SetMovieData(second.data(), second.size());
    // Loading straight through the playback passes by LoadMovie and its InitVideoMemory. That is
    // how the movie comes to be 64 x 48 while the buffer is still 32 x 16.
    ASSERT_TRUE(movie->GetMoviePlayback().LoadMovieData(movie->GetMovieData().data(), movie->GetMovieData().size()));
    EXPECT_EQ(movie->GetDataWidth(), 32);
    // A frame of the new size is never written into the old buffer.
    MovieTestClock clock;
    movie->GetMoviePlayback().SetTimeSource(&clock);
    movie->GetMoviePlayback().Play();
    // The check fails when an update reports a written frame and the first pixel is no longer the
    // opaque black it started with. Fifty steps of 0.02 s give the playback a second of movie in
    // which to try.
    for (int i = 0; i < 50; ++i, clock.realTime += 0.02)
        EXPECT_FALSE(movie->GetMoviePlayback().Update() && movie->GetImageBuffer()[0] != 255u);
    movie->UnloadFromGfxDevice(false);
    // The upload compares the buffer's 32 x 16 with the movie's 64 x 48, releases the old memory
    // and allocates the new size.
    movie->UploadToGfxDevice();
    EXPECT_EQ(movie->GetDataWidth(), 64);
    EXPECT_EQ(movie->GetDataHeight(), 48);
    ASSERT_NE(movie->GetImageBuffer(), nullptr);
}

TEST(MovieTextureTest, TheFrameLoopUpdatesPlayingTexturesThroughTheInterface)
{
    // The global interface is kept aside and put back at the end, so that tests run later find the
    // one they had.
    IAudio* before = GetIAudio();
    SetIAudio(nullptr);
    CreateIAudio();
    const std::vector<uint8_t> bytes = EncodeMovie(MovieRecipe());
    MovieTestClock clock;
    OwnedMovieObject<MovieTexture> playing(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    OwnedMovieObject<MovieTexture> idle(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    // Both textures get the same bytes and the same clock, so being paused is the one difference
    // that can explain different pictures.
    for (MovieTexture* movie : {playing.get(), idle.get()})
    {
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->GetMoviePlayback().SetTimeSource(&clock);
    }
    playing->Play();
    // Played before it is paused, so that it is loaded and has a buffer to look at; only its
    // playing state is off.
    idle->Play();
    idle->Pause();
    ASSERT_FALSE(idle->IsPlaying());
    int updates = 0;
    for (int i = 0; i < 20; ++i, clock.realTime += 0.02)
    {
        GetIAudio()->UpdateVideoTextures();
        // Counts the rounds in which the first pixel differs from its starting black, not the
        // frames: a picture that stays on is counted again in the next round.
        updates += playing->GetImageBuffer()[0] != 255u ? 1 : 0;
        EXPECT_EQ(idle->GetImageBuffer()[0], 255u);
    }
    EXPECT_GT(updates, 0);
    GetIAudio()->PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    GetIAudio()->VideoTextureHookA();
    GetIAudio()->VideoTextureHookB();
    // Stop and reload: back at the start, stopped, still loaded.
    GetIAudio()->StopVideoTextures();
    EXPECT_FALSE(playing->IsMoviePlaying());
    EXPECT_TRUE(playing->IsLoaded());
    // A destroyed texture leaves the list.
    const size_t count = BaseVideoTexture::GetVideoTextures().size();
    // Just the difference is checked, because the list is shared by all video textures and may
    // hold others than these two.
    idle.reset();
    EXPECT_EQ(BaseVideoTexture::GetVideoTextures().size(), count - 1);
    DestroyIAudio();
    SetIAudio(before);
}

// With 16000 bytes the movie does not load, so the query ends before any estimate. With 20000
// bytes at progress 0.5 the total is taken as 40000 bytes, and the movie's bitrate turns that into
// a duration. An ETA of 0.1 s lies within it and one of 1000 s does not.
TEST(MovieTextureTest, ADownloadedMovieIsReadyWhenTheRestArrivesWithinItsEstimatedDuration)
{
    const std::vector<uint8_t> bytes = EncodeMovie(MovieTestBusyMovie());
    ASSERT_GT(bytes.size(), 20000u);
    struct Case
    {
        const char* name;
        size_t received;
        float progress, eta;
        bool ready;
    } cases[] = {
        {"nothing yet", 0, 0.0f, 0.0f, false},
        {"below the load threshold", 16000, 0.5f, 0.0f, false},
        {"the rest arrives in time", 20000, 0.5f, 0.1f, true},
        {"the rest arrives too late", 20000, 0.5f, 1000.0f, false},
        // No progress known: no estimate, so not ready (never infinite).
        {"no progress known", 20000, 0.0f, 0.1f, false},
        {"complete", bytes.size(), 1.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptedDownloadPtr download(new ScriptedDownload());
        download->Arrive(bytes.data(), c.received, c.progress);
        download->SetETA(c.eta);
        OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
        // The texture takes a reference of its own. It is declared after the download, so it is
        // destroyed first and gives that reference back while the test still holds the download.
        movie->InitStream(download.get());
        EXPECT_EQ(movie->ReadyToPlay(), c.ready);
        if (c.ready && c.progress < 1.0f)
        {
            // The estimate: bytes / progress over the bitrate in bytes.
            const double bitrate = movie->GetMoviePlayback().GetMovieBitrate() * 0.125;
            // The factor 0.125 turns bits into bytes. The texture stores the duration as a float,
            // hence the tolerance.
            EXPECT_NEAR(movie->GetMovieDuration(), std::floor(c.received / c.progress) / bitrate, 1e-4);
        }
        if (!c.ready && c.progress == 0.0f)
        {
            // Dividing 20000 bytes by a progress of 0 would give an infinite duration, and every
            // finite ETA would then count as in time.
            EXPECT_FALSE(std::isinf(movie->GetMovieDuration()));
        }
    }
}

// The download arrives in two parts. With the first 60 percent the movie must decode what is there
// and go on waiting; after the rest has come and the download is marked done, it must end. The
// moving bytes make a pointer kept from an earlier lock visible as damaged pictures.
TEST(MovieTextureTest, ADownloadingMovieReadsItsBytesUnderTheLockAndEndsOnlyWhenTheDownloadIsDone)
{
    EnsureObjectModelForTests();
    const std::vector<uint8_t> bytes = EncodeMovie(MovieTestBusyMovie());
    const std::vector<MoviePicture> pictures = DecodeMoviePictures(bytes);
    ScriptedDownloadPtr download(new ScriptedDownload());
    // The download moves its bytes at every lock and scribbles over the old
    // ones at every unlock.
    download->SetMovesOnLock(true);
    const size_t part = bytes.size() * 6 / 10;
    download->Arrive(bytes.data(), part, 0.6f);
    IAudio* before = GetIAudio();
    SetIAudio(nullptr);
    CreateIAudio();
    OwnedMovieObject<MovieTexture> movie(
        static_cast<MovieTexture*>(GetIAudio()->CreateMovieTextureFromDownload(download.get())));
    ASSERT_NE(movie, nullptr);
    AudioClip* clip = movie->GetMovieAudioClip();
    ASSERT_NE(clip, nullptr);
    ASSERT_TRUE(clip->IsLegacy());
    // The clip made for the download refers back to this movie's playback; without that link it
    // would have no source for its sound.
    EXPECT_EQ(clip->GetLegacyData()->movie, &movie->GetMoviePlayback());
    MovieTestClock clock;
    movie->GetMoviePlayback().SetTimeSource(&clock);
    movie->Play();
    ASSERT_TRUE(movie->IsLoaded());
    int frames = 0;
    // The 150 rounds cover 3 s, well beyond the second of sound in the movie, so the playback runs
    // out of received bytes within the loop.
    for (int i = 0; i < 150; ++i, clock.realTime += 0.02)
        if (movie->GetMoviePlayback().Update())
        {
            ++frames;
            // Which frame is on show is not known, so it is compared with every reference picture
            // and the closest one counts. A frame decoded from overwritten bytes would be near
            // none of them.
            int best = 1 << 30;
            for (const MoviePicture& picture : pictures)
            {
                int worst = 0;
                for (int y = 0; y < picture.height; ++y)
                    for (int x = 0; x < picture.width; ++x)
                    {
                        int rgb[3];
                        // The colour planes have half the width and height, 32 values to a row:
                        // pixel (5, 3) takes its U and V from index 1 * 32 + 2 = 34.
                        MovieReferenceRGB(picture.y[size_t(y) * picture.width + x],
                                          picture.u[size_t(y / 2) * 32 + x / 2], picture.v[size_t(y / 2) * 32 + x / 2],
                                          rgb);
                        // The buffer is bottom-up, so the picture's row 0 is buffer row 47. Red
                        // sits in bits 8 to 15, and it is the one channel compared here.
                        const uint32_t p = movie->GetImageBuffer()[size_t(47 - y) * 64 + x];
                        worst = std::max(worst, std::abs(int((p >> 8) & 0xFF) - rgb[0]));
                    }
                best = std::min(best, worst);
            }
            EXPECT_LE(best, 2);
        }
    EXPECT_GT(frames, 0);
    EXPECT_EQ(download->GetUnlockedReads(), 0);
    // All that arrived is decoded, but the download goes on: still playing.
    EXPECT_TRUE(movie->IsMoviePlaying());
    download->Arrive(bytes.data() + part, bytes.size() - part, 1.0f);
    // The done mark is what turns running out of bytes into the end of the movie. Without it the
    // playback would go on waiting, as the expectation above shows.
    download->SetDone(true);
    for (int i = 0; i < 150 && movie->IsMoviePlaying(); ++i, clock.realTime += 0.02)
        movie->GetMoviePlayback().Update();
    EXPECT_FALSE(movie->IsMoviePlaying());
    EXPECT_EQ(download->GetUnlockedReads(), 0);
    // Destroying the texture does not destroy its clip, so the test takes the clip over. The movie
    // goes first and the clip follows at the end of the scope.
    OwnedMovieObject<AudioClip> ownedClip(clip);
    movie.reset();
    DestroyIAudio();
    SetIAudio(before);
}

// Clips made from downloads, through the interface.
class MovieAudioTest : public AudioManagerTest
{
protected:
    // The base fixture is set up first and torn down last, so the replaced interface lives
    // entirely within it.
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        m_Before = GetIAudio();
        SetIAudio(nullptr);
        CreateIAudio();
    }
    void TearDown() override
    {
        DestroyIAudio();
        SetIAudio(m_Before);
        AudioManagerTest::TearDown();
    }

private:
    // The interface that was in place before the test; it is put back and not destroyed here.
    IAudio* m_Before = nullptr;
};

// Builds a mono 16-bit PCM WAV file: a 44-byte header followed by the samples. With 4000 samples
// the whole file is 8044 bytes.
std::vector<uint8_t> MovieTestWaveBytes(const std::vector<int16_t>& samples, int rate)
{
    std::vector<uint8_t> b;
    // Writes the low n bytes of v, lowest first, as RIFF requires: 22050 is 0x5622, so four bytes
    // come out as 22 56 00 00.
    auto put = [&](uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out the first 8 bytes of the file, so it is the remaining 36 header
    // bytes plus the data, 8036 for 4000 samples.
    put(uint32_t(36 + samples.size() * 2), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(uint32_t(rate), 4);
    // Bytes per second: one channel of two bytes for each sample.
    put(uint32_t(rate * 2), 4);
    put(2, 2);
    put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(uint32_t(samples.size() * 2), 4);
    for (int16_t s : samples)
        put(uint16_t(s), 2);
    return b;
}

TEST_F(MovieAudioTest, ClipsFromDownloadsOpenThroughTheReaderAndHonourTheirChecks)
{
    MakeManager();
    std::vector<int16_t> samples(4000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(std::lround(16000.0 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 22050.0)));
    const std::vector<uint8_t> wave = MovieTestWaveBytes(samples, 22050);

    {
        // A finished download of a WAV file: its samples, as the file has them.
        ScriptedDownloadPtr download(new ScriptedDownload("http://example.invalid/sounds/Tone.WAV"));
        download->Arrive(wave.data(), wave.size(), 1.0f);
        // The type argument is 0, so the type has to come from the URL, and its extension in
        // capitals must be recognised as well.
        OwnedMovieObject<AudioClip> clip(
            static_cast<AudioClip*>(GetIAudio()->CreateAudioClipFromDownload(download.get(), false, false, 0)));
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(download->GetAudioClip(), clip.get());
        EXPECT_TRUE(clip->ReadyToPlay());
        EXPECT_EQ(clip->GetChannelCount(), 1);
        EXPECT_EQ(clip->GetFrequency(), 22050);
        EXPECT_EQ(clip->GetSampleCount(), 4000);
        std::vector<float> got(4000);
        ASSERT_TRUE(clip->GetData(got.data(), unsigned(got.size()), 0));
        for (size_t i = 0; i < got.size(); i += 97)
            ASSERT_NEAR(got[i], samples[i] / 32768.0f, 1e-4f);
        // Every lock taken while opening and reading has been matched by an unlock; one left over
        // would keep the download locked.
        EXPECT_EQ(download->GetLockDepth(), 0);
        // The clip's clean-up tells the download it has no clip any more.
        clip->MainThreadCleanup();
        EXPECT_EQ(download->GetAudioClip(), nullptr);
    }
    {
        // An Ogg Vorbis download: its half-scale sine.
        MovieRecipe recipe;
        recipe.video = false;
        recipe.audio = true;
        recipe.channels = 1;
        recipe.rate = 22050;
        recipe.audioSeconds = 0.5;
        const std::vector<uint8_t> ogg = EncodeMovie(recipe);
        ScriptedDownloadPtr download(new ScriptedDownload("http://example.invalid/sine.ogg"));
        download->Arrive(ogg.data(), ogg.size(), 1.0f);
        OwnedMovieObject<AudioClip> clip(
            static_cast<AudioClip*>(GetIAudio()->CreateAudioClipFromDownload(download.get(), false, false, 0)));
        ASSERT_NE(clip, nullptr);
        EXPECT_TRUE(clip->ReadyToPlay());
        EXPECT_EQ(clip->GetChannelCount(), 1);
        EXPECT_EQ(clip->GetFrequency(), 22050);
        // Half a second at 22050 Hz is exactly 11025 samples; padding left by the codec would show
        // as a higher count.
        ASSERT_EQ(clip->GetSampleCount(), 11025);
        std::vector<float> got(11025);
        ASSERT_TRUE(clip->GetData(got.data(), unsigned(got.size()), 0));
        double error = 0.0, power = 0.0;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const double expected = 0.5 * std::sin(2.0 * M_PI * 440.0 * double(i) / 22050.0);
            error += (got[i] - expected) * (got[i] - expected);
            power += expected * expected;
        }
        // Vorbis is lossy, so the error is measured against the signal: its root mean square may
        // be at most a twentieth of the sine's.
        EXPECT_LT(std::sqrt(error / power), 0.05);
    }
    {
        // The cross-domain policy refuses: the samples are not to be read.
        LogCapture log;
        ScriptedDownloadPtr download(new ScriptedDownload("http://example.invalid/tone.wav"));
        download->Arrive(wave.data(), wave.size(), 1.0f);
        download->SetPolicy(0);
        OwnedMovieObject<AudioClip> clip(
            static_cast<AudioClip*>(GetIAudio()->CreateAudioClipFromDownload(download.get(), false, false, 0)));
        ASSERT_NE(clip, nullptr);
        // Filled with a value no sample can have, so that the check below shows a refused read
        // leaves the caller's buffer alone.
        std::vector<float> got(100, 9.0f);
        EXPECT_FALSE(clip->GetData(got.data(), unsigned(got.size()), 0));
        EXPECT_TRUE(log.Contains("cross-domain policy"));
        EXPECT_EQ(got[0], 9.0f);
    }
    {
        // Not streamed while downloading: nothing to play before the end.
        ScriptedDownloadPtr download(new ScriptedDownload("http://example.invalid/tone.wav"));
        download->Arrive(wave.data(), wave.size() / 2, 0.5f);
        OwnedMovieObject<AudioClip> clip(
            static_cast<AudioClip*>(GetIAudio()->CreateAudioClipFromDownload(download.get(), false, false, 0)));
        ASSERT_NE(clip, nullptr);
        EXPECT_FALSE(clip->ReadyToPlay());
        EXPECT_EQ(clip->GetScriptLoadState(), 0);
        // The second call brings what is left after the first half. Taking the difference instead
        // of the half again stays right for an odd size.
        download->Arrive(wave.data() + wave.size() / 2, wave.size() - wave.size() / 2, 1.0f);
        EXPECT_TRUE(clip->ReadyToPlay());
        EXPECT_EQ(clip->GetScriptLoadState(), 2);
    }
    struct Refusal
    {
        const char* url;
        bool stream;
        int type;
        const char* message;
    } refusals[] = {
        {"http://example.invalid/sound", false, 0,
         "Unable to determine the audio type from the URL (http://example.invalid/sound) . Please specify the type."},
        {"http://example.invalid/song.MP3", false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://example.invalid/song.xm", true, 0,
         "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can "
         "play."},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.url);
        LogCapture log;
        ScriptedDownloadPtr download(new ScriptedDownload(r.url));
        download->Arrive(wave.data(), wave.size(), 1.0f);
        // The bytes are a valid WAV file in all three cases, so a refusal can come only from the
        // URL, the stream flag and the type.
        EXPECT_EQ(GetIAudio()->CreateAudioClipFromDownload(download.get(), false, r.stream, r.type), nullptr);
        EXPECT_TRUE(log.Contains(r.message));
        // Nothing keeps the download: no clip is left behind.
        EXPECT_EQ(download->GetRefCount(), 1);
        EXPECT_EQ(download->GetAudioClip(), nullptr);
    }
}

TEST_F(MovieAudioTest, AMoviesSoundIsQueuedIntoItsClipAsSixteenBitSamplesAndReachesTheMix)
{
    MakeManager();
    MovieRecipe recipe;
    recipe.audio = true;
    recipe.audioSeconds = 1.0;
    recipe.frames = 25;
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    MovieTestClock clock;
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    OwnedMovieObject<AudioClip> clip(MakeMovieObject<AudioClip>(ClassID(AudioClip)));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->GetMoviePlayback().SetTimeSource(&clock);
    // The clip is bound before Play, so the playback already has somewhere to put the sound when
    // decoding begins.
    movie->SetMovieAudioClip(clip.get());
    movie->Play();
    ASSERT_TRUE(movie->IsLoaded());
    EXPECT_FALSE(clip->GetScriptLoadState() == 2);
    ASSERT_TRUE(clip->ReadyToPlay());
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 44100);
    SoundHandle sound = clip->CreateSound();
    ASSERT_TRUE(sound.IsValid());
    SoundChannel channel = sound.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    movie->GetMoviePlayback().SetAudioChannel(channel);
    // Before the time base the audio clock reads 0.
    EXPECT_EQ(movie->GetMoviePlayback().GetMovieTime(true), 0.0);

    // No mixing yet: what the movie queued is the encoded sines, 440 Hz
    // left and 660 Hz right at half scale.
    for (int i = 0; i < 5; ++i, clock.realTime += 0.02)
        movie->GetMoviePlayback().Update();
    // These 8192 values are 4096 stereo frames, about 93 ms at 44100 Hz. The queue is asked in
    // bytes, hence the factor of two in the call.
    std::vector<int16_t> queued(8192);
    ASSERT_TRUE(clip->GetQueuedAudioData(queued.data(), unsigned(queued.size() * 2)));
    double error = 0.0, power = 0.0;
    for (size_t frame = 0; frame < queued.size() / 2; ++frame)
        for (int c = 0; c < 2; ++c)
        {
            // Channel 0 is expected at 440 Hz and channel 1 at 660 Hz, so swapped or mixed
            // channels fail as surely as noise would.
            const double expected = 0.5 * std::sin(2.0 * M_PI * (440.0 + 220.0 * c) * double(frame) / 44100.0);
            const double got = queued[frame * 2 + size_t(c)] / 32767.0;
            error += (got - expected) * (got - expected);
            power += expected * expected;
        }
    EXPECT_LT(std::sqrt(error / power), 0.05);

    // With audio the clock follows real time itself, without the tenth limit.
    const double before = movie->GetMoviePlayback().GetMovieTime(true);
    clock.realTime += 0.5;
    EXPECT_NEAR(movie->GetMoviePlayback().GetMovieTime(true), before + 0.5, 1e-9);
    // The half second is taken back, so that the updates below go on from the time at which the
    // queue was filled.
    clock.realTime -= 0.5;

    // The kit pulls the queue: the mix sounds.
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i, clock.realTime += 0.02)
    {
        movie->GetMoviePlayback().Update();
        manager->Update();
        for (float s : LastBlock())
            peak = std::max(peak, std::fabs(s));
    }
    // The source sines reach 0.5; the limit of 0.2 leaves room for changes in level but not for
    // silence.
    EXPECT_GT(peak, 0.2f);

    // Stopped: the channel goes, the queue is emptied, the movie rewinds.
    movie->Stop();
    EXPECT_FALSE(movie->GetMoviePlayback().GetAudioChannel().IsValid());
    int16_t one[2];
    // Four bytes are a single stereo frame. Failing to get even that shows that Stop has emptied
    // the queue.
    EXPECT_FALSE(clip->GetQueuedAudioData(one, sizeof one));
    EXPECT_TRUE(movie->IsLoaded());
    sound.Release();
    channel.Release();
}
} // namespace

namespace
{
// Decodes with a playing channel whose queue nobody drains.
struct MovieWithUndrainedSound
{
    OwnedMovieObject<MovieTexture> movie{MakeMovieObject<MovieTexture>(ClassID(MovieTexture))};
    OwnedMovieObject<AudioClip> clip{MakeMovieObject<AudioClip>(ClassID(AudioClip))};
    SoundHandle sound;
    SoundChannel channel;
    MovieTestClock clock;

    explicit MovieWithUndrainedSound(const std::vector<uint8_t>& bytes)
    {
        // The clip is bound before Play and asked for readiness before its sound is made; the
        // channel goes to the playback last. The object does not update the audio manager, so the
        // queue fills while the movie decodes.
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->GetMoviePlayback().SetTimeSource(&clock);
        movie->SetMovieAudioClip(clip.get());
        movie->Play();
        clip->ReadyToPlay();
        sound = clip->CreateSound();
        channel = sound.CreateChannel(false);
        movie->GetMoviePlayback().SetAudioChannel(channel);
    }
    ~MovieWithUndrainedSound()
    {
        // Released in the reverse order of creation, before the clip and the movie are destroyed
        // as members.
        channel.Release();
        sound.Release();
    }
};
} // namespace

TEST_F(MovieAudioTest, SoundOfThreeChannelsFillsTheBufferWithWholeFramesAndAFullQueueNeverStallsTheFrame)
{
    MakeManager();
    struct Case
    {
        const char* name;
        int channels;
        int frames; // video frames: fewer than the sound's second
    } cases[] = {{"three channels", 3, 25}, {"video ends before the sound", 2, 5}};
    // A three-channel frame takes 6 bytes, so a size that suits stereo need not suit it: 16384
    // bytes hold 2730 such frames with 4 bytes left over. The other case has five pictures against
    // 1.5 s of sound, so decoding must go on returning after the video has run out.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MovieRecipe recipe;
        recipe.audio = true;
        recipe.channels = c.channels;
        recipe.audioSeconds = 1.5;
        recipe.frames = c.frames;
        MovieWithUndrainedSound playing(EncodeMovie(recipe));
        ASSERT_TRUE(playing.channel.IsValid());
        // Every update returns although the queue fills up and stays full.
        for (int i = 0; i < 120; ++i, playing.clock.realTime += 0.02)
            playing.movie->GetMoviePlayback().Update();
        // What was queued are whole frames of the channels.
        const unsigned frameBytes = 2u * unsigned(c.channels);
        std::vector<int16_t> queued(16384);
        unsigned bytes = 0;
        // Drains the queue in blocks of 256 frames, 1536 bytes for three channels and 1024 for
        // two. It stops when another block would not fit the 32768 bytes of the array or when the
        // queue cannot supply one.
        while (bytes + frameBytes * 256 <= queued.size() * 2 &&
               playing.clip->GetQueuedAudioData(queued.data() + bytes / 2, frameBytes * 256))
            bytes += frameBytes * 256;
        EXPECT_GT(bytes, 0u);
        EXPECT_EQ(bytes % frameBytes, 0u);
        // The first channel is the 440 Hz sine.
        double error = 0.0, power = 0.0;
        for (unsigned frame = 0; frame < bytes / frameBytes; ++frame)
        {
            const double expected = 0.5 * std::sin(2.0 * M_PI * 440.0 * double(frame) / 44100.0);
            // Takes the first channel of the frame. Had part of a frame been queued, the later
            // positions would fall on another channel and the error would exceed the limit.
            const double got = queued[size_t(frame) * size_t(c.channels)] / 32767.0;
            error += (got - expected) * (got - expected);
            power += expected * expected;
        }
        EXPECT_LT(std::sqrt(error / power), 0.05);
    }
}

TEST_F(MovieAudioTest, AClipDestroyedBeforeItsMoviesIsNoneToThem)
{
    MakeManager();
    MovieRecipe recipe;
    recipe.audio = true;
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    OwnedMovieObject<MovieTexture> first(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    OwnedMovieObject<MovieTexture> second(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    // Held as a raw pointer because the test destroys it midway, while both movies still refer to
    // it.
    AudioClip* clip = MakeMovieObject<AudioClip>(ClassID(AudioClip));
    MovieTestClock clock;
    // Both movies name the clip; the clip knows only the second.
    for (MovieTexture* movie : {first.get(), second.get()})
    {
        movie->SetMovieData(bytes.data(), bytes.size());
        movie->GetMoviePlayback().SetTimeSource(&clock);
        movie->SetMovieAudioClip(clip);
        movie->Play();
    }
    EXPECT_EQ(first->GetMoviePlayback().GetMovieAudioClip(), clip);
    DestroySingleObject(clip);
    for (MovieTexture* movie : {first.get(), second.get()})
    {
        // Being forgotten by the clip cannot be what clears the first movie's reference, since the
        // clip does not know that movie. Each playback has to find out for itself that the clip is
        // gone.
        EXPECT_EQ(movie->GetMoviePlayback().GetMovieAudioClip(), nullptr);
        // A second of updates for each movie, and then Stop: decoding sound with no clip to put it
        // in must simply return.
        for (int i = 0; i < 20; ++i, clock.realTime += 0.05)
            movie->GetMoviePlayback().Update();
        movie->Stop();
    }
}

// The mode of the finished sound is compared as a whole, so a flag too many fails just like a
// missing one. The three downloads share type, rate and channels and differ in the stream and
// compressed arguments alone.
TEST_F(MovieAudioTest, DownloadAndMovieSoundsAreMadeWithTheirModes)
{
    MakeManager();
    std::vector<int16_t> samples(2000, 1000);
    const std::vector<uint8_t> wave = MovieTestWaveBytes(samples, 22050);
    ScriptedDownloadPtr download(new ScriptedDownload("http://example.invalid/tone.wav"));
    download->Arrive(wave.data(), wave.size(), 1.0f);
    struct Case
    {
        int type;
        bool stream, compressed;
        uint32_t mode;
    } cases[] = {
        {20, true, false, 0x20000D1u},
        {20, false, true, 0x2000251u},
        {20, false, false, 0x2000151u},
    };
    for (const Case& c : cases)
    {
        SoundHandle::Instance* instance = manager->CreateDownloadSound(download.get(), c.type, AudioKit::FORMAT_PCM16,
                                                                       22050, 1, c.stream, c.compressed, nullptr);
        ASSERT_NE(instance, nullptr) << c.mode;
        // The kit's sound may be held in either of two members; m_FSB is taken when it is set and
        // m_Sound otherwise.
        AudioKit::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
        uint32_t mode = 0;
        ASSERT_EQ(sound->getMode(&mode), AudioKit::OK);
        EXPECT_EQ(mode, c.mode);
        // The bare instance is wrapped in a handle so that Release can give it up before the next
        // case.
        SoundHandle handle = manager->GetSoundManager()->GetHandleFromFMODSound(instance, 0, nullptr);
        handle.Release();
    }
    EXPECT_EQ(download->GetLockDepth(), 0);
    // A download with nothing yet: no sound, and the kit's error kept; the
    // message names no file (the download is none).
    LogCapture log;
    ScriptedDownloadPtr empty(new ScriptedDownload("http://example.invalid/tone.wav"));
    EXPECT_EQ(manager->CreateDownloadSound(empty.get(), 20, AudioKit::FORMAT_PCM16, 22050, 1, false, false, nullptr),
              nullptr);
    EXPECT_EQ(manager->GetLastKitErrorCode(), AudioKit::ERR_NOTREADY);
    EXPECT_TRUE(log.Contains("Cannot create FMOD::Sound instance for resource (memory)"));

    // A movie's sound: a user stream at the movie's rate and channels.
    MovieRecipe recipe;
    recipe.video = false;
    recipe.audio = true;
    // Neither the rate nor the channel count is the recipe's usual 44100 Hz stereo, so the values
    // read back must have come from this movie.
    recipe.rate = 32000;
    recipe.channels = 1;
    const std::vector<uint8_t> bytes = EncodeMovie(recipe);
    OwnedMovieObject<MovieTexture> movie(MakeMovieObject<MovieTexture>(ClassID(MovieTexture)));
    OwnedMovieObject<AudioClip> clip(MakeMovieObject<AudioClip>(ClassID(AudioClip)));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->SetMovieAudioClip(clip.get());
    movie->Play();
    SoundHandle::Instance* instance = manager->CreateMovieSound(clip.get());
    ASSERT_NE(instance, nullptr);
    AudioKit::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    uint32_t mode = 0;
    ASSERT_EQ(sound->getMode(&mode), AudioKit::OK);
    EXPECT_EQ(mode, 0x20004D1u);
    SoundHandle handle = manager->GetSoundManager()->GetHandleFromFMODSound(instance, 0, clip.get());
    EXPECT_EQ(SoundHandleAPI::GetNumChannels(handle), 1);
    EXPECT_EQ(int(SoundHandleAPI::GetFrequency(handle)), 32000);
    handle.Release();
}
