/*
 * Checks StatePacker down to single bits: what a pass puts in the stream, what it records for the
 * next pass, and which flags it raises. Most tests run a delta writer over a hand-made previous
 * state and compare the stream as a string of 0s and 1s. One carries writer and reader states
 * through several passes to show that they stay equal. The last compares long float runs with an
 * expectation built one float at a time, over random but repeatable input.
 */
#include "Runtime/LegacyNetworking/StatePacker.h"

#include "Compat/RakNet/BitStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Walks each byte from its high bit down, the order in which the stream fills it: bit 10 is mask
// 0x20 of byte 1.
std::string PackedBits(const RakNet::BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return text;
}

// One delta pass of a float against the previous state; returns its bits.
std::string DeltaFloatPass(float value, float maxDelta, std::vector<unsigned char>& state, bool& written)
{
    RakNet::BitStream s;
    // Separate from the old state, which the packer reads through a raw pointer until the pass is
    // over; only then does it replace that state.
    std::vector<unsigned char> next;
    StatePacker p(s, &next, state.data(), static_cast<int>(state.size()), false);
    p.Serialize(value, maxDelta);
    written = p.HasWrittenData();
    state = next;
    return PackedBits(s);
}
} // namespace

// Three passes share one state, so each compares with what the pass before recorded, not with the
// value it was given.
TEST(StatePacker, ADriftingFloatIsSentOnceTheDriftFromTheLastSentValueExceedsMaxDelta)
{
    // Empty, so the first pass compares 1.0 with zero and sends it.
    std::vector<unsigned char> state;
    bool written = false;
    // 1.0f is 0x3F800000; 1.12f is 0x3F8F5C29.
    EXPECT_EQ(DeltaFloatPass(1.0f, 0.1f, state, written), "1"
                                                          "00111111100000000000000000000000");
    EXPECT_TRUE(written);
    // A move of 0.06 is within 0.1, so only the 0 bit goes out and the state keeps 1.0, not 1.06.
    EXPECT_EQ(DeltaFloatPass(1.06f, 0.1f, state, written), "0");
    EXPECT_FALSE(written);
    float recorded = 0;
    std::memcpy(&recorded, state.data(), 4);
    EXPECT_EQ(recorded, 1.0f);
    // Only 0.06 from the last value given but 0.12 from the recorded 1.0, so it is sent.
    EXPECT_EQ(DeltaFloatPass(1.12f, 0.1f, state, written), "1"
                                                           "00111111100011110101110000101001");
    EXPECT_TRUE(written);
}

// The first pass has no previous state, and the later ones mix values that change (the short, the
// float, the view ID) with ones that stay (the char, the int, the quaternion). The text changes
// only in the last pass.
TEST(StatePacker, DeltaWriterAndReaderStayInStepOverEveryType)
{
    std::vector<unsigned char> writerState, readerState;
    for (int pass = 0; pass < 3; ++pass)
    {
        bool b = pass == 1;
        char c = 'a';
        short h = static_cast<short>(pass * 1000);
        int i = -7;
        float f = pass * 0.5f;
        Vector3f v{1, 2, static_cast<float>(pass)};
        Quaternionf q{0, 0, 0, 1};
        NetworkViewID id = NetworkViewID::MakeAllocatedID(static_cast<uint32_t>(100 + pass));
        std::string t = pass == 2 ? "changed" : "same";

        RakNet::BitStream s;
        std::vector<unsigned char> next;
        StatePacker w(s, &next, writerState.data(), static_cast<int>(writerState.size()), false);
        w.Serialize(b);
        w.Serialize(c);
        w.Serialize(h);
        w.Serialize(i);
        // With a max delta of zero every difference is sent, so the reader can be held to exact
        // equality.
        w.Serialize(f, 0.0f);
        w.Serialize(v, 0.0f);
        w.Serialize(q, 0.0f);
        w.Serialize(id);
        w.Serialize(t);
        EXPECT_TRUE(w.WriteOk());
        // The fixed part is 56 bytes, four of them the text's length, so the state is 60 bytes
        // with "same" and 63 with "changed". The size does not depend on what changed.
        EXPECT_EQ(next.size(), 1u + 1 + 2 + 4 + 4 + 12 + 16 + 12 + 4 + t.size());
        writerState = next;

        // These start out different from most of the written values, so a match has to come from
        // the stream or from the reader's own state.
        bool rb = false;
        char rc = 0;
        short rh = 0;
        int ri = 0;
        float rf = 0;
        Vector3f rv{};
        Quaternionf rq{};
        NetworkViewID rid;
        std::string rt;
        std::vector<unsigned char> readNext;
        StatePacker r(s, &readNext, readerState.data(), static_cast<int>(readerState.size()), true);
        r.Serialize(rb);
        r.Serialize(rc);
        r.Serialize(rh);
        r.Serialize(ri);
        r.Serialize(rf, 0.0f);
        r.Serialize(rv, 0.0f);
        r.Serialize(rq, 0.0f);
        r.Serialize(rid);
        r.Serialize(rt);
        EXPECT_FALSE(r.HasReadOutOfBounds());
        readerState = readNext;
        EXPECT_EQ(rb, b);
        EXPECT_EQ(rc, c);
        EXPECT_EQ(rh, h);
        EXPECT_EQ(ri, i);
        EXPECT_EQ(rf, f);
        EXPECT_EQ(rv.z, v.z);
        EXPECT_EQ(rq.w, 1.0f);
        EXPECT_EQ(rid, id);
        EXPECT_EQ(rt, t);
        // A leftover bit would mean that the two sides disagree about the length of some value.
        EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
        // The next pass relies on this: a 0 bit means "same as before" only while both sides hold
        // the same old value.
        EXPECT_EQ(readerState, writerState);
    }
}

TEST(StatePacker, PlainWritersAlwaysWriteAndReadsPastTheEndAreReported)
{
    RakNet::BitStream s;
    StatePacker w(s, false);
    int i = 5;
    w.Serialize(i);
    EXPECT_TRUE(w.HasWrittenData());

    StatePacker r(s, true);
    int a = 0, b = 42;
    r.Serialize(a);
    EXPECT_FALSE(r.HasReadOutOfBounds());
    // The stream held a single int, so this read finds nothing; it raises the flag and leaves the
    // 42 in place.
    r.Serialize(b);
    EXPECT_TRUE(r.HasReadOutOfBounds());
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 42);
}

// The second int would start at byte 4 of a 4-byte state and reads as zero, and the text after it
// reads as empty. All three values match, giving three 0 bits and no written data.
TEST(StatePacker, AShortPreviousStateGivesZeroForMissingValues)
{
    std::vector<unsigned char> previous = {7, 0, 0, 0}; // one int of 7, then nothing
    RakNet::BitStream s;
    std::vector<unsigned char> next;
    StatePacker w(s, &next, previous.data(), 4, false);
    int first = 7, second = 0;
    std::string text;
    w.Serialize(first);
    w.Serialize(second);
    w.Serialize(text);
    EXPECT_EQ(PackedBits(s), "000");
    EXPECT_FALSE(w.HasWrittenData());

    // A text whose length no state can hold reads as empty.
    std::vector<unsigned char> forged = {0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    // The length claims far more than the one byte behind it, so the old text is taken as empty
    // and equals the new one.
    RakNet::BitStream t;
    std::vector<unsigned char> n2;
    StatePacker w2(t, &n2, forged.data(), 5, false);
    std::string value = "";
    w2.Serialize(value);
    EXPECT_EQ(PackedBits(t), "0");
}

TEST(StatePacker, AViewIDNoFormHoldsRefusesTheStreamButIsRecorded)
{
    RakNet::BitStream s;
    std::vector<unsigned char> next;
    StatePacker w(s, &next, nullptr, 0, false);
    // This is 2 to the power of 29, a number that NetworkViewID::Write refuses.
    NetworkViewID big = NetworkViewID::MakeAllocatedID(536870912);
    w.Serialize(big);
    EXPECT_FALSE(w.WriteOk());
    // Just the changed flag: it goes in ahead of the refused ID, which adds no bits of its own.
    // The plain packer below has no flag and so leaves its stream empty.
    EXPECT_EQ(PackedBits(s), "1");
    EXPECT_EQ(next.size(), 12u);

    RakNet::BitStream plain;
    StatePacker p(plain, false);
    p.Serialize(big);
    EXPECT_FALSE(p.WriteOk());
    EXPECT_EQ(plain.GetNumberOfBitsUsed(), 0u);
}

TEST(StatePacker, ADeltaBoolCostsOneBitAndCountsOnlyWhenChanged)
{
    std::vector<unsigned char> previous = {1};
    RakNet::BitStream s;
    std::vector<unsigned char> next;
    StatePacker w(s, &next, previous.data(), 1, false);
    bool same = true;
    w.Serialize(same);
    EXPECT_FALSE(w.HasWrittenData());
    bool changed = true;
    // The state is one byte long, so this second bool lies past its end.
    w.Serialize(changed); // against a missing previous value: false
    EXPECT_TRUE(w.HasWrittenData());
    // Both bits are the values themselves, not changed flags: the first is 1 although nothing
    // changed.
    EXPECT_EQ(PackedBits(s), "11");
}

// A run of floats gives the bits, the state and the written flag of its
// floats one at a time, at any length (past the part a delta writer takes in
// one go), bit offset and record offset, against a previous state that holds
// all, some or none of them, with values that stay, drift within their max
// delta, move, or are not numbers.
TEST(StatePacker, AFloatRunPacksAsItsFloatsOneAtATime)
{
    // A fixed seed gives the same trials on every run, so the trial number in a failure message is
    // enough to find the case again.
    std::mt19937 random(149);
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    for (int trial = 0; trial < 400; ++trial)
    {
        // Up to 40 floats, so a run may need no split at all or be cut into as many as three
        // parts.
        const int count = 1 + int(random() % 40);
        const unsigned lead = unsigned(random() % 8);
        // The bool's single byte moves the floats off their four-byte alignment in both states.
        const bool withBool = random() % 2 == 0;
        const size_t recordStart = withBool ? 1 : 0;
        const size_t full = recordStart + 4 * size_t(count);
        const int previousKind = int(random() % 3); // 0 full, 1 cut short, 2 none
        // The cut may fall inside a float, which then counts as missing.
        std::vector<unsigned char> previous(previousKind == 0 ? full : previousKind == 1 ? random() % full : 0);
        // Raw random bytes, so an old float can itself be infinite or not a number.
        for (size_t i = 0; i < previous.size(); ++i)
            previous[i] = static_cast<unsigned char>(random());
        auto previousFloat = [&](int i)
        {
            float value = 0.0f;
            const size_t at = recordStart + 4 * size_t(i);
            if (at + 4 <= previous.size())
                std::memcpy(&value, previous.data() + at, 4);
            return value;
        };
        std::vector<float> values(static_cast<size_t>(count)), maxDeltas(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            const float before = previousFloat(i);
            maxDeltas[size_t(i)] = (random() % 4) * 0.25f;
            switch (random() % 5)
            {
            case 0:
                values[size_t(i)] = before;
                break;
            case 1:
                // Half the max delta, so normally unsent; where the max delta is zero this is the
                // old value again.
                values[size_t(i)] = before + maxDeltas[size_t(i)] * 0.5f;
                break;
            case 2:
                values[size_t(i)] = kNaN;
                break;
            default:
                values[size_t(i)] = float(int(random() % 2001) - 1000) * 0.125f;
                break;
            }
        }

        RakNet::BitStream s;
        std::string expected;
        for (unsigned i = 0; i < lead; ++i)
        {
            const bool bit = random() % 2 == 0;
            s.Write(bit);
            expected += bit ? '1' : '0';
        }
        // Starts with a stale byte, which the first record must overwrite: values go in at the
        // write position, not at the end of the vector.
        std::vector<unsigned char> next = {0xEE}, recorded;
        bool written = false;
        StatePacker w(s, &next, previous.empty() ? nullptr : previous.data(), int(previous.size()), false);
        if (withBool)
        {
            bool flag = true;
            w.Serialize(flag);
            expected += '1';
            recorded.push_back(1);
            // The bool sent is true, so it counts as a change if its old byte is missing or zero.
            written = previous.empty() || previous[0] == 0;
        }
        std::vector<float> run = values;
        w.Serialize(run.data(), maxDeltas.data(), count);
        for (int i = 0; i < count; ++i)
        {
            const float before = previousFloat(i);
            const float value = values[size_t(i)];
            // Written as "not within" because comparisons with a NaN are false: a NaN on either
            // side counts as moved and is sent, where a plain "greater than" would drop it.
            const bool changed = !(std::fabs(value - before) <= maxDeltas[size_t(i)]);
            uint32_t bits = 0;
            std::memcpy(&bits, changed ? &value : &before, 4);
            if (changed)
            {
                expected += '1';
                // The stream takes a value from its high bit down, while the state loop below
                // takes the same bits low byte first, as they lie in memory on a little-endian
                // machine.
                for (int b = 31; b >= 0; --b)
                    expected += (bits >> b) & 1u ? '1' : '0';
            }
            else
                expected += '0';
            for (int b = 0; b < 4; ++b)
                recorded.push_back(static_cast<unsigned char>(bits >> (8 * b)));
            written = written || changed;
        }
        ASSERT_EQ(PackedBits(s), expected) << "trial " << trial;
        EXPECT_EQ(w.HasWrittenData(), written) << "trial " << trial;
        EXPECT_EQ(w.GetWritePosition(), int(recorded.size())) << "trial " << trial;
        next.resize(size_t(w.GetWritePosition()));
        EXPECT_EQ(next, recorded) << "trial " << trial;
        // Bits behind the last one are zero.
        if (s.GetNumberOfBitsUsed() % 8 != 0)
        {
            // With 3 bits used in the last byte the mask is 0x1F, the five bits behind them.
            EXPECT_EQ(s.GetData()[s.GetNumberOfBytesUsed() - 1] & (0xFFu >> (s.GetNumberOfBitsUsed() % 8)), 0u);
        }
    }
}
