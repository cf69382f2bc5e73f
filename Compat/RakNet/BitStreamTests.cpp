/*
 * Pins down the bit layout that BitStream and BitWriter produce, and checks that values,
 * addresses, GUIDs and compressed strings read back as they went in. The first tests spell the
 * expected bits out as text through Bits, so a layout change shows even when writing and reading
 * still agree with each other. The last test makes random writes to one reused stream and to a
 * simple reference model in step, compares the bytes, and then walks a copy of them in the
 * recorded order. The address, GUID and string tests also cover refused input and what it leaves
 * in the target.
 */
#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"
#include "Compat/RakNet/StringCompressor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

using namespace RakNet;

namespace
{
// Gives one character per used bit in the order written. Bit 0 is mask 0x80 of byte 0, and bit 9
// is mask 0x40 of byte 1.
std::string Bits(const BitStream& stream)
{
    std::string text;
    for (size_t i = 0; i < stream.GetNumberOfBitsUsed(); ++i)
        text += (stream.GetData()[i / 8] & (0x80 >> (i % 8))) ? '1' : '0';
    return text;
}
} // namespace

TEST(BitStream, WritesEachByteFromItsMostSignificantBitAndNumbersInNetworkOrder)
{
    // The single bit in front moves every later value off a byte boundary, so the numbers are
    // checked across bytes. As hexadecimal, -2 is FFFFFFFE and 1.0f is 3F800000; the whole comes
    // to 1 + 8 + 16 + 32 + 32 = 89 bits.
    BitStream s;
    s.Write(true);
    s.Write<uint8_t>(0xA5);
    s.Write<uint16_t>(0x1234);
    s.Write<int32_t>(-2);
    s.Write<float>(1.0f);
    EXPECT_EQ(Bits(s), "1"
                       "10100101"
                       "0001001000110100"
                       "11111111111111111111111111111110"
                       "00111111100000000000000000000000");
    bool b = false;
    uint8_t c = 0;
    uint16_t h = 0;
    int32_t i = 0;
    float f = 0;
    EXPECT_TRUE(s.Read(b) && s.Read(c) && s.Read(h) && s.Read(i) && s.Read(f));
    EXPECT_EQ(b, true);
    EXPECT_EQ(c, 0xA5);
    EXPECT_EQ(h, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
}

TEST(BitStream, RightAlignedBitsTakeTheWholeLowBytesThenTheLowBitsOfTheNext)
{
    // 0x3FFF in 14 bits: the low byte whole, then the low six bits of 0x3F.
    uint32_t value = 0x2ABC; // bytes BC 2A
    // The first eight bits are BC whole, the other six are 2A & 3F = 101010. The value is passed
    // as raw memory, so this byte order holds on a little-endian machine.
    BitStream s;
    s.WriteBits(reinterpret_cast<unsigned char*>(&value), 14, true);
    EXPECT_EQ(Bits(s), "10111100"
                       "101010");
    // The comparison covers all 32 bits while only 14 are read, so the rest has to start as zero.
    uint32_t back = 0;
    EXPECT_TRUE(s.ReadBits(reinterpret_cast<unsigned char*>(&back), 14, true));
    EXPECT_EQ(back, 0x2ABCu);
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveTheValue)
{
    BitStream s;
    s.Write<uint16_t>(7);
    // Only 16 bits are there for a 32-bit read. The read offset must stay at 0 after the failure,
    // or the 16-bit read below would fail too.
    int32_t i = 99;
    EXPECT_FALSE(s.Read(i));
    EXPECT_EQ(i, 99);
    EXPECT_EQ(s.GetReadOffset(), 0u);
    uint16_t h = 0;
    EXPECT_TRUE(s.Read(h));
    bool bit = true;
    EXPECT_FALSE(s.ReadBit(bit));
    char bytes[2];
    EXPECT_FALSE(s.ReadBytes(bytes, 1));
}

TEST(BitStream, StreamsAppendAtAnyBitOffset)
{
    // Nine bits appended behind one bit: neither the start nor the length of the copy falls on a
    // byte boundary.
    BitStream inner;
    inner.Write(true);
    inner.Write<uint8_t>(0x81);
    BitStream outer;
    outer.Write(false);
    outer.Write(inner);
    EXPECT_EQ(Bits(outer), "0"
                           "1"
                           "10000001");
}

TEST(BitStream, AddressesInvertTheirBytesAndGuidsAre64Bits)
{
    SystemAddress a;
    ASSERT_TRUE(a.FromString("127.0.0.1:258"));
    RakNetGUID g;
    g.g = 0x0102030405060708ull;
    BitStream s;
    s.Write(a);
    s.Write(g);
    EXPECT_EQ(Bits(s).substr(0, 48), "10000000"
                                     "11111111"
                                     "11111111"
                                     "11111110"
                                     "0000000100000010");
    SystemAddress a2;
    RakNetGUID g2;
    EXPECT_TRUE(s.Read(a2) && s.Read(g2));
    EXPECT_EQ(a2, a);
    EXPECT_EQ(g2.g, g.g);
}

TEST(RakNetTypes, AddressAndGuidTexts)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* shown;
    };
    const Case cases[] = {
        {"localhost", true, "127.0.0.1:9"}, {"10.1.2.3:80", true, "10.1.2.3:80"},
        {"10.1.2.3:70000", false, ""},      {"10.1.2.3:", false, ""},
        {"1.2.3.4:5x", false, ""},
    };
    for (const Case& c : cases)
    {
        SystemAddress a;
        // A text without a port keeps the port already set, which is why localhost shows port 9.
        a.port = 9;
        EXPECT_EQ(a.FromString(c.text), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(a.ToString(), c.shown);
        }
    }
    RakNetGUID g;
    // This is 2^64 - 1, the largest value that fits. The refused texts below include the next
    // number up, which overflows, and ones with a sign, a leading space or a trailing letter.
    EXPECT_TRUE(g.FromString("18446744073709551615"));
    EXPECT_EQ(g.ToString(), "18446744073709551615");
    for (const char* bad : {"", "12a", "-1", "18446744073709551616", " 5"})
    {
        RakNetGUID h;
        // Differs from the default, so a refused text that still changed the GUID would show.
        h.g = 5;
        EXPECT_FALSE(h.FromString(bad)) << bad;
        EXPECT_EQ(h.g, 5u);
    }
}

TEST(StringCompressor, EveryCharacterRoundTripsAndCommonTextIsShorter)
{
    // Holds the zero byte as its first character, so the length must come from the string and not
    // from a terminator.
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (const std::string& text : {std::string(), std::string("hello world"), all})
    {
        BitStream s;
        StringCompressor::Instance()->EncodeString(text, 4096, s);
        // With x in place beforehand, the empty text passes only if decoding really replaces the
        // old content.
        std::string back = "x";
        EXPECT_TRUE(StringCompressor::Instance()->DecodeString(back, 4096, s));
        EXPECT_EQ(back, text);
    }
    BitStream s;
    StringCompressor::Instance()->EncodeString("the network is on", 4096, s);
    // The bound is a 16-bit count plus 17 characters of 8 bits, 152 bits in all; the encoded text
    // must stay below it.
    EXPECT_LT(s.GetNumberOfBitsUsed(), 16u + 17u * 8u);
}

TEST(StringCompressor, LimitsAndTruncatedStreams)
{
    BitStream s;
    // The encoder cuts at its limit, so 3 leaves abc. The decoder does not cut: with a limit of 5
    // it refuses the six characters further down and empties the text.
    StringCompressor::Instance()->EncodeString("abcdef", 3, s);
    std::string back;
    EXPECT_TRUE(StringCompressor::Instance()->DecodeString(back, 3, s));
    EXPECT_EQ(back, "abc");

    BitStream longer;
    StringCompressor::Instance()->EncodeString("abcdef", 4096, longer);
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(back, 5, longer));
    EXPECT_EQ(back, "");

    // A count of 1000 characters with a few bits behind it.
    BitStream cut;
    // The count is within the limit of 4096, so it is the lack of data, 8 bits for 1000
    // characters, that has to make the decode fail.
    cut.Write<uint16_t>(1000);
    cut.Write<uint8_t>(0xFF);
    back = "x";
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(back, 4096, cut));
    EXPECT_EQ(back, "");
}

namespace bit_stream_word_writes
{
// The bit-at-a-time writer the stream's word writes replaced: every value as
// its bits, most significant first, the bytes padded with zeros.
struct ReferenceBits
{
    std::vector<bool> bits;
    // Appends the low count bits of value and ignores those above. Value 5 with count 3 gives 1,
    // 0, 1. The test i-- > 0 ends the unsigned countdown before it can wrap.
    void Number(uint64_t value, unsigned count)
    {
        for (unsigned i = count; i-- > 0;)
            bits.push_back(((value >> i) & 1u) != 0);
    }
    void Bytes(const unsigned char* input, size_t count, bool rightAligned)
    {
        for (size_t i = 0; i < count / 8; ++i)
            Number(input[i], 8);
        // The last byte gives its low bits when right-aligned, otherwise its high bits. For 2A and
        // a rest of 6 that is 101010 or 001010. It is read only when there is a rest, so a count
        // of whole bytes never indexes past the input.
        if (const unsigned rest = static_cast<unsigned>(count % 8))
            Number(rightAligned ? input[count / 8] & ((1u << rest) - 1) : input[count / 8] >> (8 - rest), rest);
    }
    // Rounds up to whole bytes, so 9 bits make 2 bytes, with bit 8 as mask 0x80 of the second and
    // zeros behind it.
    std::vector<unsigned char> Packed() const
    {
        std::vector<unsigned char> bytes((bits.size() + 7) / 8, 0);
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i])
                bytes[i / 8] |= static_cast<unsigned char>(0x80u >> (i % 8));
        return bytes;
    }
};

// Copies whole bytes, including the padding bits of the last one, so a comparison with Packed also
// covers those zeros.
std::vector<unsigned char> Used(const BitStream& stream)
{
    return std::vector<unsigned char>(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// Random runs of every kind of write, at every bit offset, into a stream that
// held other bytes before its reset: the bytes are the reference's, zero bits
// behind the last one, and every value reads back.
TEST(BitStream, WordWritesGiveTheBytesOfBitAtATimeWritesOverRandomRuns)
{
    // The fixed seed lets a failing run number be reproduced with the same build.
    std::mt19937_64 random(149);
    BitStream stream;
    for (int run = 0; run < 300; ++run)
    {
        // Leave ones behind, so that a stale bit would show.
        stream.Reset();
        // Fills 320 bytes with ones. The reset after it empties the stream again before the real
        // writes begin.
        for (int i = 0; i < 40; ++i)
            stream.Write<uint64_t>(~uint64_t(0));
        stream.Reset();
        ReferenceBits reference;
        // One recorded write, kept so that the second pass can read in the same order. count is
        // the length in bits for kinds 5 to 8, and bytes is filled for kind 6 alone. aligned means
        // right-aligned for kind 6 and an explicit Finish for kind 8.
        struct Op
        {
            int kind;
            uint64_t value;
            unsigned count;
            std::vector<unsigned char> bytes;
            bool aligned;
        };
        std::vector<Op> ops;
        const int count = 1 + int(random() % 40);
        for (int i = 0; i < count; ++i)
        {
            // Braces evaluate their initialisers from left to right, which fixes the order of the
            // random draws. Kinds 0 to 8 have their own case; 9 falls to the default, the
            // alignment.
            Op op{int(random() % 10), random(), 0, {}, (random() & 1) != 0};
            switch (op.kind)
            {
            case 0:
                stream.Write((op.value & 1) != 0);
                reference.Number(op.value & 1, 1);
                break;
            case 1:
                stream.Write(static_cast<uint8_t>(op.value));
                reference.Number(op.value & 0xFF, 8);
                break;
            case 2:
                stream.Write(static_cast<int16_t>(op.value));
                reference.Number(op.value & 0xFFFF, 16);
                break;
            case 3:
            {
                float f = static_cast<float>(static_cast<int32_t>(op.value)) * 0.001f;
                stream.Write(f);
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                // The bit pattern replaces the random value, so the second pass can compare the
                // float exactly, bit for bit.
                op.value = bits;
                reference.Number(bits, 32);
                break;
            }
            case 4:
                stream.Write(op.value);
                reference.Number(op.value, 64);
                break;
            case 5:
                op.count = 1 + unsigned(random() % 64);
                stream.WriteNumberBits(op.value, op.count);
                // The stream gets the value unmasked and has to drop the high bits itself. A
                // length of 64 is handled apart because shifting a 64-bit number by 64 is
                // undefined; a length of 3 gives the mask 7.
                reference.Number(op.count == 64 ? op.value : op.value & ((uint64_t(1) << op.count) - 1), op.count);
                break;
            case 6:
            {
                // Up to 90 bits, or 12 bytes, so some runs are longer than one 64-bit word.
                op.count = 1 + unsigned(random() % 90);
                op.bytes.resize((op.count + 7) / 8);
                for (unsigned char& b : op.bytes)
                    b = static_cast<unsigned char>(random());
                stream.WriteBits(op.bytes.data(), op.count, op.aligned);
                reference.Bytes(op.bytes.data(), op.count, op.aligned);
                break;
            }
            case 7:
            {
                BitStream inner;
                op.count = 1 + unsigned(random() % 20);
                inner.WriteNumberBits(op.value, op.count);
                stream.Write(inner);
                reference.Number(op.value & ((uint64_t(1) << op.count) - 1), op.count);
                break;
            }
            case 8:
            {
                // A writer's run of numbers (masked by Put, fitting for
                // PutFit) and zero bits (Skip), with room for exactly their
                // bits; finished by hand or by its end.
                struct Number
                {
                    uint64_t value;
                    unsigned bits;
                    int how; // 0 Put, 1 PutFit, 2 Skip
                };
                std::vector<Number> numbers(1 + random() % 12);
                for (Number& n : numbers)
                {
                    n.value = uint64_t(random()) << 32 | random();
                    n.bits = 1 + unsigned(random() % 64);
                    n.how = int(random() % 3);
                    const uint64_t fit = n.bits == 64 ? n.value : n.value & ((uint64_t(1) << n.bits) - 1);
                    // PutFit is handed a value already cut to its width, while Put gets the raw
                    // one and has to mask it.
                    if (n.how == 1)
                        n.value = fit;
                    op.count += n.bits;
                }
                // The writer is told its total length at the start, so the numbers are all drawn
                // and summed before it is made.
                BitWriter writer(stream, op.count);
                for (const Number& n : numbers)
                {
                    const uint64_t fit = n.bits == 64 ? n.value : n.value & ((uint64_t(1) << n.bits) - 1);
                    if (n.how == 0)
                        writer.Put(n.value, n.bits);
                    else if (n.how == 1)
                        writer.PutFit(n.value, n.bits);
                    else
                        writer.Skip(n.bits);
                    reference.Number(n.how == 2 ? 0 : fit, n.bits);
                }
                // Without Finish, the writer's destructor runs when the break leaves this block,
                // which is before the stream is used again.
                if (op.aligned)
                    writer.Finish();
                break;
            }
            default:
                stream.AlignWriteToByteBoundary();
                // After 13 bits, for example, this adds three zeros to reach 16; on a boundary it
                // adds none.
                while (reference.bits.size() % 8 != 0)
                    reference.bits.push_back(false);
                break;
            }
            ops.push_back(op);
        }
        // A wrong length or wrong bytes end the test here, as reading back would only repeat the
        // same error many times.
        ASSERT_EQ(stream.GetNumberOfBitsUsed(), reference.bits.size()) << "run " << run;
        ASSERT_EQ(Used(stream), reference.Packed()) << "run " << run;

        // A second stream over the finished bytes starts reading at the first bit and leaves the
        // written one alone.
        BitStream copy(stream.GetData(), stream.GetNumberOfBytesUsed());
        for (const Op& op : ops)
        {
            switch (op.kind)
            {
            case 0:
            {
                bool b = false;
                ASSERT_TRUE(copy.Read(b));
                EXPECT_EQ(b, (op.value & 1) != 0);
                break;
            }
            case 1:
            {
                uint8_t v = 0;
                ASSERT_TRUE(copy.Read(v));
                EXPECT_EQ(v, static_cast<uint8_t>(op.value));
                break;
            }
            case 2:
            {
                int16_t v = 0;
                ASSERT_TRUE(copy.Read(v));
                EXPECT_EQ(v, static_cast<int16_t>(op.value));
                break;
            }
            case 3:
            {
                float f = 0;
                ASSERT_TRUE(copy.Read(f));
                uint32_t bits = 0;
                std::memcpy(&bits, &f, 4);
                EXPECT_EQ(bits, static_cast<uint32_t>(op.value));
                break;
            }
            case 4:
            {
                uint64_t v = 0;
                ASSERT_TRUE(copy.Read(v));
                EXPECT_EQ(v, op.value);
                break;
            }
            case 6:
            {
                std::vector<unsigned char> back(op.bytes.size(), 0);
                ASSERT_TRUE(copy.ReadBits(back.data(), op.count, op.aligned));
                const unsigned rest = op.count % 8;
                for (size_t i = 0; i < op.count / 8; ++i)
                    EXPECT_EQ(back[i], op.bytes[i]);
                if (rest > 0)
                {
                    const unsigned char last = op.bytes[op.count / 8];
                    // With a rest of 3, right-aligned bits are kept by the mask 07. For the other
                    // case FF00 >> 3 is 1FE0, which leaves the top three bits, E0, of a byte.
                    EXPECT_EQ(back[op.count / 8],
                              op.aligned ? (last & ((1u << rest) - 1)) : (last & (0xFF00u >> rest)));
                }
                break;
            }
            case 5:
            case 7:
            case 8:
                // These kinds had their contents checked by the byte comparison above; here they
                // are skipped by length so that the next read starts at the right bit.
                copy.IgnoreBits(op.count);
                break;
            default:
                copy.AlignReadToByteBoundary();
                break;
            }
        }
    }
}
} // namespace bit_stream_word_writes
