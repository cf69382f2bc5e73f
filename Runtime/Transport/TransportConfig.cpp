#include "Runtime/Transport/TransportConfig.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/ByteOrder.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Transport/TransportLog.h"

#include <algorithm>
#include <cstdio>

namespace
{
const QosDescriptor kQosTable[kQosTypeCount] = {
    {0, 3},
    {kQosFlagFragmented, 6},
    {kQosFlagSequenced, 4},
    {kQosFlagReliable, 5},
    {kQosFlagReliable | kQosFlagFragmented, 8},
    {kQosFlagReliable | kQosFlagSequenced, 6},
    {kQosFlagStateUpdate, 4},
    {kQosFlagReliable | kQosFlagStateUpdate, 6},
    {kQosFlagReliable | kQosFlagAllCost, 5},
};

} // namespace

const QosDescriptor& GetQosDescriptor(uint32_t qos)
{
    if (qos >= kQosTypeCount)
    {
        TransportLog(kLogModeError, "Error: wrong qos type: {%u} Unreliable will use instead", qos);
        return kQosTable[0];
    }
    return kQosTable[qos];
}

ConnectionConfig::ConnectionConfig()
    : m_PacketSize(1500), m_FragmentSize(500), m_ResendTimeout(1200), m_DisconnectTimeout(2000), m_ConnectTimeout(2000),
      m_MinUpdateTimeout(10), m_PingTimeout(500), m_ReducedPingTimeout(100), m_RelayConnectInterval(5000),
      m_RelayKeepAliveInterval(5000), m_AllCostTimeout(20), m_AckKind(kAckNone), m_IsAcksLong(0),
      m_UsePlatformSpecificProtocols(0), m_NetworkDropThreshold(5), m_OverflowDropThreshold(5),
      m_MaxConnectionAttempt(10), m_AckDelay(33), m_MaxCombinedReliableMessageSize(100),
      m_MaxCombinedReliableMessageCount(10), m_MaxSentMessageQueueSize(1024)
{
}

ConnectionConfig::ConnectionConfig(const ConnectionConfig& other)
{
    *this = other;
}

ConnectionConfig& ConnectionConfig::operator=(const ConnectionConfig& other)
{
    if (this == &other)
        return *this;
    m_PacketSize = other.m_PacketSize;
    m_FragmentSize = other.m_FragmentSize;
    m_ResendTimeout = other.m_ResendTimeout;
    m_DisconnectTimeout = other.m_DisconnectTimeout;
    m_ConnectTimeout = other.m_ConnectTimeout;
    m_MinUpdateTimeout = other.m_MinUpdateTimeout;
    m_PingTimeout = other.m_PingTimeout;
    m_ReducedPingTimeout = other.m_ReducedPingTimeout;
    m_RelayConnectInterval = other.m_RelayConnectInterval;
    m_RelayKeepAliveInterval = other.m_RelayKeepAliveInterval;
    m_AllCostTimeout = other.m_AllCostTimeout;
    m_IsAcksLong = other.m_IsAcksLong;
    m_UsePlatformSpecificProtocols = other.m_UsePlatformSpecificProtocols;
    m_NetworkDropThreshold = other.m_NetworkDropThreshold;
    m_OverflowDropThreshold = other.m_OverflowDropThreshold;
    m_MaxConnectionAttempt = other.m_MaxConnectionAttempt;
    m_AckDelay = other.m_AckDelay;
    m_MaxCombinedReliableMessageSize = other.m_MaxCombinedReliableMessageSize;
    m_MaxCombinedReliableMessageCount = other.m_MaxCombinedReliableMessageCount;
    m_MaxSentMessageQueueSize = other.m_MaxSentMessageQueueSize;
    m_Channels = other.m_Channels;
    DeriveAckKind();
    return *this;
}

bool ConnectionConfig::SetPacketSize(uint16_t size)
{
    if (size < kMinPacketSize)
    {
        TransportLog(kLogModeError, "Packet size {%d} is too small, min MTU {%d}", int(size), int(kMinPacketSize));
        return false;
    }
    m_PacketSize = size;
    return true;
}

void ConnectionConfig::SetIsAcksLong(bool isAcksLong)
{
    m_IsAcksLong = isAcksLong ? 1 : 0;
    DeriveAckKind();
}

uint8_t ConnectionConfig::AddChannel(uint8_t qos)
{
    if (m_Channels.size() >= kMaxChannels)
    {
        TransportLog(kLogModeError, "exceeded channel limit, maximum allowed channels is 255");
        return kInvalidChannelId;
    }
    m_Channels.push_back(qos);
    DeriveAckKind();
    return uint8_t(m_Channels.size() - 1);
}

uint8_t ConnectionConfig::GetChannel(uint32_t id) const
{
    if (id >= m_Channels.size())
    {
        TransportLog(kLogModeError, "Channel num out of range max channel {%d} requested channel {%u}",
                     int(m_Channels.size()) - 1, id);
        return 0;
    }
    return m_Channels[id];
}

void ConnectionConfig::DeriveAckKind()
{
    bool reliable = false;
    for (uint8_t qos : m_Channels)
        // Values past the table count as unreliable, as their descriptor does.
        if (qos < kQosTypeCount && (kQosTable[qos].flags & kQosFlagReliable) != 0)
            reliable = true;
    m_AckKind = !reliable ? kAckNone : (m_IsAcksLong ? kAckLong : kAckRegular);
}

void ValidateMinUpdateTimeout(ConnectionConfig& config)
{
    if (config.m_MinUpdateTimeout == 0)
    {
        TransportLog(kLogModeError, "MinUpdateTimeout should be >0. Default value 10ms will be used instead.");
        config.m_MinUpdateTimeout = 10;
    }
}

HostTopology::HostTopology(const ConnectionConfig& defaultConfig, uint16_t maxDefaultConnections)
    : m_MaxDefaultConnections(maxDefaultConnections), m_ReceivedPoolSize(1024), m_SentMessagePoolSize(1024),
      m_MessagePoolSizeGrowthFactor(0.75f), m_DefaultConfig(defaultConfig)
{
    ValidateMinUpdateTimeout(m_DefaultConfig);
}

uint16_t HostTopology::AddSpecialConnectionConfig(const ConnectionConfig& config)
{
    if (m_SpecialConfigs.size() >= kMaxSpecialConfigs)
    {
        TransportLog(kLogModeError, "exceeded special config limit, maximum allowed channels is 65535");
        return 0;
    }
    m_SpecialConfigs.push_back(config);
    ValidateMinUpdateTimeout(m_SpecialConfigs.back());
    return uint16_t(m_SpecialConfigs.size());
}

uint32_t ConnectionConfigChecksum(const ConnectionConfig& config)
{
    std::vector<uint8_t> bytes(config.Channels());
    AppendBig16(bytes, config.m_PacketSize);
    AppendBig16(bytes, config.m_FragmentSize);
    for (uint32_t v : {config.m_ResendTimeout, config.m_DisconnectTimeout, config.m_ConnectTimeout,
                       config.m_MinUpdateTimeout, config.m_PingTimeout, config.m_ReducedPingTimeout,
                       config.m_RelayConnectInterval, config.m_RelayKeepAliveInterval, config.m_AllCostTimeout})
        AppendBig32(bytes, v);
    bytes.push_back(uint8_t(config.m_AckKind));
    bytes.push_back(config.m_IsAcksLong);
    bytes.push_back(config.m_UsePlatformSpecificProtocols);
    bytes.push_back(uint8_t(config.CombinedPrefixWidth()));
    return ComputeCRC32(bytes.data(), bytes.size());
}

uint32_t MaxTimerSpan(const ConnectionConfig& config)
{
    const uint32_t span =
        std::max({config.m_ConnectTimeout, config.m_ResendTimeout, config.m_PingTimeout, config.m_ReducedPingTimeout,
                  config.m_RelayConnectInterval, config.m_RelayKeepAliveInterval, config.m_AllCostTimeout,
                  config.m_DisconnectTimeout});
    // Saturates: a wrapped sum would give a wheel far too short.
    const uint64_t total = uint64_t(span) + config.m_MinUpdateTimeout;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(total);
}

RuntimeConnectionConfig::RuntimeConnectionConfig(const ConnectionConfig& source) : config(source)
{
    ValidateMinUpdateTimeout(config);
    channelCount = uint8_t(config.ChannelSize());
    checksum = ConnectionConfigChecksum(config);
    maxTimerSpan = MaxTimerSpan(config);
}

RuntimeHostTopology::RuntimeHostTopology(const HostTopology& topology)
    : maxDefaultConnections(topology.m_MaxDefaultConnections), receivedPoolSize(topology.m_ReceivedPoolSize),
      sentMessagePoolSize(topology.m_SentMessagePoolSize),
      messagePoolSizeGrowthFactor(topology.m_MessagePoolSizeGrowthFactor)
{
    configs.reserve(topology.SpecialConfigs().size() + 1);
    configs.emplace_back(topology.DefaultConfig());
    for (const ConnectionConfig& special : topology.SpecialConfigs())
        configs.emplace_back(special);

    const uint32_t specials = uint32_t(topology.SpecialConfigs().size());
    slotCount = specials + maxDefaultConnections + 1u;
    channelCount = (maxDefaultConnections + 1u) * configs[0].channelCount;
    hostPacketSize = 0;
    timerSpan = 0;
    tick = configs[0].config.m_MinUpdateTimeout;
    for (size_t i = 0; i < configs.size(); ++i)
    {
        if (i > 0)
            channelCount += configs[i].channelCount;
        hostPacketSize = std::max(hostPacketSize, configs[i].config.m_PacketSize);
        timerSpan = std::max(timerSpan, configs[i].maxTimerSpan);
        tick = std::min(tick, configs[i].config.m_MinUpdateTimeout);
    }
}

const RuntimeConnectionConfig& RuntimeHostTopology::ConfigForSlot(uint32_t slot) const
{
    if (slot >= 1 && slot < configs.size())
        return configs[slot];
    return configs[0];
}
