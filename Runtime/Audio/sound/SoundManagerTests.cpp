/*
 * Runs the sound manager against small WAV sounds in a temporary resource file and against
 * user-created sample buffers. The fixture builds an audio manager for each test, and Frame steps
 * the kit and the sound manager together the way the engine does, so a test decides exactly when a
 * background load may finish. The tests follow sounds through sharing, loading, disposal and
 * teardown, and compare live object counts to show that nothing is left over. Later ones check the
 * sample copies in each writable format, and the refusal to work off the main thread.
 */
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
using namespace AudioKit;

// Mono 16-bit WAV bytes of the given samples at 48 kHz.
std::vector<uint8_t> Wave(const std::vector<int16_t>& samples)
{
    // A 44-byte header comes first, then the samples. With 64 samples the data is 128 bytes, the
    // size field at 4 is 36 + 128 = 164, and the whole file has 172 bytes.
    std::vector<uint8_t> w(44, 0);
    // Copies values in the host's byte order, so the header is right on little-endian machines, as
    // WAV requires.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&w[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&w[at], &v, 2); };
    std::memcpy(&w[0], "RIFF", 4);
    put32(4, uint32_t(36 + samples.size() * 2));
    std::memcpy(&w[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, 48000);
    // Bytes per second: 48000 frames of one 2-byte sample.
    put32(28, 96000);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(&w[36], "data", 4);
    put32(40, uint32_t(samples.size() * 2));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(samples.data());
    w.insert(w.end(), p, p + samples.size() * 2);
    return w;
}

class SoundManagerTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        char folder[] = "/tmp/sound-manager-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        // Remembered so that TearDown destroys the file system only if this fixture created it.
        m_CreatedFileSystem = !IsFileSystemCreated();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        SetAudioFileRootForTests(m_Folder.c_str());
        // Two resources in one file, one after the other.
        const std::vector<uint8_t> a = Wave(std::vector<int16_t>(64, 1000)), b = Wave(std::vector<int16_t>(32, -1000));
        std::ofstream file(m_Folder + "/sharedassets0.resource", std::ios::binary);
        file.write(reinterpret_cast<const char*>(a.data()), std::streamsize(a.size()));
        file.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        // The first sound covers bytes 0 to 171. The second starts at 172 and is 44 + 64 = 108
        // bytes long, so a wrong offset or size would open the wrong sound or none.
        first = {"sharedassets0.resource", 0, a.size()};
        second = {"sharedassets0.resource", a.size(), b.size()};
        MakeManager();
        sounds = manager->GetSoundManager();
        ASSERT_NE(sounds, nullptr);
    }
    void TearDown() override
    {
        // The base teardown runs before the file system and the folder are removed, so the audio
        // side is dealt with while its files still exist.
        AudioManagerTest::TearDown();
        SetAudioFileRootForTests("");
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
    }
    // With the kit updated first, a load that it finishes is seen by the sound manager in the same
    // frame. Tests that need a load to stay unfinished call sounds->Update() alone.
    void Frame()
    {
        // As the audio update runs them: the kit, then the sound manager.
        manager->GetFMODSystem()->update();
        sounds->Update();
    }

    SoundManager* sounds = nullptr;
    StreamedSoundResource first, second;

private:
    std::string m_Folder;
    bool m_CreatedFileSystem = false;
};

TEST_F(SoundManagerTest, SoundsAreSharedOnlyForTheSameResourceSubSoundModeAndTheShareableFlag)
{
    const uint32_t mode = MODE_CREATESAMPLE;
    // This handle is held for the whole test, so the instance the later requests are compared with
    // stays in the loaded list.
    SoundHandle base = sounds->GetHandle(first, -1, mode, SoundHandle::kShareable, nullptr, false);
    ASSERT_TRUE(base.IsValid());
    EXPECT_EQ(SoundHandleAPI::GetLoadState(base), SoundHandleShared::kLoaded);
    EXPECT_EQ(SoundHandleAPI::GetLengthPCM(base), 64u);
    struct Case
    {
        const char* what;
        StreamedSoundResource resource;
        int subSound;
        uint32_t mode, flags;
        bool forceNew, shared;
    } cases[] = {
        {"the same request", first, -1, mode, SoundHandle::kShareable, false, true},
        {"forced new", first, -1, mode, SoundHandle::kShareable, true, false},
        {"another offset", second, -1, mode, SoundHandle::kShareable, false, false},
        {"another sub-sound", first, 0, mode, SoundHandle::kShareable, false, false},
        {"another mode", first, -1, mode | MODE_LOOP_NORMAL, SoundHandle::kShareable, false, false},
    };
    // Apart from the first, the cases each change one part of the request, so a failure points at
    // the part of the comparison that broke. Each handle is dropped at the end of its round,
    // leaving base as the one to be found.
    for (const Case& c : cases)
    {
        SoundHandle other = sounds->GetHandle(c.resource, c.subSound, c.mode, c.flags, nullptr, c.forceNew);
        ASSERT_TRUE(other.IsValid()) << c.what;
        EXPECT_EQ(other.GetInstance() == base.GetInstance(), c.shared) << c.what;
    }
    // A request that is not shareable is never found by a later one.
    SoundHandle own = sounds->GetHandle(second, 3, mode, 0, nullptr, false);
    // The first request passed no flags, so its instance is skipped by the lookup although
    // resource, index and mode match, and the new request's own kShareable does not help.
    SoundHandle again = sounds->GetHandle(second, 3, mode, SoundHandle::kShareable, nullptr, false);
    EXPECT_NE(own.GetInstance(), again.GetInstance());
    // A plain WAV has no sub-sound 3, so the manager falls back to the opened sound itself: 32
    // frames.
    EXPECT_EQ(SoundHandleAPI::GetLengthPCM(own), 32u);
}

TEST_F(SoundManagerTest, ANonBlockingSoundWhoseContainerFailsIsDisposedAndDestroyedInOneUpdate)
{
    const int live = GetLiveObjectCountForTests();
    StreamedSoundResource missing{"missing.resource", 0, 10};
    // A non-blocking open of a missing file still gives a valid handle, because the error only
    // shows when the load is polled.
    SoundHandle handle = sounds->GetHandle(missing, -1, MODE_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(SoundHandleAPI::GetLoadState(handle), SoundHandleShared::kOpeningContainer);
    // One frame is enough: the loading pass sees the failure and disposes the instance, and the
    // disposed pass that follows in the same Update destroys it.
    Frame();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_TRUE(sounds->GetLoadingList().empty());
    EXPECT_TRUE(sounds->GetDisposedList().empty());
    EXPECT_EQ(sounds->GetStatistics().loadingVisited, 1u);
    EXPECT_EQ(GetLiveObjectCountForTests(), live);
}

TEST_F(SoundManagerTest, AChannelOnALoadingSoundStartsWhenTheLoadCompletesUnlessStoppedBefore)
{
    SoundHandle handle = sounds->GetHandle(first, -1, MODE_NONBLOCKING, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The channel object exists at once, but gets a kit channel only after the load.
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    // Set while the channel is still waiting, to check that such a call is accepted before there
    // is a kit channel.
    channel->SetPositionPCM(5);
    Frame(); // the kit finishes the open and the manager starts the channel
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(channel->GetFMODChannel(), nullptr);
    EXPECT_EQ(sounds->GetLoadedList().size(), 1u);

    SoundHandle stopped = sounds->GetHandle(second, -1, MODE_NONBLOCKING, 0, nullptr, false);
    SoundChannel waiting = stopped.CreateChannel(false);
    // Stopping a waiting channel marks it and does not delete it, so the handle is still valid on
    // the next line.
    waiting->Stop();
    EXPECT_TRUE(waiting->IsStoppedWhilePending());
    const int live = GetLiveObjectCountForTests();
    stopped.Release();
    Frame();
    Frame();
    // Its load was only for the stopped channel: the sound went, and the
    // channel with it.
    EXPECT_FALSE(waiting.IsValid());
    // Only the first sound is left in the loaded list. The second was disposed instead of being
    // moved there, since its one waiting channel had been stopped.
    EXPECT_EQ(sounds->GetLoadedList().size(), 1u);
    EXPECT_LT(GetLiveObjectCountForTests(), live + 1);
}

TEST_F(SoundManagerTest, NoFreeKitChannelWarnsAndLeavesNoChannelBehind)
{
    // Mode 0 opens the sound in the call itself, so CreateChannel goes to the kit at once instead
    // of waiting for a load.
    SoundHandle handle = sounds->GetHandle(first, -1, 0, 0, nullptr, false);
    SetFaultForTests("System::playSound", ERR_CHANNEL_ALLOC, 1);
    LogCapture log;
    const size_t channelsBefore = sounds->GetChannelList().size();
    SoundChannel channel = handle.CreateChannel(false);
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(log.Contains("Ran out of virtual channels. Sound will not be played."));
    // The refused channel instance is not left in the manager's list.
    EXPECT_EQ(sounds->GetChannelList().size(), channelsBefore);
    EXPECT_TRUE(handle.GetInstance()->channels.empty());

    // Any error without a message of its own is reported with the kit's error text, and must clean
    // up the channel just the same.
    SetFaultForTests("System::playSound", ERR_INTERNAL, 1);
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_TRUE(log.Contains("Sound could not be played. FMOD Error: "));
    EXPECT_EQ(sounds->GetChannelList().size(), channelsBefore);
}

TEST_F(SoundManagerTest, AnInstanceDisposedWhileLoadingIsDestroyedOnceItsLoadEnds)
{
    const int live = GetLiveObjectCountForTests();
    SoundHandle handle = sounds->GetHandle(first, -1, MODE_NONBLOCKING, 0, nullptr, false);
    SoundHandle::Instance* instance = handle.GetInstance();
    // The instance has no siblings, so it is the only one disposed.
    sounds->DynamicUnload(instance);
    EXPECT_EQ(sounds->GetDisposedList().size(), 1u);
    // The kit has not been updated, so the load cannot have ended. Destroying the instance now
    // would pull it away from under the open.
    sounds->Update(); // still loading: kept
    EXPECT_EQ(sounds->GetStatistics().disposedStillLoading, 1u);
    EXPECT_EQ(sounds->GetDisposedList().size(), 1u);
    Frame();
    Frame();
    EXPECT_TRUE(sounds->GetDisposedList().empty());
    EXPECT_EQ(GetLiveObjectCountForTests(), live);
}

TEST_F(SoundManagerTest, OneChannelPerInstanceGivesASecondPlayItsOwnSoundInTheRing)
{
    SoundHandle handle = sounds->GetHandle(first, -1, 0, SoundHandle::kOneChannelPerInstance, nullptr, false);
    SoundHandle::Instance* original = handle.GetInstance();
    // Both channels are created paused and kept, so the first still occupies its instance when the
    // second is asked for.
    SoundChannel a = handle.CreateChannel(true);
    SoundChannel b = handle.CreateChannel(true);
    ASSERT_TRUE(a.IsValid() && b.IsValid());
    // The second play needed an instance of its own, and the handle now refers to that one. The
    // original can still be reached through the sibling ring.
    EXPECT_NE(handle.GetInstance(), original);
    EXPECT_EQ(original->siblingNext, handle.GetInstance());
    // Unloading by the original must also reach the new instance through the ring. Both channels
    // and the handle turn invalid without a frame being run.
    sounds->DynamicUnload(original);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(SoundManagerTest, DestroyingTheManagerWhileSoundsLoadWaitsThenDestroysEverything)
{
    const int live = GetLiveObjectCountForTests();
    // One sound is still loading and the other is loaded and playing, so the teardown has to deal
    // with both the waiting and the stopping.
    SoundHandle a = sounds->GetHandle(first, -1, MODE_NONBLOCKING, 0, nullptr, false);
    SoundHandle b = sounds->GetHandle(second, -1, 0, 0, nullptr, false);
    SoundChannel playing = b.CreateChannel(false);
    manager->StopSoundSystem();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_FALSE(playing.IsValid());
    // Lower and not equal, because stopping the sound system also removes objects that were
    // already there when the count was taken.
    EXPECT_LT(GetLiveObjectCountForTests(), live);
}

// Sounds of each kit format to write into and read from.
SoundHandle UserSound(SoundManager& sounds, int format, unsigned frames, uint32_t flags = 0, uint32_t mode = 0)
{
    CreateSoundExInfo info{};
    info.cbsize = sizeof info;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = format;
    // The kit wants the length in bytes: 8 mono frames of 16-bit samples make 16, and formats not
    // named here count as 4 bytes a sample.
    const unsigned bytes = format == FORMAT_PCM8 ? 1 : format == FORMAT_PCM16 ? 2 : format == FORMAT_PCM24 ? 3 : 4;
    info.length = frames * bytes;
    SoundHandle handle;
    EXPECT_EQ(
        sounds.CreateSoundInternal(nullptr, MODE_OPENUSER | MODE_CREATESAMPLE | mode, &info, handle, flags, nullptr),
        0);
    return handle;
}

TEST_F(SoundManagerTest, SampleWritesClampAndReadsComeBackInEveryFormat)
{
    // Integer formats scale by a power of two and clamp at the top. For 8 bits, 1.0 would become
    // 128, is held at 127 and reads back as 127/128, while -1.0 fits exactly as -128. Float
    // samples are stored unclamped, so 1.5 survives.
    struct Case
    {
        int format;
        float in, out;
    } cases[] = {
        {FORMAT_PCM8, 1.0f, 127.0f / 128.0f},
        {FORMAT_PCM8, -1.0f, -1.0f},
        {FORMAT_PCM8, 0.5f, 0.5f},
        {FORMAT_PCM16, 1.0f, 32767.0f / 32768.0f},
        {FORMAT_PCM16, 2.0f, 32767.0f / 32768.0f},
        {FORMAT_PCM16, -1.0f, -1.0f},
        {FORMAT_PCM16, 0.25f, 0.25f},
        {FORMAT_PCM24, 1.0f, 8388607.0f / 8388608.0f},
        {FORMAT_PCM24, -0.5f, -0.5f},
        {FORMAT_PCMFLOAT, 1.5f, 1.5f},
    };
    for (const Case& c : cases)
    {
        SoundHandle handle = UserSound(*sounds, c.format, 4);
        const float in[4] = {c.in, c.in, c.in, c.in};
        ASSERT_TRUE(SoundHandleAPI::SetData(handle, in, 4, 0));
        float out[4] = {};
        ASSERT_TRUE(SoundHandleAPI::GetData(handle, out, 4, 0));
        // Exact comparison works because each expected value is a small integer over a power of
        // two, which a float holds without rounding.
        EXPECT_EQ(out[0], c.out) << c.format << " " << c.in;
    }
}

TEST_F(SoundManagerTest, TooLongDataWrapsAroundTheSoundAndIsCut)
{
    SoundHandle handle = UserSound(*sounds, FORMAT_PCM16, 8);
    LogCapture log;
    // Ten frames written at offset 5 into a sound of 8: only the first 8 can fit, so the two 0.75
    // values at the end are the ones discarded and must not turn up in the result.
    const float in[10] = {0.5f, 0.5f, 0.5f, -0.25f, -0.25f, -0.25f, -0.25f, -0.25f, 0.75f, 0.75f};
    ASSERT_TRUE(SoundHandleAPI::SetData(handle, in, 10, 5));
    EXPECT_TRUE(log.Contains("Data too long to fit the audioclip: . 2 sample(s) discarded"));
    float out[8] = {};
    ASSERT_TRUE(SoundHandleAPI::GetData(handle, out, 8, 0));
    // Frames 5 to 7 got the first 3 floats, frames 0 to 4 the next 5.
    const float expected[8] = {-0.25f, -0.25f, -0.25f, -0.25f, -0.25f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(out[i], expected[i]) << i;
}

TEST_F(SoundManagerTest, SampleDataIsRefusedOnStreamsSharedSoundsAndOtherFormats)
{
    LogCapture log;
    float data[4] = {};
    // 32-bit integer samples are not among the formats that can be copied, and get the same
    // message as compressed data.
    SoundHandle wide = UserSound(*sounds, FORMAT_PCM32, 4);
    EXPECT_FALSE(SoundHandleAPI::SetData(wide, data, 4, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on compressed samples."));
    EXPECT_FALSE(SoundHandleAPI::GetData(wide, data, 4, 0));
    EXPECT_TRUE(log.Contains("Cannot get data on compressed samples."));
    SoundHandle shared = UserSound(*sounds, FORMAT_PCM16, 4, SoundHandle::kShareable);
    EXPECT_FALSE(SoundHandleAPI::SetData(shared, data, 4, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on shared sample"));
    // Reading a shared sound is allowed. Only the write is refused, since it would change the
    // samples for everyone who shares them.
    EXPECT_TRUE(SoundHandleAPI::GetData(shared, data, 4, 0));
    SoundHandle stream = UserSound(*sounds, FORMAT_PCM16, 4, 0, MODE_CREATESTREAM);
    EXPECT_FALSE(SoundHandleAPI::SetData(stream, data, 4, 0));
    EXPECT_TRUE(log.Contains("Cannot set data on streamed samples."));
    // An empty handle answers false and has no instance to read from.
    EXPECT_FALSE(SoundHandleAPI::GetData(SoundHandle(), data, 4, 0));
}

TEST_F(SoundManagerTest, OffTheMainThreadTheManagerAnswersNothing)
{
    LogCapture log;
    // Starts out non-null, so the null seen afterwards can only have come from the call on the
    // other thread.
    SoundManager* seen = sounds;
    std::thread other([&] { seen = GetSoundManager(); });
    // Joining first makes the other thread's result and log message complete before they are
    // checked.
    other.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_TRUE(log.Contains(
        "Function class SoundManager *__cdecl GetSoundManager(void) may only be called from main thread!"));
}
} // namespace
