/*
 * Builds FSB5 banks in memory with the writer, opens them through the runtime's reader and
 * compares what comes back with bytes worked out separately. Opened ties a bank's bytes to a
 * reader for as long as a test needs both, and its Decode seeks and then reads on until the sound
 * ends. PCM and ADPCM expectations start from a generated sine; Vorbis expectations come from
 * libvorbis decoding the same Ogg file, which needs sox on the machine. The last test follows how
 * banks share a Vorbis setup by id, through a count of its users.
 */
#include "Tools/GameBuilder/FSB5Writer.h"

#include "Runtime/Audio/FSB5/FSB5Codec.h"
#include "Runtime/Audio/FSB5/FSBVorbis.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{
using namespace AudioKit;

// The codec state holds a bare pointer into `bytes`, so both live in one object. `bytes` is
// declared ahead of `reader` and is therefore destroyed after it.
struct Opened
{
    std::vector<uint8_t> bytes;
    CodecState file;
    FSB5Codec reader;
    int result = -1;
    explicit Opened(std::vector<uint8_t> b, uint32_t mode = 0, const CreateSoundExInfo* info = nullptr)
        : bytes(std::move(b))
    {
        // Takes the address from the member, since `b` has been moved from by now. The result of
        // the open is kept rather than checked, because some tests expect a failure.
        file.fileData = bytes.data();
        file.fileSize = unsigned(bytes.size());
        result = reader.Open(file, mode, info);
    }
    // From frame `from` to the end, as bytes.
    std::vector<uint8_t> Decode(int index, unsigned from = 0)
    {
        std::vector<uint8_t> out;
        EXPECT_EQ(reader.SetPosition(index, from, TIMEUNIT_PCM), OK);
        uint8_t chunk[4096];
        for (;;)
        {
            unsigned got = 0;
            const int r = reader.Read(chunk, sizeof chunk, &got);
            // Appends before looking at the status, so bytes delivered along with an end-of-data
            // result are kept. A read error ends the loop in the same way; callers notice it by
            // size and content.
            out.insert(out.end(), chunk, chunk + got);
            if (r != OK || got == 0)
                break;
        }
        return out;
    }
};

// Channel c carries the tone at hz times c + 1, so swapped channels change the result: with hz
// 300, channel 0 is at 300 Hz and channel 1 at 600. The peak of 12000 stays inside int16_t.
std::vector<int16_t> Sine(size_t frames, int channels, double hz, int rate)
{
    std::vector<int16_t> pcm(frames * size_t(channels));
    for (size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm[f * size_t(channels) + size_t(c)] =
                int16_t(std::lrint(12000.0 * std::sin(2 * M_PI * hz * double(c + 1) * double(f) / rate)));
    return pcm;
}

// Copies the elements in the host's byte order. Big-endian cases are compared with these same
// bytes, so the reader has to swap its data back.
template <typename T> std::vector<uint8_t> AsBytes(const std::vector<T>& v)
{
    const auto* p = reinterpret_cast<const uint8_t*>(v.data());
    return std::vector<uint8_t>(p, p + v.size() * sizeof(T));
}

TEST(FSB5WriterTest, BanksOfEveryPCMWidthOrderAndADPCMDecodeToTheirSourceExactly)
{
    struct Case
    {
        const char* what;
        uint32_t codec;
        int channels;
        bool bigEndian;
        uint32_t version;
        int frequency;
    } cases[] = {
        {"8-bit mono", 1, 1, false, 1, 44100},
        {"16-bit stereo", 2, 2, false, 1, 48000},
        {"16-bit big-endian", 2, 2, true, 1, 22050},
        {"float mono", 5, 1, false, 1, 8000},
        {"float big-endian 6 channels", 5, 6, true, 1, 48000},
        {"16-bit, version 0", 2, 1, false, 0, 44100},
        {"16-bit at 44 kHz by rate chunk", 2, 1, false, 1, 44000},
        {"16-bit with 3 channels", 2, 3, false, 1, 32000},
        {"IMA ADPCM mono", 7, 1, false, 1, 44100},
        {"IMA ADPCM stereo", 7, 2, false, 1, 44100},
        {"IMA ADPCM 6 channels", 7, 6, false, 1, 48000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<int16_t> source = Sine(1000, c.channels, 300, c.frequency);
        FSB5WriterBank bank;
        bank.codec = c.codec;
        bank.version = c.version;
        bank.flags = c.bigEndian ? 1 : 0;
        std::vector<uint8_t> expected;
        FSB5WriterSample sample;
        if (c.codec == 7)
        {
            // ADPCM loses precision, so the source can't be the expectation. The encoder hands
            // back the samples its blocks decode to, and the reader must produce exactly those.
            std::vector<int16_t> decoded;
            sample = FSB5IMAADPCMSample(source, c.channels, c.frequency, &decoded);
            expected = AsBytes(decoded);
        }
        else
        {
            sample = FSB5PCMSample(c.codec, source, c.channels, c.frequency, c.bigEndian);
            if (c.codec == 1)
                for (int16_t v : source)
                    expected.push_back(uint8_t(int8_t(v >> 8)));
            else if (c.codec == 5)
            {
                std::vector<float> f;
                // Dividing a 16-bit value by 32768 is exact in a float, 12000 giving 0.3662109375,
                // so the bytes can be compared without a tolerance.
                for (int16_t v : source)
                    f.push_back(float(v) / 32768.0f);
                expected = AsBytes(f);
            }
            else
                expected = AsBytes(source);
        }
        sample.name = c.what;
        bank.samples.push_back(sample);
        // With a second sample behind it, the first one's data ends at another sample and not at
        // the end of the bank. A bank has one codec, so for ADPCM the PCM sample pushed here is a
        // placeholder that the next statement replaces.
        bank.samples.push_back(FSB5PCMSample(c.codec == 7 ? 2 : c.codec, Sine(10, 1, 50, 8000), 1, 8000));
        if (c.codec == 7)
            bank.samples.back() = FSB5IMAADPCMSample(Sine(64, 1, 50, 8000), 1, 8000, nullptr);
        Opened opened(WriteFSB5(bank));
        ASSERT_EQ(opened.result, OK);
        CodecWaveFormat format{};
        ASSERT_EQ(opened.reader.GetWaveFormat(0, format), OK);
        EXPECT_STREQ(format.name, c.what);
        EXPECT_EQ(format.channels, c.channels);
        EXPECT_EQ(format.frequency, c.frequency);
        EXPECT_EQ(format.lengthpcm, sample.frames);
        // The data runs on to the next sample's 32-byte boundary; the
        // length in frames ends the sound.
        const size_t frameBytes = expected.size() / sample.frames;
        std::vector<uint8_t> decoded = opened.Decode(0);
        ASSERT_GE(decoded.size(), expected.size());
        // The run-on must stay below 32 bytes plus 36 for each channel, so below 104 for stereo.
        // It is cut off before the comparison.
        EXPECT_LT(decoded.size(), expected.size() + 32 + 36 * size_t(c.channels));
        decoded.resize(expected.size());
        EXPECT_EQ(decoded, expected);
        // A seek to frame f equals decoding from the start.
        std::vector<uint8_t> tail = opened.Decode(0, 130);
        tail.resize(expected.size() - 130 * frameBytes);
        EXPECT_EQ(tail, std::vector<uint8_t>(expected.begin() + long(130 * frameBytes), expected.end()));
    }
}

TEST(FSB5WriterTest, LoopAndSyncChunksSubsetsAndABadRateIndexReachTheReader)
{
    FSB5WriterBank bank;
    for (int i = 0; i < 3; ++i)
    {
        FSB5WriterSample sample = FSB5PCMSample(2, Sine(200 + 10 * size_t(i), 1, 100, 44100), 1, 44100);
        sample.name = "s" + std::to_string(i);
        bank.samples.push_back(sample);
    }
    bank.samples[0].loop = std::make_pair(10u, 150u);
    // Deliberately out of time order: the reader returns points as stored, so entry 0 is "late" at
    // frame 30 and entry 1 "early" at 5.
    bank.samples[1].syncPoints = {30, 5};
    bank.samples[1].syncNames = {"late", "early"};
    bank.samples[2].syncPoints = {7};
    // Spoils the rate of the third sample alone. The bank still opens and the sample's sync points
    // can be read; the error appears when GetWaveFormat asks for it.
    bank.samples[2].forcedRateIndex = 13;
    const std::vector<uint8_t> bytes = WriteFSB5(bank);
    Opened whole(bytes);
    ASSERT_EQ(whole.result, OK);
    CodecWaveFormat format{};
    ASSERT_EQ(whole.reader.GetWaveFormat(0, format), OK);
    EXPECT_EQ(format.loopstart, 10);
    EXPECT_EQ(format.loopend, 150);
    const std::vector<FSB5SyncPoint> named = whole.reader.GetSyncPoints(1);
    ASSERT_EQ(named.size(), 2u);
    EXPECT_EQ(named[0].name, "late");
    EXPECT_EQ(named[1].frame, 5u);
    ASSERT_EQ(whole.reader.GetSyncPoints(2).size(), 1u);
    EXPECT_EQ(whole.reader.GetWaveFormat(2, format), ERR_INTERNAL); // rate index 13

    // Listed backwards to show that the list selects samples but doesn't order them. The count of
    // two includes the sample with the bad rate.
    int list[] = {2, 0};
    CreateSoundExInfo info{};
    info.inclusionlist = list;
    info.inclusionlistnum = 2;
    info.numsubsounds = 2;
    Opened subset(bytes, 0, &info);
    ASSERT_EQ(subset.result, OK);
    ASSERT_EQ(subset.reader.GetOpenedCount(), 2);
    // Opened in bank order.
    ASSERT_EQ(subset.reader.GetWaveFormat(0, format), OK);
    EXPECT_STREQ(format.name, "s0");
    std::vector<uint8_t> first = subset.Decode(0);
    first.resize(400);
    EXPECT_EQ(first, AsBytes(Sine(200, 1, 100, 44100)));
}

class VorbisBankTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and the test's name keep runs side by side from sharing a folder that
        // TearDown of one would delete under the other.
        m_Folder =
            std::filesystem::temp_directory_path() / ("fsb5-vorbis-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // An Ogg Vorbis file made by sox, independently of the engine.
    std::vector<uint8_t> Ogg(const char* name, int channels, int rate, const char* synth)
    {
        const std::filesystem::path file = m_Folder / name;
        // sox picks the format from the file's extension, so `name` has to end in .ogg. With -n
        // there is no input file; `synth` gives the length in seconds and then the tones.
        const std::string command = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " '" +
                                    file.string() + "' synth " + synth + " 2>/dev/null";
        // A missing sox and a failed run look alike here: both give an empty vector, which the
        // callers assert against.
        if (std::system(command.c_str()) != 0)
            return {};
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path m_Folder;
};

struct Memory
{
    // Borrowed, so the vector must outlive the stream. `at` stays at or below its size, which
    // keeps the subtraction in MemoryRead from wrapping.
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

// Follows fread: it copies what is left and returns whole items, not bytes. With 100 bytes left, a
// request for 4096 one-byte items gives 100, and the next gives 0, the end of the stream.
size_t MemoryRead(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return size ? n / size : 0;
}

// libvorbis's own decoding of the Ogg stream, 16-bit little-endian.
std::vector<uint8_t> Reference(const std::vector<uint8_t>& ogg)
{
    Memory memory{&ogg};
    OggVorbis_File file;
    // Without a seek callback vorbisfile decodes the source front to back as a plain stream;
    // without a close callback ov_clear leaves the vector alone.
    ov_callbacks callbacks{&MemoryRead, nullptr, nullptr, nullptr};
    std::vector<uint8_t> out;
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        return out;
    char buffer[4096];
    int section = 0;
    long got;
    // The arguments ask for little-endian, two-byte, signed samples. A negative result, such as a
    // gap in the stream, stops the loop too and leaves the output short for the caller's size
    // check.
    while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    ov_clear(&file);
    return out;
}

TEST_F(VorbisBankTest, InlineVorbisDecodesAsLibvorbisDecodesTheOggAndSeeksMatchDecodingFromTheStart)
{
    struct Case
    {
        const char* name;
        int channels;
        int rate;
        const char* synth;
    } cases[] = {
        {"mono.ogg", 1, 44100, "3.3 sine 440"},
        {"stereo.ogg", 2, 48000, "2.6 sine 300 sine 1200"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> ogg = Ogg(c.name, c.channels, c.rate, c.synth);
        ASSERT_FALSE(ogg.empty()) << "sox made no Ogg Vorbis file";
        FSB5WriterSample sample;
        std::string error;
        // Mono names its setup 0x1031 and stereo 0x1032, so neither case can pick up the other's.
        ASSERT_TRUE(FSB5VorbisSampleFromOgg(ogg, 0x1030 + uint32_t(c.channels), sample, &error)) << error;
        FSB5WriterBank bank;
        bank.codec = 15;
        bank.samples.push_back(sample);
        Opened opened(WriteFSB5(bank));
        ASSERT_EQ(opened.result, OK);
        const std::vector<uint8_t> reference = Reference(ogg);
        const size_t frameBytes = 2 * size_t(c.channels);
        ASSERT_EQ(reference.size(), size_t(sample.frames) * frameBytes);
        std::vector<uint8_t> decoded = opened.Decode(0);
        // The reader delivers whole packets; the sample's length ends it.
        ASSERT_GE(decoded.size(), reference.size());
        decoded.resize(reference.size());
        EXPECT_TRUE(decoded == reference);
        // Covers the start, both sides of the one-second mark, a point past two seconds and the
        // last ten frames. The sounds last 3.3 and 2.6 seconds, so 2 * rate + 777 is still inside:
        // 96777 of about 124800 for stereo.
        for (unsigned frame : {0u, 1u, 1000u, unsigned(c.rate) - 1, unsigned(c.rate), unsigned(c.rate) + 1,
                               unsigned(c.rate) * 2 + 777, sample.frames - 10})
        {
            SCOPED_TRACE(frame);
            std::vector<uint8_t> tail = opened.Decode(0, frame);
            ASSERT_GE(tail.size(), reference.size() - frame * frameBytes);
            tail.resize(reference.size() - frame * frameBytes);
            EXPECT_TRUE(tail == std::vector<uint8_t>(reference.begin() + long(frame * frameBytes), reference.end()));
        }
    }
}

TEST_F(VorbisBankTest, SamplesNamingOneSetupIdShareItUntilTheLastBankCloses)
{
    const std::vector<uint8_t> ogg = Ogg("share.ogg", 1, 44100, "0.5 sine 440");
    ASSERT_FALSE(ogg.empty());
    FSB5WriterSample sample;
    ASSERT_TRUE(FSB5VorbisSampleFromOgg(ogg, 0xABC103, sample, nullptr));
    FSB5WriterBank bank;
    bank.codec = 15;
    bank.samples = {sample, sample};
    const std::vector<uint8_t> bytes = WriteFSB5(bank);
    {
        Opened a(bytes);
        ASSERT_EQ(a.result, OK);
        // The count rises once per sample at open, before anything is decoded: two samples give 2,
        // a second bank of the same bytes makes 4, and each bank takes its own 2 away on closing.
        EXPECT_EQ(FSBVorbisSetupUsersForTests(0xABC103), 2);
        {
            Opened b(bytes);
            ASSERT_EQ(b.result, OK);
            EXPECT_EQ(FSBVorbisSetupUsersForTests(0xABC103), 4);
        }
        EXPECT_EQ(FSBVorbisSetupUsersForTests(0xABC103), 2);
    }
    EXPECT_EQ(FSBVorbisSetupUsersForTests(0xABC103), 0);

    // An inline size of 0 registers nothing: binding fails unless the id is known.
    FSB5WriterSample bare = sample;
    // The inline size is the four bytes at offset 12. Zeroing them in a copy leaves the id in
    // place, so `bare` names a setup without bringing one.
    std::memset(&bare.vorbisChunk[12], 0, 4);
    bank.samples = {bare};
    Opened unregistered(WriteFSB5(bank));
    ASSERT_EQ(unregistered.result, OK);
    EXPECT_EQ(unregistered.reader.SetPosition(0, 0, TIMEUNIT_PCM), ERR_INTERNAL);
    {
        // Bound to the id another bank registered, it decodes on after that
        // bank closes.
        auto registering = std::make_unique<Opened>(bytes);
        Opened borrowing(WriteFSB5(bank));
        ASSERT_EQ(borrowing.reader.SetPosition(0, 0, TIMEUNIT_PCM), OK);
        registering.reset();
        std::vector<int16_t> pcm(4096);
        unsigned got = 0;
        // 8192 bytes are 4096 mono frames out of the 22050 in half a second, so a full read is
        // due.
        EXPECT_EQ(borrowing.reader.Read(pcm.data(), 8192, &got), OK);
        EXPECT_EQ(got, 8192u);
    }
    EXPECT_EQ(FSBVorbisSetupUsersForTests(0xABC103), 0);
    // A table-layout id our table lacks fails to open; so does a damaged setup.
    bank.vorbisLayout = 1;
    bank.samples = {sample};
    bank.samples[0].vorbisChunk.erase(bank.samples[0].vorbisChunk.begin(), bank.samples[0].vorbisChunk.begin() + 4);
    EXPECT_EQ(Opened(WriteFSB5(bank)).result, ERR_INTERNAL);
    bank.vorbisLayout = 0;
    bank.samples = {sample};
    // The inline setup begins at byte 16, right after its size. A changed byte in it gives
    // ERR_FORMAT, where the unknown id above gives ERR_INTERNAL.
    bank.samples[0].vorbisChunk[16 + 1] = 'X';
    EXPECT_EQ(Opened(WriteFSB5(bank)).result, ERR_FORMAT);
}
} // namespace
