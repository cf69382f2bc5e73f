#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"
#include "Compat/RakNet/StringCompressor.h"

#include <gtest/gtest.h>

using namespace RakNet;

namespace
{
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
    BitStream s;
    s.WriteBits(reinterpret_cast<unsigned char*>(&value), 14, true);
    EXPECT_EQ(Bits(s), "10111100"
                       "101010");
    uint32_t back = 0;
    EXPECT_TRUE(s.ReadBits(reinterpret_cast<unsigned char*>(&back), 14, true));
    EXPECT_EQ(back, 0x2ABCu);
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveTheValue)
{
    BitStream s;
    s.Write<uint16_t>(7);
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
        a.port = 9;
        EXPECT_EQ(a.FromString(c.text), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(a.ToString(), c.shown);
        }
    }
    RakNetGUID g;
    EXPECT_TRUE(g.FromString("18446744073709551615"));
    EXPECT_EQ(g.ToString(), "18446744073709551615");
    for (const char* bad : {"", "12a", "-1", "18446744073709551616", " 5"})
    {
        RakNetGUID h;
        h.g = 5;
        EXPECT_FALSE(h.FromString(bad)) << bad;
        EXPECT_EQ(h.g, 5u);
    }
}

TEST(StringCompressor, EveryCharacterRoundTripsAndCommonTextIsShorter)
{
    std::string all;
    for (int c = 0; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    for (const std::string& text : {std::string(), std::string("hello world"), all})
    {
        BitStream s;
        StringCompressor::Instance()->EncodeString(text, 4096, s);
        std::string back = "x";
        EXPECT_TRUE(StringCompressor::Instance()->DecodeString(back, 4096, s));
        EXPECT_EQ(back, text);
    }
    BitStream s;
    StringCompressor::Instance()->EncodeString("the network is on", 4096, s);
    EXPECT_LT(s.GetNumberOfBitsUsed(), 16u + 17u * 8u);
}

TEST(StringCompressor, LimitsAndTruncatedStreams)
{
    BitStream s;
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
    cut.Write<uint16_t>(1000);
    cut.Write<uint8_t>(0xFF);
    back = "x";
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(back, 4096, cut));
    EXPECT_EQ(back, "");
}
