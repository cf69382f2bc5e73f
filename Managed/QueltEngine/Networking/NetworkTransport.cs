// The multiplayer transport: configurations kept by native records (every
// setter goes through the transport's own checks), and the static calls on
// the one transport library that Init starts and Shutdown ends.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace QueltEngine.Networking
{
    public enum QosType
    {
        Unreliable = 0,
        UnreliableFragmented = 1,
        UnreliableSequenced = 2,
        Reliable = 3,
        ReliableFragmented = 4,
        ReliableSequenced = 5,
        StateUpdate = 6,
        ReliableStateUpdate = 7,
        AllCostDelivery = 8,
    }

    public enum NetworkError
    {
        Ok = 0,
        WrongHost = 1,
        WrongConnection = 2,
        WrongChannel = 3,
        NoResources = 4,
        BadMessage = 5,
        Timeout = 6,
        MessageToLong = 7,
        WrongOperation = 8,
        VersionMismatch = 9,
        CRCMismatch = 10,
    }

    public enum NetworkEventType
    {
        DataEvent = 0,
        ConnectEvent = 1,
        DisconnectEvent = 2,
        Nothing = 3,
        BroadcastEvent = 4,
    }

    public enum ReactorModel
    {
        SelectReactor = 0,
        FixRateReactor = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class ConnectionConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public ConnectionConfigInternal() { InitWrapper(); }
        ~ConnectionConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern byte AddChannel(int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetChannel(int i);
        public extern int ChannelSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitFragmentSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitResendTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitDisconnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitConnectTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMinUpdateTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitReducedPingTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitAllCostTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitNetworkDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitOverflowDropThreshold(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMaxConnectionAttempt(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitAckDelay(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMaxCombinedReliableMessageSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMaxCombinedReliableMessageCount(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMaxSentMessageQueueSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitIsAcksLong(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool InitUsePlatformSpecificProtocols(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class HostTopologyInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public HostTopologyInternal(ConnectionConfigInternal config, int maxDefaultConnections)
        {
            InitWrapper(config, maxDefaultConnections);
        }
        ~HostTopologyInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWrapper(ConnectionConfigInternal config, int maxDefaultConnections);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int AddSpecialConnectionConfigWrapper(ConnectionConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitReceivedPoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitSentMessagePoolSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMessagePoolSizeGrowthFactor(float value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }

    [StructLayout(LayoutKind.Sequential)]
    internal sealed class GlobalConfigInternal : IDisposable
    {
        internal IntPtr m_Ptr;

        public GlobalConfigInternal() { InitWrapper(); }
        ~GlobalConfigInternal() { Dispose(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void InitWrapper();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitThreadAwakeTimeout(uint value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitReactorModel(byte value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitReactorMaximumReceivedMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitReactorMaximumSentMessages(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InitMaxPacketSize(ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }

    // Delays and loss of a simulated link; this player refuses simulated
    // connections, so nothing reads them.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ConnectionSimulatorConfig : IDisposable
    {
        internal IntPtr m_Ptr;

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern ConnectionSimulatorConfig(int outMinDelay, int outAvgDelay, int inMinDelay, int inAvgDelay,
                                                float packetLossPercentage);
        ~ConnectionSimulatorConfig() { Dispose(); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }

    // How one connection behaves, with its channels. The values are checked
    // by the transport as they are set: a refused one raises.
    public class ConnectionConfig
    {
        readonly ConnectionConfigInternal m_Internal = new ConnectionConfigInternal();
        ushort m_PacketSize = 1500;
        ushort m_FragmentSize = 500;
        uint m_ResendTimeout = 1200;
        uint m_DisconnectTimeout = 2000;
        uint m_ConnectTimeout = 2000;
        uint m_MinUpdateTimeout = 10;
        uint m_PingTimeout = 500;
        uint m_ReducedPingTimeout = 100;
        uint m_AllCostTimeout = 20;
        byte m_NetworkDropThreshold = 5;
        byte m_OverflowDropThreshold = 5;
        byte m_MaxConnectionAttempt = 10;
        uint m_AckDelay = 33;
        ushort m_MaxCombinedReliableMessageSize = 100;
        ushort m_MaxCombinedReliableMessageCount = 10;
        ushort m_MaxSentMessageQueueSize = 1024;
        bool m_IsAcksLong;
        bool m_UsePlatformSpecificProtocols;

        internal ConnectionConfigInternal Internal
        {
            get { return m_Internal; }
        }

        public ushort PacketSize
        {
            get { return m_PacketSize; }
            set {
                m_Internal.InitPacketSize(value);
                m_PacketSize = value;
            }
        }
        public ushort FragmentSize
        {
            get { return m_FragmentSize; }
            set {
                m_Internal.InitFragmentSize(value);
                m_FragmentSize = value;
            }
        }
        public uint ResendTimeout
        {
            get { return m_ResendTimeout; }
            set {
                m_Internal.InitResendTimeout(value);
                m_ResendTimeout = value;
            }
        }
        public uint DisconnectTimeout
        {
            get { return m_DisconnectTimeout; }
            set {
                m_Internal.InitDisconnectTimeout(value);
                m_DisconnectTimeout = value;
            }
        }
        public uint ConnectTimeout
        {
            get { return m_ConnectTimeout; }
            set {
                m_Internal.InitConnectTimeout(value);
                m_ConnectTimeout = value;
            }
        }
        public uint MinUpdateTimeout
        {
            get { return m_MinUpdateTimeout; }
            set {
                m_Internal.InitMinUpdateTimeout(value);
                m_MinUpdateTimeout = value;
            }
        }
        public uint PingTimeout
        {
            get { return m_PingTimeout; }
            set {
                m_Internal.InitPingTimeout(value);
                m_PingTimeout = value;
            }
        }
        public uint ReducedPingTimeout
        {
            get { return m_ReducedPingTimeout; }
            set {
                m_Internal.InitReducedPingTimeout(value);
                m_ReducedPingTimeout = value;
            }
        }
        public uint AllCostTimeout
        {
            get { return m_AllCostTimeout; }
            set {
                m_Internal.InitAllCostTimeout(value);
                m_AllCostTimeout = value;
            }
        }
        public byte NetworkDropThreshold
        {
            get { return m_NetworkDropThreshold; }
            set {
                m_Internal.InitNetworkDropThreshold(value);
                m_NetworkDropThreshold = value;
            }
        }
        public byte OverflowDropThreshold
        {
            get { return m_OverflowDropThreshold; }
            set {
                m_Internal.InitOverflowDropThreshold(value);
                m_OverflowDropThreshold = value;
            }
        }
        public byte MaxConnectionAttempt
        {
            get { return m_MaxConnectionAttempt; }
            set {
                m_Internal.InitMaxConnectionAttempt(value);
                m_MaxConnectionAttempt = value;
            }
        }
        public uint AckDelay
        {
            get { return m_AckDelay; }
            set {
                m_Internal.InitAckDelay(value);
                m_AckDelay = value;
            }
        }
        public ushort MaxCombinedReliableMessageSize
        {
            get { return m_MaxCombinedReliableMessageSize; }
            set {
                m_Internal.InitMaxCombinedReliableMessageSize(value);
                m_MaxCombinedReliableMessageSize = value;
            }
        }
        public ushort MaxCombinedReliableMessageCount
        {
            get { return m_MaxCombinedReliableMessageCount; }
            set {
                m_Internal.InitMaxCombinedReliableMessageCount(value);
                m_MaxCombinedReliableMessageCount = value;
            }
        }
        public ushort MaxSentMessageQueueSize
        {
            get { return m_MaxSentMessageQueueSize; }
            set {
                m_Internal.InitMaxSentMessageQueueSize(value);
                m_MaxSentMessageQueueSize = value;
            }
        }
        public bool IsAcksLong
        {
            get { return m_IsAcksLong; }
            set {
                m_Internal.InitIsAcksLong(value);
                m_IsAcksLong = value;
            }
        }
        public bool UsePlatformSpecificProtocols
        {
            get { return m_UsePlatformSpecificProtocols; }
            set { m_UsePlatformSpecificProtocols = m_Internal.InitUsePlatformSpecificProtocols(value); }
        }

        // The new channel's id; past 255 channels it raises.
        public byte AddChannel(QosType value) { return m_Internal.AddChannel((int)value); }
        public QosType GetChannel(byte idx) { return (QosType)m_Internal.GetChannel(idx); }
        public int ChannelCount
        {
            get { return m_Internal.ChannelSize; }
        }
        public List<QosType> Channels
        {
            get {
                var channels = new List<QosType>();
                for (int i = 0; i < ChannelCount; ++i)
                    channels.Add((QosType)m_Internal.GetChannel(i));
                return channels;
            }
        }
    }

    // The connection slots of a host: a default configuration for most, and
    // special ones reached by their slot id.
    public class HostTopology
    {
        readonly HostTopologyInternal m_Internal;
        readonly ConnectionConfig m_DefaultConfig;
        readonly int m_MaxDefaultConnections;
        readonly List<ConnectionConfig> m_SpecialConfigs = new List<ConnectionConfig>();
        ushort m_ReceivedMessagePoolSize = 1024;
        ushort m_SentMessagePoolSize = 1024;
        float m_MessagePoolSizeGrowthFactor = 0.75f;

        // The default configuration is copied as it is now.
        public HostTopology(ConnectionConfig defaultConfig, int maxDefaultConnections)
        {
            if (defaultConfig == null)
                throw new NullReferenceException("config is not defined");
            m_DefaultConfig = defaultConfig;
            m_MaxDefaultConnections = maxDefaultConnections;
            m_Internal = new HostTopologyInternal(defaultConfig.Internal, maxDefaultConnections);
        }

        internal HostTopologyInternal Internal
        {
            get { return m_Internal; }
        }

        public ConnectionConfig DefaultConfig
        {
            get { return m_DefaultConfig; }
        }
        public int MaxDefaultConnections
        {
            get { return m_MaxDefaultConnections; }
        }
        public int SpecialConnectionConfigsCount
        {
            get { return m_SpecialConfigs.Count; }
        }
        public List<ConnectionConfig> SpecialConnectionConfigs
        {
            get { return m_SpecialConfigs; }
        }
        public ConnectionConfig GetSpecialConnectionConfig(int i) { return m_SpecialConfigs[i - 1]; }

        // The special slot's connection id.
        public int AddSpecialConnectionConfig(ConnectionConfig config)
        {
            if (config == null)
                throw new NullReferenceException("config is not defined");
            int id = m_Internal.AddSpecialConnectionConfigWrapper(config.Internal);
            if (id != 0)
                m_SpecialConfigs.Add(config);
            return id;
        }

        public ushort ReceivedMessagePoolSize
        {
            get { return m_ReceivedMessagePoolSize; }
            set {
                m_Internal.InitReceivedPoolSize(value);
                m_ReceivedMessagePoolSize = value;
            }
        }
        public ushort SentMessagePoolSize
        {
            get { return m_SentMessagePoolSize; }
            set {
                m_Internal.InitSentMessagePoolSize(value);
                m_SentMessagePoolSize = value;
            }
        }
        public float MessagePoolSizeGrowthFactor
        {
            get { return m_MessagePoolSizeGrowthFactor; }
            set {
                m_Internal.InitMessagePoolSizeGrowthFactor(value);
                m_MessagePoolSizeGrowthFactor = value;
            }
        }
    }

    // The library's thread and buffers, read by Init.
    public class GlobalConfig
    {
        readonly GlobalConfigInternal m_Internal = new GlobalConfigInternal();
        uint m_ThreadAwakeTimeout = 10;
        ReactorModel m_ReactorModel = ReactorModel.SelectReactor;
        ushort m_ReactorMaximumReceivedMessages = 1024;
        ushort m_ReactorMaximumSentMessages = 1024;
        ushort m_MaxPacketSize = 2000;

        internal GlobalConfigInternal Internal
        {
            get { return m_Internal; }
        }

        public uint ThreadAwakeTimeout
        {
            get { return m_ThreadAwakeTimeout; }
            set {
                m_Internal.InitThreadAwakeTimeout(value);
                m_ThreadAwakeTimeout = value;
            }
        }
        public ReactorModel ReactorModel
        {
            get { return m_ReactorModel; }
            set {
                m_Internal.InitReactorModel((byte)value);
                m_ReactorModel = value;
            }
        }
        public ushort ReactorMaximumReceivedMessages
        {
            get { return m_ReactorMaximumReceivedMessages; }
            set {
                m_Internal.InitReactorMaximumReceivedMessages(value);
                m_ReactorMaximumReceivedMessages = value;
            }
        }
        public ushort ReactorMaximumSentMessages
        {
            get { return m_ReactorMaximumSentMessages; }
            set {
                m_Internal.InitReactorMaximumSentMessages(value);
                m_ReactorMaximumSentMessages = value;
            }
        }
        public ushort MaxPacketSize
        {
            get { return m_MaxPacketSize; }
            set {
                m_Internal.InitMaxPacketSize(value);
                m_MaxPacketSize = value;
            }
        }
    }

    public sealed class NetworkTransport
    {
        NetworkTransport() {}

        public static void Init() { InitWithNoParameters(); }
        public static void Init(GlobalConfig config) { InitWithParameters(config != null ? config.Internal : null); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitWithNoParameters();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void InitWithParameters(GlobalConfigInternal config);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Shutdown();
        public static extern bool IsStarted
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddSceneId(int id);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNextSceneId();

        // The host id, or -1 (the reason is in the log). Without an address
        // the host listens on every interface.
        public static int AddHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal record = topology != null ? topology.Internal : null;
            if (ip == null)
                return AddHostWrapperWithoutIp(record, port, 0, 0);
            return AddHostWrapper(record, ip, port, 0, 0);
        }
        public static int AddHost(HostTopology topology, int port) { return AddHost(topology, port, null); }
        public static int AddHost(HostTopology topology) { return AddHost(topology, 0, null); }
        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout, int port,
                                               string ip)
        {
            HostTopologyInternal record = topology != null ? topology.Internal : null;
            if (ip == null)
                return AddHostWrapperWithoutIp(record, port, minTimeout, maxTimeout);
            return AddHostWrapper(record, ip, port, minTimeout, maxTimeout);
        }
        public static int AddHostWithSimulator(HostTopology topology, int minTimeout, int maxTimeout, int port)
        {
            return AddHostWithSimulator(topology, minTimeout, maxTimeout, port, null);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddHostWrapper(HostTopologyInternal topologyInt, string ip, int port, int minTimeout,
                                         int maxTimeout);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port, int minTimeout,
                                                  int maxTimeout);

        // True when the removal is done or under way.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool RemoveHost(int hostId);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetMaxPacketSize();

        // The connection id (0 on failure, with the reason in error). The
        // connect or disconnect event reaches Receive later.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Connect(int hostId, string address, int port, int exeptionConnectionId,
                                         out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Disconnect(int hostId, int connectionId, out byte error);

        // Queues the first size bytes of buffer; false with the reason in error.
        public static bool Send(int hostId, int connectionId, int channelId, byte[] buffer, int size, out byte error)
        {
            if (buffer == null)
                throw new NullReferenceException("send buffer is not initialized");
            error = 0;
            return SendWrapper(hostId, connectionId, channelId, buffer, size, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool SendWrapper(int hostId, int connectionId, int channelId, byte[] buffer, int size,
                                       out byte error);

        // One event of any host: data copied into buffer, a connect or
        // disconnect, a broadcast, or Nothing.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType Receive(out int hostId, out int connectionId, out int channelId,
                                                      byte[] buffer, int bufferSize, out int receivedSize,
                                                      out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType ReceiveFromHost(int hostId, out int connectionId, out int channelId,
                                                              byte[] buffer, int bufferSize, out int receivedSize,
                                                              out byte error);

        // The one web socket server (host id 65534), or -1.
        public static int AddWebsocketHost(HostTopology topology, int port, string ip)
        {
            HostTopologyInternal record = topology != null ? topology.Internal : null;
            if (ip == null)
                return AddWsHostWrapperWithoutIp(record, port);
            return AddWsHostWrapper(record, ip, port);
        }
        public static int AddWebsocketHost(HostTopology topology, int port)
        {
            return AddWebsocketHost(topology, port, null);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddWsHostWrapper(HostTopologyInternal topologyInt, string ip, int port);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int AddWsHostWrapperWithoutIp(HostTopologyInternal topologyInt, int port);

        // One message prepared once, queued on many connections without a
        // copy; Send and Receive on the host wait until it is finished.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool StartSendMulticast(int hostId, int channelId, byte[] buffer, int size,
                                                     out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool SendMulticast(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool FinishSendMulticast(int hostId, out byte error);

        // Announces the game on the local network every timeout ms, with the
        // port of hostId's socket; listeners with the same credentials see it
        // as a broadcast event.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool StartBroadcastDiscovery(int hostId, int broadcastPort, int key, int version,
                                                          int subversion, byte[] buffer, int size, int timeout,
                                                          out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StopBroadcastDiscovery();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsBroadcastDiscoveryRunning();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetBroadcastCredentials(int hostId, int key, int version, int subversion,
                                                          out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetBroadcastConnectionInfo(int hostId, out int port, out byte error);
        public static void GetBroadcastConnectionInfo(int hostId, out string address, out int port, out byte error)
        {
            address = GetBroadcastConnectionInfo(hostId, out port, out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void GetBroadcastConnectionMessage(int hostId, byte[] buffer, int bufferSize,
                                                                out int receivedSize, out byte error);

        // Asset ids do not exist in the player: always empty.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetAssetId(QueltEngine.GameObject go);
        // A socket address of the system's own layout, family 2 or 23 first.
        public static int ConnectEndPoint(int hostId, IntPtr sockAddrStorage, int sockAddrStorageLen,
                                          int exceptionConnectionId, out byte error)
        {
            return Internal_ConnectEndPoint(hostId, sockAddrStorage, sockAddrStorageLen, exceptionConnectionId,
                                            out error);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int Internal_ConnectEndPoint(int hostId, IntPtr sockAddrStorage, int sockAddrStorageLen,
                                                   int exceptionConnectionId, out byte error);
        // Simulated connections are refused in this player: always 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectWithSimulator(int hostId, string address, int port, int exeptionConnectionId,
                                                      out byte error, ConnectionSimulatorConfig conf);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCurrentIncomingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCurrentOutgoingMessageAmount();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetCurrentRtt(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNetworkLostPacketNum(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetPacketSentRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRemotePacketReceivedRate(int hostId, int connectionId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetRemoteDelayTimeMS(int hostId, int connectionId, int remoteTime, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetConnectionInfo(int hostId, int connectionId, out int port, out ulong network,
                                                      out ushort dstNode, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNetIOTimeuS();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetNetworkTimestamp();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetPacketStat(int direction, int packetStatId, int value);

        // Connections through a relay server, and the host's registration there.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ConnectToNetworkPeer(int hostId, string address, int port, int exceptionConnectionId,
                                                      int relaySlotId, ulong network, ulong source, ushort node,
                                                      int bytesPerSec, float bucketSizeFactor, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ConnectAsNetworkHost(int hostId, string address, int port, ulong network,
                                                       ulong source, ushort node, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DisconnectNetworkHost(int hostId, out byte error);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NetworkEventType ReceiveRelayEventFromHost(int hostId, out byte error);
    }
}
