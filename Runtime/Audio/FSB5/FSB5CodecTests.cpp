/*
 * Builds small sound banks byte by byte, opens them from memory and compares formats, samples,
 * names and error codes with values worked out by hand. Most tests go through Opened, which keeps
 * the bytes and the file state alive for its reader, and change one field of a good bank to reach
 * one rule. Offsets such as 60 + 32 therefore depend on the exact layout VersionOneBank writes.
 * The last test goes through the audio kit instead, so registration and the kit's own handling of
 * the reader's results are covered too.
 */
#include "Runtime/Audio/FSB5/FSB5Codec.h"
#include "Runtime/Audio/FSB5/FSBVorbis.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace AudioKit;

// Bytes laid out by hand from the bank's tables, so that the team writer
// and the reader cannot agree on a mistake.
struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v)
    {
        b.push_back(v);
        return *this;
    }
    // The wider writers are built from this one, low half first, so all are little-endian on any
    // machine: u32(0x01020304) adds 04 03 02 01.
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Bytes& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    // Takes a count instead of stopping at the terminator, so "first" with 6 includes its zero
    // byte.
    Bytes& text(const char* s, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            u8(uint8_t(s[i]));
        return *this;
    }
    Bytes& append(const Bytes& o)
    {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

// Packs a sample's 64-bit word: chunk flag in bit 0, rate index from bit 1, channel index from bit
// 5, data offset in 32-byte units from bit 7, frames from bit 34. Nothing is masked, so a value
// too wide for its field changes the next one. SampleWord(false, 5, 1, 1, 3) has 10 + 32 + 128 =
// 0xAA in its low half and 3 << 2 = 12 in its high half.
uint64_t SampleWord(bool chunks, unsigned rateIndex, unsigned channelIndex, uint32_t offset32, uint32_t frames)
{
    return uint64_t(chunks) | uint64_t(rateIndex) << 1 | uint64_t(channelIndex) << 5 | uint64_t(offset32) << 7 |
           uint64_t(frames) << 34;
}

// Packs the word before a chunk's data: bit 0 says another chunk follows, bits 1 to 24 hold the
// size without this word, and the type starts at bit 25. ChunkWord(true, 8, 3) is 0x06000011.
uint32_t ChunkWord(bool more, uint32_t size, uint32_t type)
{
    return uint32_t(more) | size << 1 | type << 25;
}

// Version 1: two PCM16 samples; the first mono at 44100 Hz (index 8) with a
// loop chunk, a sync-point chunk and a name; the second stereo at 22050 Hz
// (index 5) without chunks.
Bytes VersionOneBank(uint32_t flags = 0, const uint8_t identity[16] = nullptr)
{
    // The sample headers take 40 bytes: word 8, two chunks of 4 + 8, word 8. In the bank the first
    // chunk word is thus at 60 + 8 and the second sample's word at 60 + 32, the places other tests
    // overwrite.
    Bytes headers;
    headers.u64(SampleWord(true, 8, 0, 0, 4));
    headers.u32(ChunkWord(true, 8, 3)).u32(1).u32(3);
    // The two sync points stand in descending order, frame 2 before frame 1, which lets the tests
    // tell stored order from sorted order.
    headers.u32(ChunkWord(false, 8, 5)).u32(2).u32(1);
    headers.u64(SampleWord(false, 5, 1, 1, 3)); // data at 32 bytes
    Bytes names;
    // Name offsets count from the start of the table: the two offsets fill bytes 0 to 7, "first"
    // with its zero byte starts at 8 and "second" at 14.
    names.u32(8).u32(14).text("first", 6).text("second", 7);
    while (names.b.size() % 4)
        names.u8(0);
    Bytes data;
    for (int16_t v : {100, -200, 300, -32768})
        data.u16(uint16_t(v));
    // The first sample has only 8 bytes, but the second starts at offset unit 1, which is byte 32,
    // so the gap must be filled.
    while (data.b.size() < 32)
        data.u8(0);
    for (int16_t v : {1, 2, 3, 4, 5, 6})
        data.u16(uint16_t(v));
    Bytes bank;
    bank.text("FSB5", 4).u32(1).u32(2).u32(uint32_t(headers.b.size())).u32(uint32_t(names.b.size()));
    bank.u32(uint32_t(data.b.size())).u32(2).u32(0).u32(flags);
    bank.text("HEADVAL!", 8);
    for (int i = 0; i < 16; ++i)
        bank.u8(identity ? identity[i] : 0);
    return bank.append(headers).append(names).append(data);
}

// Holds a bank open for a test. The file state points into bytes and the reader works on the file
// state, so the member order matters: the reader is destroyed first and the bytes last. The reader
// cannot be copied, so neither can this.
struct Opened
{
    std::vector<uint8_t> bytes;
    CodecState file;
    FSB5Codec reader;
    int result = -1;
    Opened(std::vector<uint8_t> b, uint32_t mode = 0, const CreateSoundExInfo* info = nullptr) : bytes(std::move(b))
    {
        file.fileData = bytes.data();
        file.fileSize = unsigned(bytes.size());
        result = reader.Open(file, mode, info);
    }
    // Reads up to the given number of values from a sample's first frame and returns those
    // delivered. The read's result is not checked here but handed out through last, because a
    // short read is an error code with data.
    template <typename T> std::vector<T> ReadAll(int index, unsigned values, int* last = nullptr)
    {
        std::vector<T> out(values);
        EXPECT_EQ(reader.SetPosition(index, 0, TIMEUNIT_PCM), OK);
        unsigned got = 0;
        const int r = reader.Read(out.data(), unsigned(values * sizeof(T)), &got);
        if (last)
            *last = r;
        out.resize(got / sizeof(T));
        return out;
    }
};

TEST(FSB5CodecTest, AVersionOneBankLaidOutByHandGivesItsFormatsNamesLoopsAndData)
{
    Opened bank(VersionOneBank().b);
    ASSERT_EQ(bank.result, OK);
    ASSERT_EQ(bank.reader.GetOpenedCount(), 2);
    // The data section is the last 44 bytes: 32 for the first sample with its padding and 12 for
    // the second.
    EXPECT_EQ(bank.reader.GetDataStart(), bank.bytes.size() - 44);
    EXPECT_EQ(std::memcmp(bank.reader.HeaderValue(), "HEADVAL!", 8), 0);

    CodecWaveFormat first{}, second{};
    ASSERT_EQ(bank.reader.GetWaveFormat(0, first), OK);
    ASSERT_EQ(bank.reader.GetWaveFormat(1, second), OK);
    EXPECT_STREQ(first.name, "first");
    EXPECT_STREQ(second.name, "second");
    EXPECT_EQ(first.channels, 1);
    EXPECT_EQ(first.frequency, 44100);
    EXPECT_EQ(first.lengthpcm, 4u);
    // The length in bytes runs to the next sample's offset, so it counts the padding: 32, though 4
    // frames need only 8.
    EXPECT_EQ(first.lengthbytes, 32u);
    EXPECT_EQ(first.loopstart, 1);
    EXPECT_EQ(first.loopend, 3);
    EXPECT_EQ(first.format, FORMAT_PCM16);
    EXPECT_EQ(first.blockalign, 2u);
    EXPECT_EQ(first.mode, 0x40u);
    EXPECT_EQ(second.channels, 2);
    EXPECT_EQ(second.frequency, 22050);
    EXPECT_EQ(second.lengthbytes, 12u); // data size minus its own offset
    EXPECT_EQ(second.loopstart, 0);     // no loop chunk: the whole sample
    // The loop end is the last frame itself, so 3 frames give 2.
    EXPECT_EQ(second.loopend, 2);
    EXPECT_EQ(second.channelmask, 0u);

    EXPECT_EQ(bank.ReadAll<int16_t>(0, 4), (std::vector<int16_t>{100, -200, 300, -32768}));
    int last = 0;
    // Asks for 16 bytes where 12 are left.
    EXPECT_EQ(bank.ReadAll<int16_t>(1, 8, &last), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(last, ERR_FILE_EOF); // a short read still delivers

    const std::vector<FSB5SyncPoint> points = bank.reader.GetSyncPoints(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].frame, 2u);
    EXPECT_EQ(points[1].frame, 1u);

    // A seek in frames and one in raw bytes.
    int16_t value = 0;
    unsigned got = 0;
    // Frame 2 of a mono 16-bit sample is byte 4, the third value.
    ASSERT_EQ(bank.reader.SetPosition(0, 2, TIMEUNIT_PCM), OK);
    bank.reader.Read(&value, 2, &got);
    EXPECT_EQ(value, 300);
    // Byte 6 is the middle of a 4-byte stereo frame. The raw seek does not round it, so the next
    // value is the fourth.
    ASSERT_EQ(bank.reader.SetPosition(1, 6, TIMEUNIT_RAWBYTES), OK);
    int16_t frame[2] = {};
    bank.reader.Read(frame, 4, &got);
    EXPECT_EQ(frame[0], 4);
    EXPECT_EQ(frame[1], 5);
    EXPECT_EQ(bank.reader.SetPosition(2, 0, TIMEUNIT_PCM), 38);
    EXPECT_EQ(bank.reader.GetPosition(&got, TIMEUNIT_PCM), ERR_INVALID_PARAM);
}

TEST(FSB5CodecTest, AVersionZeroBankOfTheSixtyFourByteFormDropsItsFieldAndFlipsEightBitValues)
{
    Bytes headers;
    headers.u64(SampleWord(false, 1, 1, 0, 2)); // stereo, 8000 Hz
    Bytes data;
    data.u8(0x00).u8(0x80).u8(0xFF).u8(0x7F);
    Bytes bank;
    bank.text("FSB5", 4).u32(0).u32(1).u32(8).u32(0).u32(4).u32(1).u32(0).u32(0);
    // This extra word makes the header 64 bytes. If it were kept, the header value would be read 4
    // bytes too early and the data start would be off too.
    bank.u32(0xDEADBEEF); // dropped
    bank.text("VALUE-V0", 8);
    for (int i = 0; i < 16; ++i)
        bank.u8(0);
    bank.append(headers).append(data);
    ASSERT_EQ(bank.b.size(), 64u + 8 + 4);
    Opened opened(bank.b);
    ASSERT_EQ(opened.result, OK);
    EXPECT_EQ(std::memcmp(opened.reader.HeaderValue(), "VALUE-V0", 8), 0);
    EXPECT_EQ(opened.reader.GetDataStart(), 72u);
    CodecWaveFormat format{};
    ASSERT_EQ(opened.reader.GetWaveFormat(0, format), OK);
    EXPECT_EQ(format.frequency, 8000);
    EXPECT_EQ(format.blockalign, 2u);
    // The top bit of each byte is flipped, which turns unsigned values into signed ones: 0x00
    // becomes 0x80 (-128), 0x80 becomes 0, 0xFF becomes 127 and 0x7F becomes 0xFF (-1).
    EXPECT_EQ(opened.ReadAll<int8_t>(0, 4), (std::vector<int8_t>{-128, 0, 127, -1}));
}

TEST(FSB5CodecTest, BigEndianValuesAreSwappedAndAStreamWidensAMonoSampleOntoBothChannels)
{
    // Only the flag is set; the data is still written little-endian. The swap therefore shows: 100
    // is 0x0064 and comes out as 0x6400, -200 is 0xFF38 and comes out as 0x38FF.
    std::vector<uint8_t> bytes = VersionOneBank(1).b;
    Opened swapped(bytes);
    ASSERT_EQ(swapped.result, OK);
    EXPECT_EQ(swapped.ReadAll<int16_t>(0, 2), (std::vector<int16_t>{int16_t(0x6400), int16_t(0x38FF)}));

    Opened stream(VersionOneBank().b, FSB5Codec::kModeStream);
    ASSERT_EQ(stream.result, OK);
    // Four values are now two frames, each mono value delivered twice.
    EXPECT_EQ(stream.ReadAll<int16_t>(0, 4), (std::vector<int16_t>{100, 100, -200, -200}));
}

TEST(FSB5CodecTest, AnIMAADPCMBlockDecodesWithTheStandardStepsAndRefusesAStepIndexAbove88)
{
    // Mono: initial sample 0, step index 0, codes 7 7 7 then zeros.
    Bytes block;
    // Sample, step index and a spare byte make the 4-byte block header; 32 bytes of codes follow.
    // The low half of a byte is the earlier code, so 0x77 0x07 reads 7, 7, 7, 0.
    block.u16(0).u8(0).u8(0).u8(0x77).u8(0x07);
    while (block.b.size() < 36)
        block.u8(0);
    Bytes bank;
    bank.text("FSB5", 4).u32(1).u32(1).u32(8).u32(0).u32(36).u32(7).u32(0).u32(0);
    bank.text("        ", 8);
    for (int i = 0; i < 16; ++i)
        bank.u8(0);
    bank.u64(SampleWord(false, 8, 0, 0, 64)).append(block);
    Opened opened(bank.b);
    ASSERT_EQ(opened.result, OK);
    const std::vector<int16_t> pcm = opened.ReadAll<int16_t>(0, 64);
    ASSERT_EQ(pcm.size(), 64u);
    // step 7 gives 11; index 8 (step 16) gives 30 more; index 16 (step 34) 63 more.
    EXPECT_EQ(pcm[0], 0);
    // Code 7 adds the step, its half, its quarter and its eighth, each rounded down: 7 + 3 + 1 + 0
    // = 11. It also raises the step index by 8.
    EXPECT_EQ(pcm[1], 11);
    EXPECT_EQ(pcm[2], 41);
    EXPECT_EQ(pcm[3], 104);
    EXPECT_EQ(pcm[4], 113); // code 0 at step 73 adds 73 >> 3

    // Past the 60-byte header and the 8-byte sample word, the block's third byte is the step
    // index. The step table has 89 entries, so 89 is the first index outside it. Opening still
    // succeeds; the error comes when the block is read.
    bank.b[60 + 8 + 2] = 89;
    Opened bad(bank.b);
    ASSERT_EQ(bad.result, OK);
    unsigned got = 0;
    int16_t out[64];
    ASSERT_EQ(bad.reader.SetPosition(0, 0, TIMEUNIT_PCM), OK);
    EXPECT_EQ(bad.reader.Read(out, sizeof out, &got), ERR_FILE_BAD);
}

// Overwrites four bytes in the machine's byte order, which matches the bank on a little-endian
// machine. The caller keeps at + 4 within the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

TEST(FSB5CodecTest, DamagedBanksGetTheirErrorAndNoReadOutsideTheBytes)
{
    const std::vector<uint8_t> good = VersionOneBank().b;
    // Each case overwrites one 32-bit word of the good bank: below 60 a header field, at 60 + 8
    // the first sample's first chunk word. open is the result expected from Open.
    struct Case
    {
        const char* what;
        size_t at;
        uint32_t value;
        int open;
    } cases[] = {
        {"wrong magic", 0, 0x35425346u ^ 1, ERR_FORMAT},
        {"version 2", 4, 2, ERR_FORMAT},
        {"no samples", 8, 0, ERR_FILE_BAD},
        {"a negative count", 8, 0x80000000u, ERR_FILE_BAD},
        {"more samples than headers hold", 8, 0x7FFFFFFF, ERR_FILE_BAD},
        {"sample headers past the file", 12, 0xFFFFFFF0u, ERR_FILE_EOF},
        {"a name table past the file", 16, 0x7FFFFFFF, ERR_FILE_EOF},
        {"an unsupported codec", 24, 3, ERR_FORMAT},
        {"a chunk past the sample headers", 60 + 8, ChunkWord(true, 0xFFFFFF, 3), ERR_FILE_BAD},
        {"a chunk of type 6", 60 + 8, ChunkWord(true, 8, 6), ERR_FORMAT},
        {"a chunk of type 12", 60 + 8, ChunkWord(true, 8, 12), ERR_FORMAT},
        {"a loop chunk of the wrong size", 60 + 8, ChunkWord(true, 8, 2), ERR_INTERNAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that damage does not add up.
        std::vector<uint8_t> bytes = good;
        Put32(bytes, c.at, c.value);
        Opened opened(bytes);
        EXPECT_EQ(opened.result, c.open);
    }
    // Every truncation opens with an error or reads within what is left.
    for (size_t size = 0; size < good.size(); ++size)
    {
        // Each prefix, the empty one included, gets a vector of its own, so a read past the cut
        // leaves the allocation instead of finding the rest of the bank. The second sample is read
        // because its data is last in the file.
        Opened opened(std::vector<uint8_t>(good.begin(), good.begin() + long(size)));
        if (opened.result == OK)
            opened.ReadAll<int16_t>(1, 64);
    }
    // Name offsets and data offsets past the bytes read.
    std::vector<uint8_t> bytes = good;
    // The name table follows the 40 bytes of sample headers; its first word is the first sample's
    // name offset.
    const size_t names = 60 + 40;
    Put32(bytes, names, 0xFFFFFF00u);
    // The largest offset the 27-bit field holds is 0x7FFFFFF * 32 = 0xFFFFFFE0 bytes. Added to the
    // data start of 124 in 32 bits it would wrap to 92, inside the file, so the empty read below
    // also proves that the sum does not wrap.
    Put32(bytes, 60 + 32, uint32_t(SampleWord(false, 5, 1, 0x7FFFFFF, 3)));
    Put32(bytes, 60 + 36, uint32_t(SampleWord(false, 5, 1, 0x7FFFFFF, 3) >> 32));
    Opened far(bytes);
    ASSERT_EQ(far.result, OK);
    CodecWaveFormat format{};
    ASSERT_EQ(far.reader.GetWaveFormat(0, format), OK);
    // A bad name offset costs only the name; the format is still given.
    EXPECT_STREQ(format.name, "");
    int last = 0;
    EXPECT_TRUE(far.ReadAll<int16_t>(1, 64, &last).empty());
    EXPECT_EQ(last, ERR_FILE_EOF);
}

// One mono Vorbis sample at 44100 Hz whose Vorbis chunk names setup 0x5E7
// and carries one seek entry; no inline header in the inline layout.
Bytes VorbisBank(uint32_t layout)
{
    Bytes chunk;
    // The setup's number is the first word in the table layout and the second in the inline one.
    // In the inline chunk the fourth word, the setup header's size, is 0.
    if (layout != 0)
        chunk.u32(0x5E7).u32(0).u32(0).u32(0);
    else
        chunk.u32(0).u32(0x5E7).u32(8).u32(0).u32(0).u32(0);
    Bytes headers;
    headers.u64(SampleWord(true, 8, 0, 0, 100));
    headers.u32(ChunkWord(false, uint32_t(chunk.b.size()), 11)).append(chunk);
    Bytes data;
    for (int i = 0; i < 32; ++i)
        data.u8(0);
    Bytes bank;
    bank.text("FSB5", 4).u32(1).u32(1).u32(uint32_t(headers.b.size())).u32(0);
    bank.u32(uint32_t(data.b.size())).u32(15).u32(layout).u32(0);
    bank.text("HEADVAL!", 8);
    for (int i = 0; i < 16; ++i)
        bank.u8(0);
    return bank.append(headers).append(data);
}

TEST(FSB5CodecTest, VorbisBanksOfTheTableLayoutAreRefusedWithAMessageAndInlineOnesOpen)
{
    {
        // The message comes during Open, so the capture must exist before the bank is opened.
        LogCapture log;
        Opened table(VorbisBank(1).b);
        EXPECT_EQ(table.result, ERR_INTERNAL);
        EXPECT_TRUE(log.Contains("the table layout")) << "no message names the layout";
    }
    {
        // The same sample in the inline layout, without a setup header:
        // it opens and registers nothing.
        LogCapture log;
        Opened inlined(VorbisBank(0).b);
        EXPECT_EQ(inlined.result, OK);
        EXPECT_FALSE(log.Contains("the table layout"));
    }
}

TEST(FSB5CodecTest, ARateIndexAbove10OpensAndFailsWhenItsFormatIsAsked)
{
    std::vector<uint8_t> bytes = VersionOneBank().b;
    // Only the low half needs replacing: rate, channels and this small offset lie in it, while the
    // frame count is in the high half.
    Put32(bytes, 60 + 32, uint32_t(SampleWord(false, 11, 1, 1, 3)));
    Opened opened(bytes);
    ASSERT_EQ(opened.result, OK);
    CodecWaveFormat format{};
    // The failure stays with the sample that has the bad index; the other one still gives its
    // format.
    EXPECT_EQ(opened.reader.GetWaveFormat(1, format), ERR_INTERNAL);
    EXPECT_EQ(opened.reader.GetWaveFormat(0, format), OK);
}

TEST(FSB5CodecTest, ASubsetOpensOnlyTheListedSamplesAndRefusesAnIndexPastTheBank)
{
    int list[] = {1};
    CreateSoundExInfo info{};
    info.inclusionlist = list;
    info.inclusionlistnum = 1;
    // The list counts only if this equals its length; the last part of the test relies on that.
    info.numsubsounds = 1;
    Opened opened(VersionOneBank().b, 0, &info);
    ASSERT_EQ(opened.result, OK);
    ASSERT_EQ(opened.reader.GetOpenedCount(), 1);
    // The header's count becomes the number of opened samples, not the 2 stored in the bank.
    EXPECT_EQ(opened.reader.GetHeader().numSamples, 1);
    CodecWaveFormat format{};
    ASSERT_EQ(opened.reader.GetWaveFormat(0, format), OK);
    // Opened sample 0 is bank sample 1, and both its name and its data must be looked up by the
    // bank's index.
    EXPECT_STREQ(format.name, "second");
    EXPECT_EQ(opened.ReadAll<int16_t>(0, 6), (std::vector<int16_t>{1, 2, 3, 4, 5, 6}));

    // info still points at this array, so the change reaches the next open. Index 2 is one past
    // the bank's two samples.
    list[0] = 2;
    Opened past(VersionOneBank().b, 0, &info);
    EXPECT_EQ(past.result, ERR_INVALID_PARAM);
    // A sub-sound count that differs from the list's length: the whole bank.
    info.numsubsounds = 2;
    // The list still holds the bad index 2, so success shows that it was not looked at.
    Opened whole(VersionOneBank().b, 0, &info);
    ASSERT_EQ(whole.result, OK);
    EXPECT_EQ(whole.reader.GetOpenedCount(), 2);
}

TEST(FSB5CodecTest, BanksWithAnIdentityShareTheirParsedHeadersAndOthersDoNot)
{
    const uint8_t identity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 103};
    // The shared list belongs to the process and not to one reader, so the test compares with the
    // count it found.
    const int before = FSB5Codec::SharedEntryCountForTests();
    {
        // Both readers must be alive together, since the entry goes away with its last user.
        Opened a(VersionOneBank(0, identity).b), b(VersionOneBank(0, identity).b);
        ASSERT_EQ(a.result, OK);
        ASSERT_EQ(b.result, OK);
        EXPECT_EQ(FSB5Codec::SharedEntryCountForTests(), before + 1);
        Opened c(VersionOneBank().b), d(VersionOneBank().b);
        // Without an identity each reader gets an entry of its own: one for a and b, one for c and
        // one for d.
        EXPECT_EQ(FSB5Codec::SharedEntryCountForTests(), before + 3);
        CodecWaveFormat format{};
        ASSERT_EQ(b.reader.GetWaveFormat(0, format), OK);
        EXPECT_STREQ(format.name, "first");
    }
    EXPECT_EQ(FSB5Codec::SharedEntryCountForTests(), before);
    // A failed open leaves no entry behind for the next opener.
    std::vector<uint8_t> bad = VersionOneBank(0, identity).b;
    Put32(bad, 60 + 8, ChunkWord(true, 8, 6));
    Opened failed(bad);
    EXPECT_EQ(failed.result, ERR_FORMAT);
    // Closed by hand because failed is still in scope when the entries are counted.
    failed.reader.Close();
    EXPECT_EQ(FSB5Codec::SharedEntryCountForTests(), before);
}

TEST(FSB5CodecTest, TheKitOpensABankThroughTheRegisteredCodecWithSubSoundsNamesAndSyncPoints)
{
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    // Output without a device lets the test run on machines that have no sound hardware.
    ASSERT_EQ(system->setOutput(OUTPUT_NOSOUND), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    ASSERT_EQ(FSB5Codec::Register(*system), OK);
    const std::vector<uint8_t> bytes = VersionOneBank().b;
    CreateSoundExInfo info{};
    info.cbsize = sizeof info;
    // The kit gets a bare pointer, so the length has to come with it.
    info.length = unsigned(bytes.size());
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(bytes.data()), MODE_OPENMEMORY | MODE_CREATESAMPLE,
                                  &info, &sound),
              OK);
    int count = 0;
    sound->getNumSubSounds(&count);
    ASSERT_EQ(count, 2);
    Sound* first = nullptr;
    ASSERT_EQ(sound->getSubSound(0, &first), OK);
    char name[32];
    first->getName(name, sizeof name);
    EXPECT_STREQ(name, "first");
    unsigned length = 0, loopStart = 0, loopEnd = 0;
    first->getLength(&length, TIMEUNIT_PCM);
    EXPECT_EQ(length, 4u);
    first->getLoopPoints(&loopStart, TIMEUNIT_PCM, &loopEnd, TIMEUNIT_PCM);
    EXPECT_EQ(loopStart, 1u);
    int points = 0;
    first->getNumSyncPoints(&points);
    ASSERT_EQ(points, 2);
    unsigned offset = 0;
    first->getSyncPointInfo(0, name, sizeof name, &offset, TIMEUNIT_PCM);
    // The bank stores frame 2 first and the reader hands the points out in that order, so it is
    // the kit that puts frame 1 in front.
    EXPECT_EQ(offset, 1u); // sorted
    void* data = nullptr;
    void* more = nullptr;
    unsigned bytes1 = 0, bytes2 = 0;
    ASSERT_EQ(first->lock(0, 8, &data, &more, &bytes1, &bytes2), OK);
    // All 8 bytes (4 mono frames of 2) must be in the first part, or the copy below would read
    // past it.
    ASSERT_EQ(bytes1, 8u);
    int16_t values[4];
    std::memcpy(values, data, 8);
    first->unlock(data, more, bytes1, bytes2);
    EXPECT_EQ(values[3], -32768);
    // Bytes no codec knows.
    std::vector<uint8_t> junk(64, 7);
    // Only the length changes; the rest of info is used again.
    info.length = unsigned(junk.size());
    Sound* none = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(junk.data()), MODE_OPENMEMORY, &info, &none),
              ERR_FORMAT);
    // The sub-sound belongs to its parent and gets no release of its own. The sound goes before
    // the system that made it.
    sound->release();
    system->release();
}
} // namespace
