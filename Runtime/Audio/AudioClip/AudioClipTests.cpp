/*
 * Checks clips first as bare objects, then against a running sound system, then with no audio
 * manager at all. The bare tests write stored bytes by hand, read them into a clip and compare its
 * fields or the bytes it writes back. The sound tests share a fixture that puts a two-sample bank
 * in a temporary folder, makes a manager, and keeps the clips it hands out until they are
 * destroyed ahead of that manager. Sample values are chosen so that data from the wrong sample or
 * a wrong offset shows.
 */
#include "Runtime/Audio/AudioClip/AudioClip.h"
#include "Runtime/Audio/AudioForTests.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/LogCapture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

namespace
{
using namespace AudioKit;

// The caller owns the result and must end it with DestroySingleObject, unless it is put in the
// fixture's list, which TearDown empties.
AudioClip* NewClip()
{
    return static_cast<AudioClip*>(Object::Produce(ClassID(AudioClip), 0, kMemBaseObject, kCreateObjectDefault));
}

// Appends the low n bytes of v, lowest first, whatever the host's byte order: Put(b, 0x1234, 2)
// pushes 0x34, then 0x12. n may not pass 8, since a shift by 64 or more is undefined.
void Put(std::vector<uint8_t>& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// A bank of two mono 16-bit samples at 44100 Hz, laid out by hand.
std::vector<uint8_t> TwoSampleBank(const std::vector<int16_t>& a, const std::vector<int16_t>& b)
{
    std::vector<uint8_t> data;
    for (int16_t v : a)
        Put(data, uint16_t(v), 2);
    // The second sample has to begin on a multiple of 32 bytes, because its record holds the start
    // in units of 32. With 100 samples in a, 200 bytes grow to 224 and second becomes 7.
    while (data.size() % 32)
        data.push_back(0);
    const uint64_t second = data.size() / 32;
    for (int16_t v : b)
        Put(data, uint16_t(v), 2);
    std::vector<uint8_t> bank = {'F', 'S', 'B', '5'};
    // The size written here is that of the sample data alone, with the padding between the samples
    // but without the header.
    for (uint32_t v : {1u, 2u, 16u, 0u, uint32_t(data.size()), 2u, 0u, 0u})
        Put(bank, v, 4);
    // The letters and eight values take 36 bytes; zeros fill up to byte 60, where the two 8-byte
    // records start. Sample data therefore begins at byte 76.
    bank.resize(60, 0);
    // Each record packs its sample count from bit 34 up and its start from bit 7 up. This one has
    // no start term because the first sample lies at 0.
    Put(bank, 8u << 1 | uint64_t(a.size()) << 34, 8);
    Put(bank, 8u << 1 | second << 7 | uint64_t(b.size()) << 34, 8);
    bank.insert(bank.end(), data.begin(), data.end());
    return bank;
}

TEST(AudioClipTest, TheModeFollowsLoadTypeChannelsCompressionAndBackgroundLoading)
{
    EnsureObjectModelForTests();
    // Each row gives the inputs and the exact bits expected. Compression 4, 5 and 8 swap 0x40 for
    // 0x20, background loading adds 0x10000, and the rows with 0x80 are the ones whose instance
    // flags are 2.
    struct Case
    {
        int loadType, channels, compression;
        float length;
        bool background;
        uint32_t mode;
        uint32_t flags;
    } cases[] = {
        {0, 1, 0, 2.0f, false, 0x12 | 0x40 | 0x100, 0},
        {1, 2, 1, 2.0f, false, 0x12 | 0x40 | 0x200, 0},
        {2, 2, 1, 2.0f, false, 0x12 | 0x40 | 0x80, 2},
        {2, 2, 1, 0.4f, false, 0x12 | 0x40 | 0x200, 0}, // short streams stay in memory
        {2, 6, 1, 0.4f, false, 0x12 | 0x40 | 0x80, 2},  // unless wider than stereo
        {1, 6, 0, 2.0f, false, 0x12 | 0x40 | 0x200, 0}, // PCM stays compressed in memory
        {1, 6, 1, 2.0f, false, 0x12 | 0x40 | 0x80, 2},  // compressed and wide: streamed
        {0, 2, 5, 2.0f, false, 0x12 | 0x20 | 0x100, 0}, // hardware formats
        {0, 1, 4, 2.0f, false, 0x12 | 0x20 | 0x100, 0},
        {0, 1, 8, 2.0f, true, 0x12 | 0x20 | 0x100 | 0x10000, 0},
        {1, 1, 2, 2.0f, true, 0x12 | 0x40 | 0x200 | 0x10000, 0},
        {3, 1, 0, 2.0f, false, 0x12 | 0x40, 0},
    };
    // One clip goes through the whole table, so SetStoredForm must replace what the row before
    // left behind; the flags have to fall from 2 back to 0.
    AudioClip* clip = NewClip();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loadType << " " << c.channels << " " << c.compression << " " << c.length
                                        << " " << c.background);
        // The resource is empty: mode and flags are worked out from the stored values, with no
        // sound behind them.
        clip->SetStoredForm(44100, c.channels, 16, c.length, c.loadType, c.compression, StreamedResource(), 0, true,
                            c.background);
        EXPECT_EQ(clip->GetSoundMode(), c.mode);
        EXPECT_EQ(clip->GetInstanceFlags(), c.flags);
    }
    DestroySingleObject(clip);
}

TEST(AudioClipTest, TheModuleRegistersBothClassesWithTheirBasesAndTheStoredFormReadsInOrder)
{
    EnsureObjectModelForTests();
    // The second row's base is the first row's class, so the pair also checks the chain 83 to 271
    // to 130.
    for (auto [id, base, name] : {std::tuple{271, 130, "SampleClip"}, std::tuple{83, 271, "AudioClip"}})
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(id);
        // ASSERT ends the test here, because the lines below read through the pointer.
        ASSERT_NE(rtti, nullptr) << name;
        EXPECT_STREQ(rtti->className, name);
        ASSERT_NE(rtti->base, nullptr);
        EXPECT_EQ(rtti->base->classID, base);
        EXPECT_FALSE(rtti->isAbstract);
    }
    // Name, then the fields in their stored order with the alignments.
    std::vector<uint8_t> bytes;
    // A string is stored as its length, then its bytes. Four characters already end on a multiple
    // of 4, so no padding follows.
    Put(bytes, 4, 4);
    bytes.insert(bytes.end(), {'b', 'e', 'e', 'p'});
    for (uint32_t v : {2u, 2u, 48000u, 16u})
        Put(bytes, v, 4);
    const float length = 1.5f;
    uint32_t lengthBits;
    // The float's bits are copied, not converted, so that Put can write them like an integer.
    std::memcpy(&lengthBits, &length, 4);
    Put(bytes, lengthBits, 4);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    Put(bytes, 3, 4);
    // Preloading is the first of these bytes: 0 here, 1 in StoredClipBytes.
    bytes.insert(bytes.end(), {0, 1, 1, 0});
    // The path is cut to 20 characters, a multiple of 4, so the next field follows with no
    // padding.
    Put(bytes, 20, 4);
    bytes.insert(bytes.end(),
                 {'s', 'h', 'a', 'r', 'e', 'd', 'a', 's', 's', 'e', 't', 's', '0', '.', 'r', 'e', 's', 'o', 'u', 'r'});
    Put(bytes, 96, 8);
    Put(bytes, 4000, 8);
    Put(bytes, 1, 4);
    AudioClip* clip = NewClip();
    ReadObjectBytes(bytes, *clip);
    EXPECT_STREQ(clip->GetName(), "beep");
    EXPECT_EQ(clip->GetLoadType(), 2);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), 48000);
    EXPECT_FLOAT_EQ(clip->GetLength(), 1.5f);
    // The count is not among the stored values; it comes from 48000 Hz x 1.5 s.
    EXPECT_EQ(clip->GetSampleCount(), 72000);
    EXPECT_FALSE(clip->GetPreloadAudioData());
    EXPECT_TRUE(clip->GetLoadInBackground());
    EXPECT_EQ(clip->GetCompressionFormat(), 1);
    // Comparing whole buffers also covers the fields without a check of their own above, and the
    // padding, which must be written as zeros.
    EXPECT_EQ(WriteObjectBytes(*clip), bytes);
    // Goes out and back in the other byte order. A field that the swapping writer and reader treat
    // differently would make the final bytes differ.
    std::vector<uint8_t> swapped = WriteObjectBytes<true>(*clip);
    AudioClip* again = NewClip();
    ReadObjectBytes<true>(swapped, *again);
    EXPECT_EQ(WriteObjectBytes(*again), bytes);
    DestroySingleObject(again);
    DestroySingleObject(clip);
}

// A stored clip "beep" of that shape, streamed from a resource, preloaded.
std::vector<uint8_t> StoredClipBytes(uint32_t channels, uint32_t frequency, float length)
{
    std::vector<uint8_t> bytes;
    Put(bytes, 4, 4);
    bytes.insert(bytes.end(), {'b', 'e', 'e', 'p'});
    // Channels and frequency are written as raw 32-bit patterns, which lets a test store values
    // that read back as negative ints, such as 0xFFFFFFFF for -1.
    for (uint32_t v : {2u, channels, frequency, 16u})
        Put(bytes, v, 4);
    uint32_t lengthBits;
    std::memcpy(&lengthBits, &length, 4);
    Put(bytes, lengthBits, 4);
    bytes.insert(bytes.end(), {0, 0, 0, 0});
    Put(bytes, 0, 4);
    bytes.insert(bytes.end(), {1, 0, 1, 0});
    const std::string path = "sharedassets0.resource";
    Put(bytes, path.size(), 4);
    bytes.insert(bytes.end(), path.begin(), path.end());
    // This path has 22 characters, so the buffer stands at 66 bytes here and two zeros bring it to
    // 68.
    while (bytes.size() % 4)
        bytes.push_back(0);
    Put(bytes, 96, 8);
    Put(bytes, 4000, 8);
    Put(bytes, 1, 4);
    return bytes;
}

TEST(AudioClipTest, AStoredShapeNoSoundHasIsRefusedWithAMessageAndTheClipLeftEmpty)
{
    EnsureObjectModelForTests();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The accepted rows mark the limits. 384000 Hz for 5000 s gives 1,920,000,000 samples, still
    // below the int maximum of 2,147,483,647. An all-zero shape is accepted too, whereas zero
    // channels with a rate is not.
    struct Case
    {
        const char* what;
        uint32_t channels, frequency;
        float length;
        bool refused;
    } cases[] = {
        {"stereo at 48 kHz", 2, 48000, 1.5f, false},
        {"eight channels at the highest rate", 8, 384000, 5000.0f, false},
        {"never given a shape", 0, 0, 0.0f, false},
        {"minus one channel", uint32_t(-1), 44100, 1.0f, true},
        {"2^31 - 16 channels", 0x7FFFFFF0u, 44100, 1.0f, true},
        {"nine channels", 9, 44100, 1.0f, true},
        {"no channel with a rate", 0, 44100, 1.0f, true},
        {"a rate of -2^31", 2, 0x80000000u, 1.0f, true},
        {"no rate", 2, 0, 1.0f, true},
        {"a rate past 384 kHz", 2, 384001, 1.0f, true},
        {"a length that is no number", 2, 44100, nan, true},
        {"an infinite length", 2, 44100, infinity, true},
        {"a negative length", 2, 44100, -1.0f, true},
        // 384000 x 6000 samples: past what an int counts.
        {"more samples than an int counts", 1, 384000, 6000.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioClip* clip = NewClip();
        LogCapture log;
        ReadObjectBytes(StoredClipBytes(c.channels, c.frequency, c.length), *clip);
        // Both parts of the message are compared with c.refused, so an accepted row must also stay
        // free of them.
        EXPECT_EQ(log.Contains("AudioClip 'beep' stores"), c.refused);
        EXPECT_EQ(log.Contains("the clip is refused"), c.refused);
        if (c.refused)
        {
            EXPECT_EQ(clip->GetChannelCount(), 0);
            EXPECT_EQ(clip->GetFrequency(), 0);
            EXPECT_EQ(clip->GetLength(), 0.0f);
            EXPECT_EQ(clip->GetSampleCount(), 0);
            // The stored bytes ask for preloading, so false here means that the refusal cleared
            // the flag along with the shape.
            EXPECT_FALSE(clip->GetPreloadAudioData()) << "nothing is loaded for it";
        }
        else
        {
            EXPECT_EQ(clip->GetChannelCount(), int(c.channels));
            EXPECT_EQ(clip->GetFrequency(), int(c.frequency));
            EXPECT_EQ(clip->GetLength(), c.length);
            // The product is taken in double and then cut to an int, so the expected value does
            // not pick up float rounding at high rates.
            EXPECT_EQ(clip->GetSampleCount(), int(double(c.frequency) * double(c.length)));
        }
        DestroySingleObject(clip);
    }
    // A shape set by hand is not checked, but its sample count is never
    // an undefined conversion.
    AudioClip* clip = NewClip();
    for (float length : {nan, infinity, -infinity, 1e30f})
    {
        clip->SetStoredForm(44100, 2, 16, length, 0, 0, StreamedResource(), 0, false, false);
        // NaN fails every ordered comparison, so it lands on 0 together with minus infinity;
        // infinity and 1e30 are held at the largest int.
        EXPECT_EQ(clip->GetSampleCount(), length > 0.0f ? INT32_MAX : 0) << length;
    }
    DestroySingleObject(clip);
}

TEST(AudioClipTest, AudioTypesComeFromTheWholeLowerCaseExtension)
{
    // Type and support are separate answers: mp3 and mp2 have type 13 yet are not supported. "OGG"
    // and "oggx" give 0, so neither a change of case nor a matching beginning is enough.
    struct Case
    {
        const char* extension;
        int type;
        bool supported;
    } cases[] = {{"ogg", 14, true}, {"mp3", 13, false}, {"mp2", 13, false}, {"wav", 20, true},
                 {"it", 10, true},  {"xm", 21, true},   {"s3m", 17, true},  {"mod", 12, true},
                 {"OGG", 0, false}, {"oggx", 0, false}, {"", 0, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetAudioTypeFromExtension(c.extension), c.type) << c.extension;
        EXPECT_EQ(IsAudioTypeSupportedByExtension(c.extension), c.supported) << c.extension;
    }
}

// Gives each test a manager, a bank on disk and clips that point into it. The base SetUp must run
// first, since it prepares the object model and empties the manager slot.
class AudioClipSoundTest : public AudioManagerTest
{
protected:
    void SetUp() override
    {
        AudioManagerTest::SetUp();
        char folder[] = "/tmp/audio-clip-XXXXXX";
        // mkdtemp writes the chosen name over the X's, which is why folder is a writable array and
        // not a pointer to a literal.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        // Remembered so that TearDown destroys the file system only if it was created here.
        m_CreatedFileSystem = !IsFileSystemCreated();
        if (m_CreatedFileSystem)
            CreateFileSystem();
        SetAudioFileRootForTests(m_Folder.c_str());
        // Runs from -15000 to 14700 in steps of 300. No two values are equal, so a read at a wrong
        // offset shows.
        for (int i = 0; i < 100; ++i)
            first.push_back(int16_t(i * 300 - 15000));
        second = {7, -7, 70, -70};
        const std::vector<uint8_t> bank = TwoSampleBank(first, second);
        // The bank sits after other bytes in its resource file.
        std::ofstream file(m_Folder + "/sharedassets0.resource", std::ios::binary);
        // These eight bytes match m_Offset below; a reader that ignored the offset would meet them
        // instead of the bank's letters.
        file.write("padding!", 8);
        file.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
        resource.m_Source = "sharedassets0.resource";
        resource.m_Offset = 8;
        resource.m_Size = bank.size();
        // The stream closes when SetUp returns, so the bank is fully written before a test body
        // makes its clips.
        MakeManager();
        ASSERT_NE(manager->GetSoundManager(), nullptr);
    }
    void TearDown() override
    {
        // Clips are cleaned up and destroyed while the manager still stands, because the base
        // TearDown destroys it. The folder goes last, after the file system is finished with.
        for (AudioClip* clip : clips)
        {
            clip->MainThreadCleanup();
            DestroySingleObject(clip);
        }
        AudioManagerTest::TearDown();
        SetAudioFileRootForTests("");
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        std::filesystem::remove_all(m_Folder);
    }
    // Index picks the bank's sample, and the length in seconds is derived from its count, 100 or
    // 4, at 44100 Hz. Only the stored form is set; nothing loads until the test wakes the clip or
    // asks for its data. The fixture keeps ownership, so a test must not destroy the clip.
    AudioClip& Clip(int index, bool preload)
    {
        AudioClip* clip = NewClip();
        clip->SetStoredForm(44100, 1, 16, index == 0 ? 100 / 44100.0f : 4 / 44100.0f, 0, 0, resource, index, preload,
                            false);
        clips.push_back(clip);
        return *clip;
    }

    // A clip of the bank's first sample, its threaded awake done: the main
    // thread's awake takes the instance made there, which loads the sample
    // over the next updates.
    void ExpectTheFirstSampleLoadsAfterAThreadedLoad(AudioClip& clip)
    {
        clip.AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(clip.GetScriptLoadState(), 1);
        for (int frame = 0; frame < 3; ++frame)
            manager->GetSoundManager()->Update();
        EXPECT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
        std::vector<float> all(100);
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(clip.GetData(all.data(), 100, 0));
        // The last sample is 14700, so about 0.4486 is expected; reaching it shows that all 100
        // samples arrived.
        EXPECT_FLOAT_EQ(all[99], float(first[99]) / 32768.0f);
    }

    std::string m_Folder;
    bool m_CreatedFileSystem = false;
    std::vector<int16_t> first, second;
    StreamedResource resource;
    std::vector<AudioClip*> clips;
};

TEST_F(AudioClipSoundTest, AStoredClipLoadsItsSampleFromTheBankAndGivesItsDataBack)
{
    // Index 1 is the sample that starts at a non-zero place in the bank, so the start in its
    // record has to be honoured.
    AudioClip& clip = Clip(1, true);
    clip.AwakeFromLoad(kAwakeDefault);
    // No update runs between the awake and this check: the default awake must finish the load
    // before it returns.
    EXPECT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(clip.GetScriptLoadState(), 2);
    EXPECT_TRUE(clip.ReadyToPlay());
    std::vector<float> data(4);
    ASSERT_TRUE(clip.GetData(data.data(), 4, 0));
    // 16-bit samples come back divided by 32768, so 70 reads as about 0.00214.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(data[i], float(second[i]) / 32768.0f);
    EXPECT_TRUE(clip.CreateChannel(true).IsValid());

    // The other sample of the same bank, on the loading thread's path.
    AudioClip& other = Clip(0, true);
    other.AwakeFromLoadThreaded();
    ExpectTheFirstSampleLoadsAfterAThreadedLoad(other);
}

TEST_F(AudioClipSoundTest, OnTheLoadingThreadAClipMakesItsInstanceAndLogsNothing)
{
    LogCapture log;
    AudioClip& clip = Clip(0, true);
    std::thread loader([&] { clip.AwakeFromLoadThreaded(); });
    // Joined before the main thread touches the clip, so the two threads do not use it at the same
    // time.
    loader.join();
    // The instance made there is the clip's sound, loading from the bank.
    ExpectTheFirstSampleLoadsAfterAThreadedLoad(clip);
    EXPECT_FALSE(log.Contains("may only be called from main thread!"));
}

TEST_F(AudioClipSoundTest, LoadAndUnloadAudioDataFollowTheRequestFlag)
{
    AudioClip& clip = Clip(0, false);
    clip.AwakeFromLoad(kAwakeDefault);
    // Without preloading, the awake leaves the sample alone and the state stays 0 until
    // LoadAudioData.
    EXPECT_EQ(clip.GetLoadState(), 0);
    EXPECT_TRUE(clip.LoadAudioData());
    EXPECT_EQ(clip.GetLoadState(), SoundHandleShared::kLoaded);
    // The answer tells whether this call started something: a second load, like a second unload
    // below, returns false.
    EXPECT_FALSE(clip.LoadAudioData());
    // A clip loaded on request is entered in the manager's list once, despite the second call, and
    // unloading takes it out again.
    EXPECT_EQ(manager->GetSoundManager()->GetModifiedClips().size(), 1u);
    EXPECT_TRUE(clip.UnloadAudioData());
    EXPECT_EQ(clip.GetLoadState(), 0);
    EXPECT_TRUE(manager->GetSoundManager()->GetModifiedClips().empty());
    EXPECT_FALSE(clip.UnloadAudioData());
    EXPECT_TRUE(clip.LoadAudioData());

    LogCapture log;
    AudioClip& preloaded = Clip(1, true);
    // This clip was never woken, so nothing is loaded yet; the refusal follows from the stored
    // preload setting, not from the load state.
    EXPECT_FALSE(preloaded.UnloadAudioData());
    EXPECT_TRUE(log.Contains("Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."));
}

TEST_F(AudioClipSoundTest, SetDataIsUndoneByReloadingFromTheBank)
{
    AudioClip& clip = Clip(1, true);
    clip.AwakeFromLoad(kAwakeDefault);
    const std::vector<float> loud = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(clip.SetData(loud.data(), 4, 0));
    EXPECT_EQ(manager->GetSoundManager()->GetModifiedClips().size(), 1u);
    // Reloading must both drop the script's samples and take the clip off the modified list.
    clip.ReloadFromDisk();
    EXPECT_TRUE(manager->GetSoundManager()->GetModifiedClips().empty());
    std::vector<float> data(4);
    ASSERT_TRUE(clip.GetData(data.data(), 4, 0));
    // The bank's 70 is back in place of the 0.5 that was written.
    EXPECT_FLOAT_EQ(data[2], 70.0f / 32768.0f);
}

TEST_F(AudioClipSoundTest, ARestartGivesStoredClipsTheirBankDataAndRebuildsScriptClips)
{
    AudioClip& clip = Clip(1, true);
    clip.AwakeFromLoad(kAwakeDefault);
    const std::vector<float> loud = {0.5f, 0.5f, 0.5f, 0.5f};
    ASSERT_TRUE(clip.SetData(loud.data(), 4, 0));
    // The stored form describes 100 samples, but CreateUserSound replaces it with 64, and that
    // count has to outlive the restart.
    AudioClip& generated = Clip(0, false);
    ASSERT_TRUE(generated.CreateUserSound("generated", 64, 1, 8000, false));
    manager->RestartSoundSystem();
    // The sound manager is fetched again after the restart; a pointer kept from before must not be
    // relied on.
    ASSERT_NE(manager->GetSoundManager(), nullptr);
    std::vector<float> data(4);
    ASSERT_TRUE(clip.GetData(data.data(), 4, 0));
    // The 0.5 written before the restart is gone, since a stored clip is filled from its bank
    // again.
    EXPECT_FLOAT_EQ(data[3], -70.0f / 32768.0f);
    EXPECT_TRUE(generated.GetSoundHandle().IsValid());
    EXPECT_EQ(generated.GetSampleCount(), 64);
    EXPECT_TRUE(generated.CreateChannel(true).IsValid());
}

TEST_F(AudioClipSoundTest, TheQueueHoldsLessThan64KiBAndNeverDeliversPart)
{
    // Queueing is for clips made by CreateUserSound; a stored clip refuses even one byte and logs
    // an error.
    AudioClip& stored = Clip(0, false);
    {
        LogCapture log;
        EXPECT_FALSE(stored.QueueAudioData("x", 1));
        EXPECT_TRUE(log.Contains("Trying to call bool __cdecl AudioClip::QueueAudioData(void *,unsigned int) on "
                                 "non-legacy AudioClip!"));
    }
    AudioClip& clip = Clip(0, false);
    ASSERT_TRUE(clip.CreateUserSound("queue", 16, 1, 8000, false));
    // The queue's limit is 65535 bytes. After 65534, two more would make 65536 and are refused
    // whole, while one more fills it exactly.
    std::vector<uint8_t> bytes(65535, 3);
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 65536));
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 65534));
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 2));
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 1));
    std::vector<uint8_t> out(65536);
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 65536));
    // Taking 65000 leaves 535. A request for 536 then gets nothing and removes nothing, which is
    // why the request for 535 still succeeds.
    EXPECT_TRUE(clip.GetQueuedAudioData(out.data(), 65000));
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 536));
    EXPECT_TRUE(clip.GetQueuedAudioData(out.data(), 535));
    clip.ClearQueue();
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 1));
}

// The callback is given no user pointer, so it reaches the test's list through this global. It
// must be set before the callback can run.
std::vector<unsigned>* gRequests = nullptr;
// Count is in floats, not frames, and the constant fill lets the test recognise the script's data
// in the sound.
bool CountingReader(AudioClip&, float* data, unsigned count)
{
    gRequests->push_back(count);
    for (unsigned i = 0; i < count; ++i)
        data[i] = 0.25f;
    return true;
}

TEST_F(AudioClipSoundTest, ScriptClipsAskTheirScriptInPiecesTheBufferHoldsAndRefuseAbsurdSizes)
{
    std::vector<unsigned> requests;
    gRequests = &requests;
    AudioClip::SetScriptPCMCallbacks(&CountingReader, nullptr);
    AudioClip& clip = Clip(0, false);
    // 3000 stereo frames: 6000 floats, more than the 4096 the script's array holds.
    ASSERT_TRUE(clip.CreateUserSound("generated", 3000, 2, 22050, false));
    // The requests are already complete when CreateUserSound returns: 4096 + 1904 = 6000 floats,
    // the whole clip.
    EXPECT_EQ(requests, (std::vector<unsigned>{4096, 1904}));
    EXPECT_EQ(clip.GetSampleCount(), 3000);
    EXPECT_EQ(clip.GetChannelCount(), 2);
    EXPECT_EQ(clip.GetFrequency(), 22050);
    EXPECT_TRUE(clip.ReadyToPlay());
    std::vector<float> data(6000);
    ASSERT_TRUE(clip.GetData(data.data(), 6000, 0));
    EXPECT_FLOAT_EQ(data[5999], 0.25f);
    // The callback is withdrawn before the list pointer is cleared, because CountingReader uses
    // that pointer without a null check.
    AudioClip::SetScriptPCMCallbacks(nullptr, nullptr);
    gRequests = nullptr;

    // Each row breaks one limit. 65537 channels would turn into 1 if cut to 16 bits, and
    // 0x7FFFFFFF stereo frames hold more values than an int can count.
    struct Case
    {
        int length, channels, frequency;
    } bad[] = {{100, 65537, 44100},    {100, 0, 44100}, {100, -1, 44100}, {100, 9, 44100},
               {0x7FFFFFFF, 2, 44100}, {-5, 1, 44100},  {100, 1, 0}};
    for (const Case& c : bad)
    {
        LogCapture log;
        AudioClip& refused = Clip(0, false);
        EXPECT_FALSE(refused.CreateUserSound("bad", c.length, c.channels, c.frequency, false)) << c.channels;
        // A refusal must leave no half-made sound on the clip.
        EXPECT_FALSE(refused.GetSoundHandle().IsValid());
        EXPECT_TRUE(log.Contains("Cannot create an AudioClip of"));
    }
}

TEST(AudioClipDisabledTest, WithAudioDisabledOperationsAnswerTheirStatedValues)
{
    EnsureObjectModelForTests();
    Object* saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    // An empty slot is how the clip sees audio as disabled; the saved manager goes back once the
    // clip is destroyed.
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    AudioClip* clip = NewClip();
    clip->SetStoredForm(1000, 2, 16, 2.5f, 0, 0, StreamedResource(), 0, false, false);
    // Loading and unloading both answer true with no manager, yet the load state stays 0.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_TRUE(clip->UnloadAudioData());
    EXPECT_EQ(clip->GetLoadState(), 0);
    EXPECT_FALSE(clip->ReadyToPlay());
    EXPECT_FLOAT_EQ(clip->GetLength(), 2.5f);
    // Samples are counted per channel: 1000 Hz x 2.5 s is 2500 for this stereo clip, not 5000.
    EXPECT_EQ(clip->GetSampleCount(), 2500);
    EXPECT_EQ(clip->GetChannelCount(), 2);
    float data[4];
    EXPECT_FALSE(clip->GetData(data, 4, 0));
    EXPECT_FALSE(clip->CreateUserSound("x", 10, 1, 1000, false));
    EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    DestroySingleObject(clip);
    SetManagerInContext(ManagerContext::kAudioManager, saved);
}
} // namespace
