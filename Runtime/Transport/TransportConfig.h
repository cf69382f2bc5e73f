#pragma once
// The transport's configuration records: one connection's behaviour and its
// channels, a host's slots, the library's thread and buffers, and the
// runtime copies a host keeps with their checksums and derived figures.
// Plain records: any thread, one at a time.

#include <cstdint>
#include <vector>

enum QosType : uint8_t
{
    kQosUnreliable = 0,
    kQosUnreliableFragmented = 1,
    kQosUnreliableSequenced = 2,
    kQosReliable = 3,
    kQosReliableFragmented = 4,
    kQosReliableSequenced = 5,
    kQosStateUpdate = 6,
    kQosReliableStateUpdate = 7,
    kQosAllCostDelivery = 8,
    kQosTypeCount = 9,
};

enum QosFlags : uint8_t
{
    kQosFlagReliable = 1,
    kQosFlagFragmented = 2,
    kQosFlagStateUpdate = 4,
    kQosFlagSequenced = 8,
    kQosFlagAllCost = 16,
};

struct QosDescriptor
{
    uint8_t flags;
    uint8_t headerSize;
};
// The row of a QoS value; 9 or more logs and gives the row of 0.
const QosDescriptor& GetQosDescriptor(uint32_t qos);

enum AckKind : uint32_t
{
    kAckNone = 0,
    kAckRegular = 1,
    kAckLong = 2,
};
// Bytes of the user packet header before the messages: 6, 12 or 16.
inline constexpr uint32_t PacketHeaderSize(uint32_t ackKind)
{
    return (ackKind & 0xFF) == kAckRegular ? 12u : (ackKind & 0xFF) == kAckLong ? 16u : 6u;
}

inline constexpr uint16_t kMinPacketSize = 28;
inline constexpr uint32_t kMaxChannels = 255;
// AddChannel's refusal: no channel has this id.
inline constexpr uint8_t kInvalidChannelId = 255;
inline constexpr uint32_t kMaxSpecialConfigs = 65535;

class ConnectionConfig
{
public:
    ConnectionConfig();
    ConnectionConfig(const ConnectionConfig& other);
    ConnectionConfig& operator=(const ConnectionConfig& other);

    // Refused below 28, with an error; the old value stays.
    bool SetPacketSize(uint16_t size);
    void SetIsAcksLong(bool isAcksLong);
    // The new channel id, or kInvalidChannelId with an error when 255 exist.
    uint8_t AddChannel(uint8_t qos);
    // The channel's QoS; an id past the count logs and gives 0.
    uint8_t GetChannel(uint32_t id) const;
    uint32_t ChannelSize() const { return uint32_t(m_Channels.size()); }
    const std::vector<uint8_t>& Channels() const { return m_Channels; }
    // The sub-message length prefix of combined messages: 1 or 2 bytes.
    uint32_t CombinedPrefixWidth() const { return m_MaxCombinedReliableMessageSize > 255 ? 2u : 1u; }

    uint16_t m_PacketSize;
    uint16_t m_FragmentSize;
    uint32_t m_ResendTimeout;
    uint32_t m_DisconnectTimeout;
    uint32_t m_ConnectTimeout;
    uint32_t m_MinUpdateTimeout;
    uint32_t m_PingTimeout;
    uint32_t m_ReducedPingTimeout;
    uint32_t m_RelayConnectInterval;
    uint32_t m_RelayKeepAliveInterval;
    uint32_t m_AllCostTimeout;
    uint32_t m_AckKind;
    uint8_t m_IsAcksLong;
    uint8_t m_UsePlatformSpecificProtocols;
    uint8_t m_NetworkDropThreshold;
    uint8_t m_OverflowDropThreshold;
    uint8_t m_MaxConnectionAttempt;
    uint32_t m_AckDelay;
    uint16_t m_MaxCombinedReliableMessageSize;
    uint16_t m_MaxCombinedReliableMessageCount;
    uint16_t m_MaxSentMessageQueueSize;

private:
    void DeriveAckKind();
    std::vector<uint8_t> m_Channels;
};

// A 0 MinUpdateTimeout in a copy becomes 10, with an error.
void ValidateMinUpdateTimeout(ConnectionConfig& config);

class HostTopology
{
public:
    HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections);

    // The number of special configurations, which is the new one's slot id;
    // 0 with an error when 65535 exist.
    uint16_t AddSpecialConnectionConfig(const ConnectionConfig& config);
    const ConnectionConfig& DefaultConfig() const { return m_DefaultConfig; }
    const std::vector<ConnectionConfig>& SpecialConfigs() const { return m_SpecialConfigs; }

    uint16_t m_MaxDefaultConnections;
    uint16_t m_ReceivedPoolSize;
    uint16_t m_SentMessagePoolSize;
    float m_MessagePoolSizeGrowthFactor;

private:
    ConnectionConfig m_DefaultConfig;
    std::vector<ConnectionConfig> m_SpecialConfigs;
};

struct GlobalConfig
{
    uint32_t m_ThreadAwakeTimeout = 10;
    uint8_t m_ReactorModel = 0;
    uint16_t m_ReactorMaximumReceivedMessages = 1024;
    uint16_t m_ReactorMaximumSentMessages = 1024;
    uint16_t m_MaxPacketSize = 2000;

    // The model the thread runs: above 2 counts as 0.
    uint32_t EffectiveReactorModel() const { return m_ReactorModel > 2 ? 0u : m_ReactorModel; }
};

// The checksum a connect request carries: CRC-32 over the channels' QoS
// bytes, the sizes and time-outs big-endian, the ack kind's low byte, the two
// flags, and last the combined-message prefix width (1 or 2), so that two
// ends that would split combined messages apart refuse each other.
uint32_t ConnectionConfigChecksum(const ConnectionConfig& config);
// The largest of the time-outs and intervals, plus MinUpdateTimeout.
uint32_t MaxTimerSpan(const ConnectionConfig& config);

// What a host keeps of one configuration.
struct RuntimeConnectionConfig
{
    explicit RuntimeConnectionConfig(const ConnectionConfig& source);

    ConnectionConfig config;
    uint8_t channelCount;
    uint32_t checksum;
    uint32_t maxTimerSpan;
};

// A host's copy of its topology with the figures derived from it.
struct RuntimeHostTopology
{
    explicit RuntimeHostTopology(const HostTopology& topology);

    // The configuration of a slot: 0 and the default slots the default, 1 to
    // S the special ones.
    const RuntimeConnectionConfig& ConfigForSlot(uint32_t slot) const;

    uint16_t maxDefaultConnections;
    uint16_t receivedPoolSize;
    uint16_t sentMessagePoolSize;
    float messagePoolSizeGrowthFactor;
    // [0] the default configuration, then the special ones in order.
    std::vector<RuntimeConnectionConfig> configs;
    // 32 bits so that a topology past the 16-bit ids can be refused.
    uint32_t slotCount;
    uint32_t channelCount;
    uint16_t hostPacketSize;
    uint32_t timerSpan;
    uint32_t tick;
};
