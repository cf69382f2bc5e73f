/*
 * Pins down the default values, limits and derived figures of the transport's configuration
 * records. The tests build a configuration, change it through its setters or fields, and compare
 * what follows: the ack kind, the checksum, or the slots and timer figures of a runtime topology.
 * The checksum is held against a second computation built on zlib, so a change in field order or
 * byte order shows up. Where a bad value is refused or replaced, both the resulting state and the
 * logged text are checked, with the log capture set up before the call that logs.
 */
#include "Runtime/Transport/TransportConfig.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace
{
TEST(ConnectionConfig, DefaultsAreThoseOfTheTransport)
{
    // The expected numbers are written out, so a changed default fails here. Many of these fields
    // enter the connect checksum, so ends with different defaults would no longer match.
    const ConnectionConfig c;
    EXPECT_EQ(c.m_PacketSize, 1500);
    EXPECT_EQ(c.m_FragmentSize, 500);
    EXPECT_EQ(c.m_ResendTimeout, 1200u);
    EXPECT_EQ(c.m_DisconnectTimeout, 2000u);
    EXPECT_EQ(c.m_ConnectTimeout, 2000u);
    EXPECT_EQ(c.m_MinUpdateTimeout, 10u);
    EXPECT_EQ(c.m_PingTimeout, 500u);
    EXPECT_EQ(c.m_ReducedPingTimeout, 100u);
    EXPECT_EQ(c.m_RelayConnectInterval, 5000u);
    EXPECT_EQ(c.m_RelayKeepAliveInterval, 5000u);
    EXPECT_EQ(c.m_AllCostTimeout, 20u);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckNone));
    EXPECT_EQ(c.m_IsAcksLong, 0);
    EXPECT_EQ(c.m_UsePlatformSpecificProtocols, 0);
    EXPECT_EQ(c.m_NetworkDropThreshold, 5);
    EXPECT_EQ(c.m_OverflowDropThreshold, 5);
    EXPECT_EQ(c.m_MaxConnectionAttempt, 10);
    EXPECT_EQ(c.m_AckDelay, 33u);
    EXPECT_EQ(c.m_MaxCombinedReliableMessageSize, 100);
    EXPECT_EQ(c.m_MaxCombinedReliableMessageCount, 10);
    EXPECT_EQ(c.m_MaxSentMessageQueueSize, 1024);
    EXPECT_EQ(c.ChannelSize(), 0u);

    const GlobalConfig g;
    EXPECT_EQ(g.m_ThreadAwakeTimeout, 10u);
    EXPECT_EQ(g.m_ReactorModel, 0);
    EXPECT_EQ(g.m_ReactorMaximumReceivedMessages, 1024);
    EXPECT_EQ(g.m_ReactorMaximumSentMessages, 1024);
    EXPECT_EQ(g.m_MaxPacketSize, 2000);

    const HostTopology t(c, 4);
    EXPECT_EQ(t.m_MaxDefaultConnections, 4);
    EXPECT_EQ(t.m_ReceivedPoolSize, 1024);
    EXPECT_EQ(t.m_SentMessagePoolSize, 1024);
    EXPECT_FLOAT_EQ(t.m_MessagePoolSizeGrowthFactor, 0.75f);
}

TEST(ConnectionConfig, AckKindFollowsReliableChannelsAndLongAcks)
{
    // The ack kind is derived, not set: AddChannel and SetIsAcksLong both bring it up to date.
    // Assigning m_IsAcksLong directly would leave the old kind in place.
    ConnectionConfig c;
    c.AddChannel(kQosUnreliable);
    c.AddChannel(kQosUnreliableSequenced);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckNone));
    c.AddChannel(kQosReliable);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckRegular));
    c.SetIsAcksLong(true);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckLong));
    c.SetIsAcksLong(false);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckRegular));
    // Long acks are on again before the copy, so a copy that fell back to the default kind would
    // fail.
    c.SetIsAcksLong(true);
    const ConnectionConfig copy(c);
    EXPECT_EQ(copy.m_AckKind, uint32_t(kAckLong));
    EXPECT_EQ(copy.Channels(), c.Channels());
}

TEST(ConnectionConfig, PacketSizeBelowTheHeadersIsRefused)
{
    LogCapture log;
    ConnectionConfig c;
    // 27 and 28 are the two sides of the limit. The refused call must leave the default of 1500
    // untouched.
    EXPECT_FALSE(c.SetPacketSize(27));
    EXPECT_EQ(c.m_PacketSize, 1500);
    EXPECT_TRUE(log.Contains("Packet size {27} is too small, min MTU {28}"));
    EXPECT_TRUE(c.SetPacketSize(28));
    EXPECT_EQ(c.m_PacketSize, 28);
}

// A refused channel gets an id that no channel has: 0 would be taken for
// the first channel by a caller that checks nothing.
TEST(ConnectionConfig, The256thChannelIsRefusedWithAnIdNoChannelHas)
{
    LogCapture log;
    ConnectionConfig c;
    // The accepted ids run from 0 to 254, which leaves 255 free to mean refusal.
    for (uint32_t i = 0; i < 255; ++i)
        ASSERT_EQ(c.AddChannel(kQosUnreliable), i);
    // The refused channel is reliable while the others are not, so an ack kind still at none
    // proves that the refusal changed nothing.
    EXPECT_EQ(c.AddChannel(kQosReliable), kInvalidChannelId);
    EXPECT_EQ(c.ChannelSize(), 255u);
    EXPECT_EQ(c.m_AckKind, uint32_t(kAckNone));
    EXPECT_TRUE(log.Contains("exceeded channel limit, maximum allowed channels is 255"));
}

TEST(ConnectionConfig, ChannelPastTheCountLogsTheRangeAndGivesZero)
{
    LogCapture log;
    ConnectionConfig c;
    c.AddChannel(kQosReliable);
    c.AddChannel(kQosStateUpdate);
    c.AddChannel(kQosAllCostDelivery);
    EXPECT_EQ(c.GetChannel(0), kQosReliable);
    EXPECT_EQ(c.GetChannel(2), kQosAllCostDelivery);
    // The 0 returned here equals kQosUnreliable, so only the log tells a bad id from an unreliable
    // channel. The message gives the highest valid id, 2, not the count of 3.
    EXPECT_EQ(c.GetChannel(3), 0);
    EXPECT_TRUE(log.Contains("Channel num out of range max channel {2} requested channel {3}"));
}

TEST(QosDescriptor, HeaderSizesAndFlagsOfEveryKind)
{
    struct Row
    {
        uint8_t qos, flags, header;
    };
    // The header sizes add up: 3 bytes for a plain message, 2 more if reliable, 3 more if
    // fragmented, 1 more if sequenced or a state update. A reliable fragmented message thus takes
    // 3 + 2 + 3 = 8.
    const Row rows[] = {
        {kQosUnreliable, 0, 3},
        {kQosUnreliableFragmented, kQosFlagFragmented, 6},
        {kQosUnreliableSequenced, kQosFlagSequenced, 4},
        {kQosReliable, kQosFlagReliable, 5},
        {kQosReliableFragmented, kQosFlagReliable | kQosFlagFragmented, 8},
        {kQosReliableSequenced, kQosFlagReliable | kQosFlagSequenced, 6},
        {kQosStateUpdate, kQosFlagStateUpdate, 4},
        {kQosReliableStateUpdate, kQosFlagReliable | kQosFlagStateUpdate, 6},
        {kQosAllCostDelivery, kQosFlagReliable | kQosFlagAllCost, 5},
    };
    for (const Row& r : rows)
    {
        // The cast to int makes a failure print the QoS as a number; a uint8_t would be streamed
        // as a character.
        EXPECT_EQ(GetQosDescriptor(r.qos).flags, r.flags) << int(r.qos);
        EXPECT_EQ(GetQosDescriptor(r.qos).headerSize, r.header) << int(r.qos);
    }
    LogCapture log;
    // 9 is kQosTypeCount, the first value past the table, and falls back to the 3-byte row of 0.
    EXPECT_EQ(GetQosDescriptor(9).headerSize, 3);
    EXPECT_TRUE(log.Contains("Error: wrong qos type: {9} Unreliable will use instead"));
}

// The checksum by hand: zlib's crc32 over the sequence of the
// configuration's fields, then the combined-message prefix width.
uint32_t ZlibChecksum(const ConnectionConfig& c)
{
    // The QoS bytes come first, one for each channel in id order, with no count before them.
    std::vector<uint8_t> bytes(c.Channels());
    // High byte first, whatever the machine's own order: 0x0506 is appended as 05 then 06.
    auto put16 = [&bytes](uint16_t v)
    {
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    };
    auto put32 = [&bytes](uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(uint8_t(v >> shift));
    };
    put16(c.m_PacketSize);
    put16(c.m_FragmentSize);
    put32(c.m_ResendTimeout);
    put32(c.m_DisconnectTimeout);
    put32(c.m_ConnectTimeout);
    put32(c.m_MinUpdateTimeout);
    put32(c.m_PingTimeout);
    put32(c.m_ReducedPingTimeout);
    put32(c.m_RelayConnectInterval);
    put32(c.m_RelayKeepAliveInterval);
    put32(c.m_AllCostTimeout);
    bytes.push_back(uint8_t(c.m_AckKind));
    bytes.push_back(c.m_IsAcksLong);
    bytes.push_back(c.m_UsePlatformSpecificProtocols);
    // The width goes in, not the size itself, so limits of 100 and 200 both add a 1 while 300 adds
    // a 2.
    bytes.push_back(c.m_MaxCombinedReliableMessageSize > 255 ? 2 : 1);
    return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

TEST(ConnectionConfigChecksum, IsZlibCrc32OfTheFieldSequenceAndPrefixWidth)
{
    ConnectionConfig c;
    // Without channels the sequence starts directly at the packet size.
    EXPECT_EQ(ConnectionConfigChecksum(c), ZlibChecksum(c));
    c.AddChannel(kQosReliableFragmented);
    c.AddChannel(kQosUnreliable);
    c.SetIsAcksLong(true);
    c.m_UsePlatformSpecificProtocols = 1;
    // The four bytes all differ, as do the two of the packet size below, so any mix-up of byte
    // order changes the sequence.
    c.m_ResendTimeout = 0x01020304;
    c.SetPacketSize(0x0506);
    EXPECT_EQ(ConnectionConfigChecksum(c), ZlibChecksum(c));
    // Crossing 255 turns the last byte from 1 to 2.
    c.m_MaxCombinedReliableMessageSize = 300;
    EXPECT_EQ(ConnectionConfigChecksum(c), ZlibChecksum(c));
}

TEST(ConnectionConfigChecksum, CoversWhatBothEndsMustShareOnly)
{
    ConnectionConfig base;
    base.AddChannel(kQosReliable);
    struct Case
    {
        const char* change;
        void (*apply)(ConnectionConfig&);
        bool same;
    };
    // True marks settings that each end may choose for itself; false marks those that must agree.
    // The base has a reliable channel, so long acks change both the ack kind and the flag.
    const Case cases[] = {
        {"AckDelay", [](ConnectionConfig& c) { c.m_AckDelay = 99; }, true},
        {"drop thresholds", [](ConnectionConfig& c) { c.m_NetworkDropThreshold = c.m_OverflowDropThreshold = 50; },
         true},
        {"attempts and queue",
         [](ConnectionConfig& c) { c.m_MaxConnectionAttempt = 3, c.m_MaxSentMessageQueueSize = 9; }, true},
        {"combine limits 100 to 200", [](ConnectionConfig& c) { c.m_MaxCombinedReliableMessageSize = 200; }, true},
        {"combine count", [](ConnectionConfig& c) { c.m_MaxCombinedReliableMessageCount = 50; }, true},
        {"PingTimeout", [](ConnectionConfig& c) { c.m_PingTimeout = 501; }, false},
        {"a channel", [](ConnectionConfig& c) { c.AddChannel(kQosUnreliable); }, false},
        {"long acks", [](ConnectionConfig& c) { c.SetIsAcksLong(true); }, false},
    };
    for (const Case& k : cases)
    {
        // Each case starts from a fresh copy, so one change can't hide or cause the result of
        // another.
        ConnectionConfig other(base);
        k.apply(other);
        EXPECT_EQ(ConnectionConfigChecksum(other) == ConnectionConfigChecksum(base), k.same) << k.change;
    }
    // 200 and 300 split combined messages with 1- and 2-byte prefixes.
    ConnectionConfig at200(base), at300(base);
    at200.m_MaxCombinedReliableMessageSize = 200;
    at300.m_MaxCombinedReliableMessageSize = 300;
    EXPECT_NE(ConnectionConfigChecksum(at200), ConnectionConfigChecksum(at300));
}

TEST(HostTopology, SlotsChannelsAndFiguresOfAMixedTopology)
{
    ConnectionConfig def;
    def.AddChannel(kQosReliable);
    def.AddChannel(kQosUnreliable);
    HostTopology t(def, 4);
    ConnectionConfig special;
    special.AddChannel(kQosUnreliable);
    special.SetPacketSize(1800);
    special.m_MinUpdateTimeout = 5;
    special.m_DisconnectTimeout = 7000;
    EXPECT_EQ(t.AddSpecialConnectionConfig(special), 1);
    EXPECT_EQ(t.AddSpecialConnectionConfig(def), 2);
    const RuntimeHostTopology r(t);
    // Slot 0, 4 default slots and 2 special ones make 7. The five slots on the default
    // configuration have 2 channels each, the special ones 1 and 2, so 13 in all. The packet size
    // is the larger of 1500 and 1800, the tick the smaller of 10 and 5, and the span the larger of
    // 5000 + 10 and 7000 + 5.
    EXPECT_EQ(r.slotCount, 7u);
    EXPECT_EQ(r.channelCount, 5u * 2 + 1 + 2);
    EXPECT_EQ(r.hostPacketSize, 1800);
    EXPECT_EQ(r.tick, 5u);
    EXPECT_EQ(r.timerSpan, 7005u);
    // Addresses are compared because the second special configuration is a copy of the default:
    // equal contents would not show which entry was chosen.
    EXPECT_EQ(&r.ConfigForSlot(1), &r.configs[1]);
    EXPECT_EQ(&r.ConfigForSlot(2), &r.configs[2]);
    EXPECT_EQ(&r.ConfigForSlot(3), &r.configs[0]);
    EXPECT_EQ(&r.ConfigForSlot(6), &r.configs[0]);
    EXPECT_EQ(r.configs[1].checksum, ConnectionConfigChecksum(special));
}

TEST(HostTopology, ClusterRendererConfigurationGivesTick1AndSpan100001)
{
    ConnectionConfig c;
    c.m_MinUpdateTimeout = 1;
    c.m_DisconnectTimeout = 100000;
    EXPECT_EQ(c.AddChannel(kQosUnreliableFragmented), 0);
    EXPECT_EQ(c.AddChannel(kQosUnreliableFragmented), 1);
    EXPECT_EQ(c.AddChannel(kQosUnreliableFragmented), 2);
    // The temporary topology is gone after this statement; the runtime copy holds its
    // configurations by value and doesn't need it.
    const RuntimeHostTopology r(HostTopology(c, 3));
    EXPECT_EQ(r.tick, 1u);
    EXPECT_EQ(r.timerSpan, 100001u);
}

TEST(HostTopology, TimerSpanSaturatesInsteadOfWrapping)
{
    ConnectionConfig c;
    c.m_DisconnectTimeout = 0xFFFFFFF0u;
    c.m_MinUpdateTimeout = 100;
    // In 32 bits the sum would wrap to 84, a span far shorter than the time-out it has to cover.
    EXPECT_EQ(MaxTimerSpan(c), 0xFFFFFFFFu);
}

TEST(HostTopology, ZeroMinUpdateTimeoutBecomesTenInEveryCopy)
{
    LogCapture log;
    ConnectionConfig c;
    c.m_MinUpdateTimeout = 0;
    // The constructor takes c by const reference and corrects its own copy. c keeps its 0, so the
    // two later uses each have to make the correction themselves.
    HostTopology t(c, 1);
    EXPECT_EQ(t.DefaultConfig().m_MinUpdateTimeout, 10u);
    t.AddSpecialConnectionConfig(c);
    EXPECT_EQ(t.SpecialConfigs()[0].m_MinUpdateTimeout, 10u);
    EXPECT_EQ(RuntimeConnectionConfig(c).config.m_MinUpdateTimeout, 10u);
    EXPECT_TRUE(log.Contains("MinUpdateTimeout should be >0. Default value 10ms will be used instead."));
}

TEST(GlobalConfig, ReactorModelAboveTwoRunsTheSelectLoop)
{
    GlobalConfig g;
    for (uint8_t model : {0, 1, 2, 3, 7, 255})
    {
        // The field keeps the raw value; only EffectiveReactorModel maps 3, 7 and 255 to 0.
        g.m_ReactorModel = model;
        EXPECT_EQ(g.EffectiveReactorModel(), model > 2 ? 0u : model) << int(model);
    }
}
} // namespace

namespace
{
TEST(HostTopology, The65536thSpecialConfigurationIsRefused)
{
    LogCapture log;
    HostTopology t(ConnectionConfig(), 1);
    const ConnectionConfig special;
    // The counter has 32 bits because a uint16_t could never exceed 65535 and the loop would not
    // end.
    for (uint32_t i = 1; i <= kMaxSpecialConfigs; ++i)
        ASSERT_EQ(t.AddSpecialConnectionConfig(special), uint16_t(i));
    // Special slot ids start at 1, so 0 can stand for refusal; one more id would not fit in 16
    // bits.
    EXPECT_EQ(t.AddSpecialConnectionConfig(special), 0);
    EXPECT_EQ(t.SpecialConfigs().size(), size_t(kMaxSpecialConfigs));
    EXPECT_TRUE(log.Contains("exceeded special config limit, maximum allowed channels is 65535"));
}
} // namespace
