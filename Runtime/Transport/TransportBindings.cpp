/*
 * Connects the managed networking classes to native configuration records and to the
 * TransportLibrary. A managed wrapper carries a pointer to its native record: the Init call
 * creates it, the setters write through it and Dispose frees it. Transport calls fetch the
 * library, check and convert their arguments, keep the result in a local and copy it to the
 * caller's error byte. Scripts must call Init before those calls, and build a connection config
 * before the topology that takes it and a topology before adding a host. The table near the end
 * maps managed names to these functions, and RegisterModule_QNET hands its registration to the
 * module manager.
 */
#include "Runtime/Transport/TransportBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Transport/TransportLibrary.h"

namespace
{
// Passed as an argument to a "%s" format, so the text itself is not read as a format string.
const char kNotInitialized[] =
    "Before using the library you should call Init() and do not forget to call Shutdown() afterwards";

// The record of a wrapper; a null wrapper or record raises "GetRef".
template <typename T> T& Record(ScriptingObjectPtr self)
{
    void* native = Scripting::GetNativeHandlePtr(self);
    if (native == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Relies on the raise above not returning. The handle carries no type, so T must be the type
    // that the wrapper's Init call stored; a wrong T compiles and reads foreign memory.
    return *static_cast<T*>(native);
}

// For callers that give null a meaning of their own: the Dispose functions return quietly,
// InitWithParameters passes the null on, and the topology functions raise their own errors.
template <typename T> T* RecordOrNull(ScriptingObjectPtr wrapper)
{
    return static_cast<T*>(Scripting::GetNativeHandlePtr(wrapper));
}

// Looks the library up on each call instead of keeping a pointer, because Shutdown may have ended
// it since the last one. Functions that build a UTF-8 text call this first, as it can raise.
TransportLibrary& Library()
{
    TransportLibrary* library = TransportLibrary::Get();
    if (library == nullptr)
        Scripting::RaiseNullException("%s", kNotInitialized);
    return *library;
}

// Ports beyond 16 bits would wrap onto another port silently.
uint16_t CheckedPort(int port)
{
    // A plain conversion would turn 65537 into port 1 and -1 into port 65535. Both ends of the
    // range pass, so port 0 reaches the library.
    if (port < 0 || port > 65535)
        Scripting::RaiseArgumentOutOfRangeException("port {%d} is out of range [0, 65535]", port);
    return uint16_t(port);
}

// The next id to hand out. Init and Shutdown do not reset it, so ids keep rising over restarts of
// the library. It is a plain variable without a lock, so AddSceneId and GetNextSceneId must not
// run at the same time.
int32_t gSceneIdCounter = 1;

// Filled by position in ConnectionSimulatorConfig_ctor, so the order of the fields is the order of
// the managed constructor's arguments. It must stay trivially destructible, because
// PlainRecord_Dispose frees it without running a destructor.
struct SimulatorConfig
{
    int32_t outMinDelay;
    int32_t outAvgDelay;
    int32_t inMinDelay;
    int32_t inAvgDelay;
    float packetLossPercentage;
};

// ConnectionSimulatorConfig.
void ConnectionSimulatorConfig_ctor(ScriptingObjectPtr self, int32_t a, int32_t b, int32_t c, int32_t d, float loss)
{
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(SimulatorConfig, kMemQnet)(SimulatorConfig{a, b, c, d, loss}));
}

// ConnectionSimulatorConfig and GlobalConfigInternal: one body for both.
void PlainRecord_Dispose(ScriptingObjectPtr self)
{
    // Kept untyped on purpose of sharing: the function does not know which of the two records it
    // holds. A member that owns memory, added to either record, would leak here and would call for
    // a typed Dispose such as ConnectionConfig_Dispose.
    void* native = Scripting::GetNativeHandlePtr(self);
    if (native == nullptr)
        return;
    // Cleared before the memory goes, so a second Dispose finds null and returns, and a later
    // setter raises instead of writing to freed memory.
    Scripting::SetNativeHandlePtr(self, nullptr);
    // Both records are trivially destructible.
    QUELT_FREE(kMemQnet, native);
}

// ConnectionConfigInternal.
void ConnectionConfig_InitWrapper(ScriptingObjectPtr self)
{
    // Stores over the handle without looking at its old value, so it has to run once per wrapper.
    // The record belongs to the wrapper until ConnectionConfig_Dispose.
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(ConnectionConfig, kMemQnet)());
}

// Returns the new channel's id, which is also the index that GetChannel accepts. A full config is
// reported by kInvalidChannelId, which becomes an exception here so that scripts do not take it
// for a real channel.
uint8_t ConnectionConfig_AddChannel(ScriptingObjectPtr self, int32_t qos)
{
    ConnectionConfig& config = Record<ConnectionConfig>(self);
    const uint8_t id = config.AddChannel(uint8_t(qos));
    if (id == kInvalidChannelId)
        Scripting::RaiseOutOfRangeException("exceeded channel limit, maximum allowed channels is 255");
    return id;
}

// Valid ids run from 0 to ChannelSize - 1: with three channels 2 passes and 3 raises, and with
// none every id raises.
int32_t ConnectionConfig_GetChannel(ScriptingObjectPtr self, int32_t id)
{
    ConnectionConfig& config = Record<ConnectionConfig>(self);
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (id < 0 || uint32_t(id) >= config.ChannelSize())
        Scripting::RaiseOutOfRangeException("requested channel greater than channel size");
    return config.GetChannel(uint32_t(id));
}

int32_t ConnectionConfig_get_ChannelSize(ScriptingObjectPtr self)
{
    return int32_t(Record<ConnectionConfig>(self).ChannelSize());
}

// Written by hand because SetPacketSize can refuse a value, while the setters generated below
// store theirs unchecked. A refusal reaches the script as an exception.
void ConnectionConfig_InitPacketSize(ScriptingObjectPtr self, uint16_t value)
{
    if (!Record<ConnectionConfig>(self).SetPacketSize(value))
        Scripting::RaiseOutOfRangeException("PacketSize is too small");
}

// Generates a setter that raises on a null wrapper or record and otherwise stores the value as
// given. Type has to agree with both the field and the managed parameter: the function is later
// registered as a bare pointer, so a mismatch with the managed side is not caught at compile time.
#define QUELT_CONFIG_SETTER(Name, Type, Field)                                                                         \
    void ConnectionConfig_##Name(ScriptingObjectPtr self, Type value)                                                  \
    {                                                                                                                  \
        Record<ConnectionConfig>(self).Field = value;                                                                  \
    }
// This line defines ConnectionConfig_InitFragmentSize, the name used in the table at the end. A
// new setter needs a line here and a row there.
QUELT_CONFIG_SETTER(InitFragmentSize, uint16_t, m_FragmentSize)
QUELT_CONFIG_SETTER(InitResendTimeout, uint32_t, m_ResendTimeout)
QUELT_CONFIG_SETTER(InitDisconnectTimeout, uint32_t, m_DisconnectTimeout)
QUELT_CONFIG_SETTER(InitConnectTimeout, uint32_t, m_ConnectTimeout)
QUELT_CONFIG_SETTER(InitMinUpdateTimeout, uint32_t, m_MinUpdateTimeout)
QUELT_CONFIG_SETTER(InitPingTimeout, uint32_t, m_PingTimeout)
QUELT_CONFIG_SETTER(InitReducedPingTimeout, uint32_t, m_ReducedPingTimeout)
QUELT_CONFIG_SETTER(InitAllCostTimeout, uint32_t, m_AllCostTimeout)
QUELT_CONFIG_SETTER(InitNetworkDropThreshold, uint8_t, m_NetworkDropThreshold)
QUELT_CONFIG_SETTER(InitOverflowDropThreshold, uint8_t, m_OverflowDropThreshold)
QUELT_CONFIG_SETTER(InitMaxConnectionAttempt, uint8_t, m_MaxConnectionAttempt)
QUELT_CONFIG_SETTER(InitAckDelay, uint32_t, m_AckDelay)
QUELT_CONFIG_SETTER(InitMaxCombinedReliableMessageSize, uint16_t, m_MaxCombinedReliableMessageSize)
QUELT_CONFIG_SETTER(InitMaxCombinedReliableMessageCount, uint16_t, m_MaxCombinedReliableMessageCount)
QUELT_CONFIG_SETTER(InitMaxSentMessageQueueSize, uint16_t, m_MaxSentMessageQueueSize)
#undef QUELT_CONFIG_SETTER

void ConnectionConfig_InitIsAcksLong(ScriptingObjectPtr self, uint8_t value)
{
    // Goes through the config's own setter instead of writing a field. A nonzero byte counts as
    // true.
    Record<ConnectionConfig>(self).SetIsAcksLong(value != 0);
}

// Hands back the value as stored, not as given: 5 is stored and returned as 1.
uint8_t ConnectionConfig_InitUsePlatformSpecificProtocols(ScriptingObjectPtr self, uint8_t value)
{
    ConnectionConfig& config = Record<ConnectionConfig>(self);
    config.m_UsePlatformSpecificProtocols = value != 0 ? 1 : 0;
    return config.m_UsePlatformSpecificProtocols;
}

// Clears the handle before deleting, for the same reason as PlainRecord_Dispose, but deletes
// through the typed pointer so that the config's destructor runs. A wrapper with no record is left
// alone, so repeated calls do no harm.
void ConnectionConfig_Dispose(ScriptingObjectPtr self)
{
    ConnectionConfig* config = RecordOrNull<ConnectionConfig>(self);
    if (config == nullptr)
        return;
    Scripting::SetNativeHandlePtr(self, nullptr);
    QUELT_DELETE(config, kMemQnet);
}

// HostTopologyInternal.
void HostTopology_InitWrapper(ScriptingObjectPtr self, ScriptingObjectPtr defaultConfig, int32_t maxConnections)
{
    // Fetched as a pointer so that null can be tested, then raised with the same text as in
    // Record.
    ConnectionConfig* config = RecordOrNull<ConnectionConfig>(defaultConfig);
    if (config == nullptr)
        Scripting::RaiseNullException("GetRef");
    // Tested while the value is still an int, since 65536 would become 0 connections after the
    // cast. Both checks come before the allocation, so a raise leaves no record without an owner.
    if (maxConnections < 0 || maxConnections > 65535)
        Scripting::RaiseArgumentOutOfRangeException("maxDefaultConnections {%d} is out of range [0, 65535]",
                                                    maxConnections);
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(HostTopology, kMemQnet)(*config, uint16_t(maxConnections)));
}

// Checks the topology first and the config second, and both raise the same "GetRef" text. The
// return value is the one AddSpecialConnectionConfig gives.
int32_t HostTopology_AddSpecialConnectionConfigWrapper(ScriptingObjectPtr self, ScriptingObjectPtr config)
{
    HostTopology& topology = Record<HostTopology>(self);
    ConnectionConfig* special = RecordOrNull<ConnectionConfig>(config);
    if (special == nullptr)
        Scripting::RaiseNullException("GetRef");
    return topology.AddSpecialConnectionConfig(*special);
}

// This setter and the two after it store the value unchecked in the topology's record. They raise
// if the wrapper has none, for instance after Dispose.
void HostTopology_InitReceivedPoolSize(ScriptingObjectPtr self, uint16_t value)
{
    Record<HostTopology>(self).m_ReceivedPoolSize = value;
}

void HostTopology_InitSentMessagePoolSize(ScriptingObjectPtr self, uint16_t value)
{
    Record<HostTopology>(self).m_SentMessagePoolSize = value;
}

void HostTopology_InitMessagePoolSizeGrowthFactor(ScriptingObjectPtr self, float value)
{
    Record<HostTopology>(self).m_MessagePoolSizeGrowthFactor = value;
}

// Frees the topology's record alone and leaves the wrappers of the configs untouched; those have
// their own Dispose.
void HostTopology_Dispose(ScriptingObjectPtr self)
{
    HostTopology* topology = RecordOrNull<HostTopology>(self);
    if (topology == nullptr)
        return;
    Scripting::SetNativeHandlePtr(self, nullptr);
    QUELT_DELETE(topology, kMemQnet);
}

// GlobalConfigInternal.
void GlobalConfig_InitWrapper(ScriptingObjectPtr self)
{
    // Freed by PlainRecord_Dispose, which names the same memory label, kMemQnet. A change of the
    // label here needs the same change there.
    Scripting::SetNativeHandlePtr(self, QUELT_NEW(GlobalConfig, kMemQnet)());
}
// Like the other GlobalConfig setters it changes the record alone. The library gets to see the
// record when the script passes it to InitWithParameters, so the values have to be set before that
// call.
void GlobalConfig_InitThreadAwakeTimeout(ScriptingObjectPtr self, uint32_t value)
{
    Record<GlobalConfig>(self).m_ThreadAwakeTimeout = value;
}
void GlobalConfig_InitReactorModel(ScriptingObjectPtr self, uint8_t value)
{
    Record<GlobalConfig>(self).m_ReactorModel = value;
}
void GlobalConfig_InitReactorMaximumReceivedMessages(ScriptingObjectPtr self, uint16_t value)
{
    Record<GlobalConfig>(self).m_ReactorMaximumReceivedMessages = value;
}
void GlobalConfig_InitReactorMaximumSentMessages(ScriptingObjectPtr self, uint16_t value)
{
    Record<GlobalConfig>(self).m_ReactorMaximumSentMessages = value;
}
void GlobalConfig_InitMaxPacketSize(ScriptingObjectPtr self, uint16_t value)
{
    Record<GlobalConfig>(self).m_MaxPacketSize = value;
}

// NetworkTransport.
void NetworkTransport_InitWithNoParameters()
{
    TransportLibrary::Init(nullptr);
}

// A null config, or a wrapper without a record, does not raise: it passes nullptr and so acts
// exactly like InitWithNoParameters.
void NetworkTransport_InitWithParameters(ScriptingObjectPtr config)
{
    TransportLibrary::Init(RecordOrNull<GlobalConfig>(config));
}

// Calls the static function directly instead of going through Library(), so shutting down without
// a prior Init does not raise the not-initialized error here.
void NetworkTransport_Shutdown()
{
    TransportLibrary::Shutdown();
}

// Also avoids Library(), which lets a script ask before Init without getting an exception.
uint8_t NetworkTransport_get_IsStarted()
{
    return TransportLibrary::IsStarted() ? 1 : 0;
}

// Moves the counter past an id already in use and does not move it back. With the counter at 1,
// adding 5 sets it to 6, and adding 3 afterwards changes nothing.
void NetworkTransport_AddSceneId(int32_t id)
{
    // Unsigned steps: the counter wraps past 2^31 instead of overflowing.
    if (id > gSceneIdCounter)
        gSceneIdCounter = int32_t(uint32_t(id) + 1u);
}

// Returns the current value and steps past it: at 6 it returns 6 and leaves 7. The value after
// 2147483647 is -2147483648.
int32_t NetworkTransport_GetNextSceneId()
{
    const int32_t id = gSceneIdCounter;
    gSceneIdCounter = int32_t(uint32_t(id) + 1u);
    return id;
}

// Used by the functions that add a host, so that a missing topology gives a message about the
// topology instead of the general "GetRef".
const HostTopology& TopologyOrRaise(ScriptingObjectPtr topology)
{
    HostTopology* record = RecordOrNull<HostTopology>(topology);
    if (record == nullptr)
        Scripting::RaiseNullException("topology is not defined");
    return *record;
}

// The order of the steps matters. The library, the topology and the port are checked first because
// each of them can raise, and the UTF-8 copy of the address is made last.
int32_t NetworkTransport_AddHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr managedAddress, int32_t port,
                                        int32_t simulatorMin, int32_t simulatorMax)
{
    const ICallString address(managedAddress);
    TransportLibrary& library = Library();
    const HostTopology& record = TopologyOrRaise(topology);
    // Kept in a local instead of being computed in the call below, where a bad port would raise
    // after the text exists.
    const uint16_t checkedPort = CheckedPort(port);
    // A raise past this point would leak the text: nothing raises below.
    QueltStr text = address.AsUTF8();
    // A null managed string is passed as nullptr, so the library can tell it from an empty one.
    // The text has to stay alive until the call returns, because c_str() points into it.
    return library.AddHost(record, address.IsNull() ? nullptr : text.c_str(), checkedPort, simulatorMin, simulatorMax);
}

// There is no address text to leak here, so the port check may raise from inside the argument
// list.
int32_t NetworkTransport_AddHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port, int32_t simulatorMin,
                                                 int32_t simulatorMax)
{
    TransportLibrary& library = Library();
    const HostTopology& record = TopologyOrRaise(topology);
    return library.AddHost(record, nullptr, CheckedPort(port), simulatorMin, simulatorMax);
}

// Booleans cross to the managed side as a byte holding 1 or 0, here and in the other functions
// that report success.
uint8_t NetworkTransport_RemoveHost(int32_t hostId)
{
    return Library().RemoveHost(hostId) ? 1 : 0;
}

int32_t NetworkTransport_GetMaxPacketSize()
{
    return Library().GetMaxPacketSize();
}

// Returns the connection id widened to an int, with the outcome in the error byte. Unlike the
// functions that add a host, it passes the port on as an int without checking it here.
int32_t NetworkTransport_Connect(int32_t hostId, ScriptingStringPtr managedAddress, int32_t port, int32_t requested,
                                 uint8_t* error)
{
    const ICallString address(managedAddress);
    TransportLibrary& library = Library();
    // Made after Library(), the last call here that raises by itself.
    QueltStr text = address.AsUTF8();
    uint8_t result = kTransportOk;
    // A requested id outside the 16-bit range becomes 65535 instead of being cut off: 70000 would
    // otherwise turn into 4464, a different id that looks valid. -1 also gives 65535.
    const uint16_t id = library.Connect(hostId, address.IsNull() ? nullptr : text.c_str(), port,
                                        uint16_t(requested < 0 || requested > 65535 ? 65535 : requested), result);
    *error = result;
    return id;
}

uint8_t NetworkTransport_Disconnect(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t result = kTransportOk;
    bool done = false;
    // Without this test 65539 would be cut to 3 and close another connection. The library is not
    // called for such an id; the caller gets kTransportBadConnection and a return value of 0.
    if (connectionId < 0 || connectionId > 65535)
        result = kTransportBadConnection;
    else
        done = library.Disconnect(hostId, uint16_t(connectionId), result);
    *error = result;
    return done ? 1 : 0;
}

// The bytes of a managed byte array, of which the first count are used: a
// count past the array would read or write beyond it.
uint8_t* ArrayBytes(ScriptingArrayPtr array, int32_t count)
{
    // A null array skips the check of the count and yields null. Callers that pass a size along
    // must allow for that, as the receive functions do by passing 0.
    if (array == nullptr)
        return nullptr;
    const int64_t length = Scripting::GetArrayLength(array);
    // The count may equal the length: for an array of 8 bytes 8 passes and 9 raises. The exception
    // leaves the caller's error byte unwritten, since the callers store it after this call.
    if (count < 0 || count > length)
        Scripting::RaiseArgumentOutOfRangeException("size {%d} is out of the array's range [0, %lld]", count,
                                                    static_cast<long long>(length));
    // Points at the array's own storage, element 0 with an element size of 1. No copy is made
    // here, so what the library writes through it lands directly in the script's buffer.
    return static_cast<uint8_t*>(Scripting::GetArrayElementPtr(array, 0, 1));
}

// Connection and channel are tested in that order, so if both are out of range the error names the
// connection. In either case Send is not called and the result is 0.
uint8_t NetworkTransport_SendWrapper(int32_t hostId, int32_t connectionId, int32_t channelId, ScriptingArrayPtr bytes,
                                     int32_t size, uint8_t* error)
{
    TransportLibrary& library = Library();
    // A negative size is checked as 0, so it does not raise here, and it goes on to Send
    // unchanged.
    const uint8_t* data = ArrayBytes(bytes, size < 0 ? 0 : size);
    // Starts from the caller's value, not from kTransportOk as in Connect. If Send leaves the
    // result alone, the error byte keeps what the script had in it.
    uint8_t result = *error;
    bool sent = false;
    if (connectionId < 0 || connectionId > 65535)
        result = kTransportBadConnection;
    else if (channelId < 0 || channelId > 255)
        result = kTransportBadChannel;
    else
        sent = library.Send(hostId, uint16_t(connectionId), uint8_t(channelId), data, size, result);
    *error = result;
    return sent ? 1 : 0;
}

// The return value is the event type, and the outputs are filled to match it. The locals have the
// library's types, and the 16-bit connection and 8-bit channel are widened on the way out.
int32_t NetworkTransport_Receive(int32_t* hostId, int32_t* connectionId, int32_t* channelId, ScriptingArrayPtr buffer,
                                 int32_t size, int32_t* received, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t* data = ArrayBytes(buffer, size < 0 ? 0 : size);
    // The host is passed in and out: the library gets the script's current value and may replace
    // it.
    int host = *hostId;
    uint16_t connection = 0;
    uint8_t channel = 0;
    int got = 0;
    uint8_t result = *error;
    // A null buffer is offered with size 0, whatever size the script gave, so the library is not
    // told of room that does not exist.
    const TransportEventType type =
        library.Receive(host, connection, channel, data, data != nullptr ? size : 0, got, result);
    *error = result;
    // Without an event the ids and the received count keep the caller's values. The error byte is
    // written in both cases, so the script should look at the returned type before using the other
    // outputs.
    if (type != kEventNone)
    {
        *hostId = host;
        *connectionId = connection;
        *channelId = channel;
        *received = got;
    }
    return type;
}

// Like Receive, but the host is chosen by the caller and is not an output. The rules for a null
// buffer, for the error byte and for outputs without an event are the same.
int32_t NetworkTransport_ReceiveFromHost(int32_t hostId, int32_t* connectionId, int32_t* channelId,
                                         ScriptingArrayPtr buffer, int32_t size, int32_t* received, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t* data = ArrayBytes(buffer, size < 0 ? 0 : size);
    uint16_t connection = 0;
    uint8_t channel = 0;
    int got = 0;
    uint8_t result = *error;
    const TransportEventType type =
        library.ReceiveFromHost(hostId, connection, channel, data, data != nullptr ? size : 0, got, result);
    *error = result;
    if (type != kEventNone)
    {
        *connectionId = connection;
        *channelId = channel;
        *received = got;
    }
    return type;
}

// The payload may be null, in which case its size is passed as 0. The port goes on as an int; the
// 16-bit check made for new hosts is not applied here.
uint8_t NetworkTransport_StartBroadcastDiscovery(int32_t hostId, int32_t port, int32_t key, int32_t version,
                                                 int32_t subversion, ScriptingArrayPtr payload, int32_t size,
                                                 int32_t timeout, uint8_t* error)
{
    TransportLibrary& library = Library();
    const uint8_t* data = ArrayBytes(payload, size < 0 ? 0 : size);
    uint8_t result = kTransportOk;
    const bool started = library.StartBroadcastDiscovery(hostId, port, key, version, subversion, data,
                                                         data != nullptr ? size : 0, timeout, result);
    *error = result;
    return started ? 1 : 0;
}

void NetworkTransport_StopBroadcastDiscovery()
{
    Library().StopBroadcastDiscovery();
}

uint8_t NetworkTransport_IsBroadcastDiscoveryRunning()
{
    return Library().IsBroadcastDiscoveryRunning() ? 1 : 0;
}

void NetworkTransport_SetBroadcastCredentials(int32_t hostId, int32_t key, int32_t version, int32_t subversion,
                                              uint8_t* error)
{
    // Starts at kTransportOk, so the error byte does not carry over an older failure from the
    // script. Library() may still raise on the next line, and then the byte stays as it was.
    uint8_t result = kTransportOk;
    Library().SetBroadcastCredentials(hostId, key, version, subversion, result);
    *error = result;
}

ScriptingStringPtr NetworkTransport_GetBroadcastConnectionInfo(int32_t hostId, int32_t* port, uint8_t* error)
{
    TransportLibrary& library = Library();
    char text[255];
    uint8_t result = kTransportOk;
    *port = library.GetBroadcastConnectionInfo(hostId, text, sizeof(text), result);
    *error = result;
    return Scripting::NewManagedString(text);
}

// Unlike the receive functions it has no event type to signal that nothing came, so it writes the
// count in every case. The count stays 0 if the library does not set it.
void NetworkTransport_GetBroadcastConnectionMessage(int32_t hostId, ScriptingArrayPtr buffer, int32_t size,
                                                    int32_t* received, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t* data = ArrayBytes(buffer, size < 0 ? 0 : size);
    int got = 0;
    uint8_t result = kTransportOk;
    library.GetBroadcastConnectionMessage(hostId, data, data != nullptr ? size : 0, got, result);
    *received = got;
    *error = result;
}

// First of three steps: this one takes the host, channel and bytes, SendMulticast is then called
// per connection and carries no bytes of its own, and FinishSendMulticast ends the round for the
// host. A channel outside 0 to 255 is refused before the library is called, as the cast would turn
// 256 into channel 0.
uint8_t NetworkTransport_StartSendMulticast(int32_t hostId, int32_t channelId, ScriptingArrayPtr bytes, int32_t size,
                                            uint8_t* error)
{
    TransportLibrary& library = Library();
    const uint8_t* data = ArrayBytes(bytes, size < 0 ? 0 : size);
    uint8_t result = *error;
    bool prepared = false;
    if (channelId < 0 || channelId > 255)
        result = kTransportBadChannel;
    else
        prepared = library.StartSendMulticast(hostId, uint8_t(channelId), data, size, result);
    *error = result;
    return prepared ? 1 : 0;
}

// Names a single receiver for the message given to StartSendMulticast. The error byte starts from
// the caller's value, so a script that reuses one variable over a series of calls does not have it
// reset here.
uint8_t NetworkTransport_SendMulticast(int32_t hostId, int32_t connectionId, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t result = *error;
    bool queued = false;
    if (connectionId < 0 || connectionId > 65535)
        result = kTransportBadConnection;
    else
        queued = library.SendMulticast(hostId, uint16_t(connectionId), result);
    *error = result;
    return queued ? 1 : 0;
}

// Ends what StartSendMulticast began on this host. The result starts at kTransportOk here, not at
// the caller's value as in the two steps before it.
uint8_t NetworkTransport_FinishSendMulticast(int32_t hostId, uint8_t* error)
{
    uint8_t result = kTransportOk;
    const bool done = Library().FinishSendMulticast(hostId, result);
    *error = result;
    return done ? 1 : 0;
}

// Follows the same order as AddHostWrapper, with the text created after the checks that can raise.
// It takes no simulator delays.
int32_t NetworkTransport_AddWsHostWrapper(ScriptingObjectPtr topology, ScriptingStringPtr managedAddress, int32_t port)
{
    const ICallString address(managedAddress);
    TransportLibrary& library = Library();
    const HostTopology& record = TopologyOrRaise(topology);
    const uint16_t checkedPort = CheckedPort(port);
    QueltStr text = address.AsUTF8();
    return library.AddWsHost(record, address.IsNull() ? nullptr : text.c_str(), checkedPort);
}

int32_t NetworkTransport_AddWsHostWrapperWithoutIp(ScriptingObjectPtr topology, int32_t port)
{
    TransportLibrary& library = Library();
    const HostTopology& record = TopologyOrRaise(topology);
    return library.AddWsHost(record, nullptr, CheckedPort(port));
}

ScriptingStringPtr NetworkTransport_GetAssetId(ScriptingObjectPtr)
{
    // Asset ids do not exist in the player.
    return Scripting::NewManagedString("");
}

// Takes the end point as raw bytes with a length instead of text and a port. The memory belongs to
// the caller, and this function passes the pointer on without reading it.
int32_t NetworkTransport_Internal_ConnectEndPoint(int32_t hostId, const void* address, int32_t length,
                                                  int32_t requested, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t result = kTransportOk;
    // A negative length becomes 0, where a bare cast would make -1 a length of 4294967295. The
    // requested id is clamped to 65535 as in Connect.
    const uint16_t id =
        library.ConnectEndPoint(hostId, address, length < 0 ? 0u : uint32_t(length),
                                uint16_t(requested < 0 || requested > 65535 ? 65535 : requested), result);
    *error = result;
    return id;
}

int32_t NetworkTransport_ConnectWithSimulator(int32_t, ScriptingStringPtr, int32_t, int32_t, uint8_t*,
                                              ScriptingObjectPtr)
{
    // Called for its check alone: before Init the script gets the usual exception instead of the
    // log line below.
    Library();
    TransportLog(kLogModeError, "network simulation allowed only for editor or developer build or in debug mode only");
    return 0;
}

int32_t NetworkTransport_GetCurrentIncomingMessageAmount()
{
    return int32_t(Library().GetCurrentIncomingMessageAmount());
}

int32_t NetworkTransport_GetCurrentOutgoingMessageAmount()
{
    return int32_t(Library().GetCurrentOutgoingMessageAmount());
}

// The statistics of one connection: one body per figure.
#define QUELT_CONNECTION_FIGURE(Name)                                                                                  \
    int32_t NetworkTransport_##Name(int32_t hostId, int32_t connectionId, uint8_t* error)                              \
    {                                                                                                                  \
        TransportLibrary& library = Library();                                                                         \
        uint8_t result = kTransportOk;                                                                                 \
        uint32_t value = 0;                                                                                            \
        if (connectionId < 0 || connectionId > 65535)                                                                  \
            result = kTransportBadConnection;                                                                          \
        else                                                                                                           \
            value = library.Name(hostId, uint16_t(connectionId), result);                                              \
        *error = result;                                                                                               \
        return int32_t(value);                                                                                         \
    }
// Name serves twice, as the end of the exported function and as the library method it calls, so
// the two must be spelled alike. A connection id out of range gives the figure 0 together with
// kTransportBadConnection, so a 0 has to be read along with the error byte.
QUELT_CONNECTION_FIGURE(GetCurrentRtt)
QUELT_CONNECTION_FIGURE(GetNetworkLostPacketNum)
QUELT_CONNECTION_FIGURE(GetPacketReceivedRate)
QUELT_CONNECTION_FIGURE(GetPacketSentRate)
#undef QUELT_CONNECTION_FIGURE

int32_t NetworkTransport_GetRemoteDelayTimeMS(int32_t hostId, int32_t connectionId, int32_t remoteTime, uint8_t* error)
{
    TransportLibrary& library = Library();
    uint8_t result = kTransportOk;
    // The remote time arrives as a signed int and is cast back to 32 unsigned bits for the
    // library, which undoes the cast in GetNetworkTimestamp.
    uint32_t value = 0;
    if (connectionId < 0 || connectionId > 65535)
        result = kTransportBadConnection;
    else
        value = library.GetRemoteDelayTimeMS(hostId, uint16_t(connectionId), uint32_t(remoteTime), result);
    *error = result;
    return int32_t(value);
}

ScriptingStringPtr NetworkTransport_GetConnectionInfo(int32_t hostId, int32_t connectionId, int32_t* port,
                                                      uint64_t* network, uint16_t* node, uint8_t* error)
{
    TransportLibrary& library = Library();
    char text[255];
    // A connection id out of range skips the library call, and the buffer still becomes the
    // returned string. The terminator makes that string empty instead of whatever was on the
    // stack.
    text[0] = '\0';
    uint8_t result = kTransportOk;
    // Zeroed for the same path: all four outputs are written whether or not the library was asked,
    // so a refused id gives port, network and node 0.
    int found = 0;
    uint64_t networkId = 0;
    uint16_t nodeId = 0;
    if (connectionId < 0 || connectionId > 65535)
        result = kTransportBadConnection;
    else
        library.GetConnectionInfo(hostId, uint16_t(connectionId), text, sizeof(text), found, networkId, nodeId, result);
    *port = found;
    *network = networkId;
    *node = nodeId;
    *error = result;
    return Scripting::NewManagedString(text);
}

int32_t NetworkTransport_GetNetIOTimeuS()
{
    return int32_t(Library().GetNetIOTimeuS());
}

int32_t NetworkTransport_GetNetworkTimestamp()
{
    // Scripts see the upper half of the range as negative numbers: 3000000000 arrives as
    // -1294967296. The bits are kept, so the value can be sent to a peer and given to
    // GetRemoteDelayTimeMS there.
    return int32_t(Library().GetNetworkTimestamp());
}

// Has no error output; the three values go to the library as they are, without a range check here.
void NetworkTransport_SetPacketStat(int32_t direction, int32_t statId, int32_t value)
{
    Library().SetPacketStat(direction, statId, value);
}

int32_t NetworkTransport_ConnectToNetworkPeer(int32_t hostId, ScriptingStringPtr managedAddress, int32_t port,
                                              int32_t requested, int32_t relaySlot, uint64_t network, uint64_t source,
                                              uint16_t node, int32_t rate, float factor, uint8_t* error)
{
    const ICallString address(managedAddress);
    TransportLibrary& library = Library();
    // Again made after the library check. The later conversions do not raise: numbers out of range
    // are adjusted or cast instead.
    QueltStr text = address.AsUTF8();
    uint8_t result = kTransportOk;
    // The requested id is clamped as in Connect, so 70000 asks for 65535. A negative rate becomes
    // 0, since a cast would turn -1 into the largest possible rate.
    const uint16_t id = library.ConnectToNetworkPeer(hostId, address.IsNull() ? nullptr : text.c_str(), port,
                                                     uint16_t(requested < 0 || requested > 65535 ? 65535 : requested),
                                                     uint16_t(relaySlot), network, source, node,
                                                     rate < 0 ? 0u : uint32_t(rate), factor, result);
    *error = result;
    return id;
}

// Returns no connection id, unlike ConnectToNetworkPeer; the error byte is the script's only
// direct answer.
void NetworkTransport_ConnectAsNetworkHost(int32_t hostId, ScriptingStringPtr managedAddress, int32_t port,
                                           uint64_t network, uint64_t source, uint16_t node, uint8_t* error)
{
    const ICallString address(managedAddress);
    TransportLibrary& library = Library();
    QueltStr text = address.AsUTF8();
    uint8_t result = kTransportOk;
    library.ConnectAsNetworkHost(hostId, address.IsNull() ? nullptr : text.c_str(), port, network, source, node,
                                 result);
    *error = result;
}

void NetworkTransport_DisconnectNetworkHost(int32_t hostId, uint8_t* error)
{
    uint8_t result = kTransportOk;
    Library().DisconnectNetworkHost(hostId, result);
    *error = result;
}

// Gives back an event type and an error but no ids and no data, so it takes no buffer to check.
int32_t NetworkTransport_ReceiveRelayEventFromHost(int32_t hostId, uint8_t* error)
{
    uint8_t result = kTransportOk;
    const TransportEventType type = Library().ReceiveRelayEventFromHost(hostId, result);
    *error = result;
    return type;
}

// Builds one table row. The class name is turned into text and joined to the namespace and the
// method, so NetworkTransport with "Connect" ends in "NetworkTransport::Connect". The cast to a
// bare pointer drops the signature, so the compiler cannot compare a function's parameters with
// the managed declaration; a change to one must be made in the other by hand.
#define QUELT_ICALL(Class, Method, Function)                                                                           \
    {                                                                                                                  \
        "QueltEngine.Networking." #Class "::" Method, reinterpret_cast<const void*>(&Function)                         \
    }

// A row's text must match the managed class and method exactly, since the name is what ties the
// two sides together. Functions can serve more than one name: PlainRecord_Dispose appears under
// two classes. Generated functions are listed under the full names their macros produce.
const Scripting::InternalCallBinding kTransportInternalCalls[] = {
    QUELT_ICALL(ConnectionSimulatorConfig, ".ctor", ConnectionSimulatorConfig_ctor),
    QUELT_ICALL(ConnectionSimulatorConfig, "Dispose", PlainRecord_Dispose),
    QUELT_ICALL(ConnectionConfigInternal, "InitWrapper", ConnectionConfig_InitWrapper),
    QUELT_ICALL(ConnectionConfigInternal, "AddChannel", ConnectionConfig_AddChannel),
    QUELT_ICALL(ConnectionConfigInternal, "GetChannel", ConnectionConfig_GetChannel),
    QUELT_ICALL(ConnectionConfigInternal, "get_ChannelSize", ConnectionConfig_get_ChannelSize),
    QUELT_ICALL(ConnectionConfigInternal, "InitPacketSize", ConnectionConfig_InitPacketSize),
    QUELT_ICALL(ConnectionConfigInternal, "InitFragmentSize", ConnectionConfig_InitFragmentSize),
    QUELT_ICALL(ConnectionConfigInternal, "InitResendTimeout", ConnectionConfig_InitResendTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitDisconnectTimeout", ConnectionConfig_InitDisconnectTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitConnectTimeout", ConnectionConfig_InitConnectTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitMinUpdateTimeout", ConnectionConfig_InitMinUpdateTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitPingTimeout", ConnectionConfig_InitPingTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitReducedPingTimeout", ConnectionConfig_InitReducedPingTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitAllCostTimeout", ConnectionConfig_InitAllCostTimeout),
    QUELT_ICALL(ConnectionConfigInternal, "InitNetworkDropThreshold", ConnectionConfig_InitNetworkDropThreshold),
    QUELT_ICALL(ConnectionConfigInternal, "InitOverflowDropThreshold", ConnectionConfig_InitOverflowDropThreshold),
    QUELT_ICALL(ConnectionConfigInternal, "InitMaxConnectionAttempt", ConnectionConfig_InitMaxConnectionAttempt),
    QUELT_ICALL(ConnectionConfigInternal, "InitAckDelay", ConnectionConfig_InitAckDelay),
    QUELT_ICALL(ConnectionConfigInternal, "InitMaxCombinedReliableMessageSize",
                ConnectionConfig_InitMaxCombinedReliableMessageSize),
    QUELT_ICALL(ConnectionConfigInternal, "InitMaxCombinedReliableMessageCount",
                ConnectionConfig_InitMaxCombinedReliableMessageCount),
    QUELT_ICALL(ConnectionConfigInternal, "InitMaxSentMessageQueueSize", ConnectionConfig_InitMaxSentMessageQueueSize),
    QUELT_ICALL(ConnectionConfigInternal, "InitIsAcksLong", ConnectionConfig_InitIsAcksLong),
    QUELT_ICALL(ConnectionConfigInternal, "InitUsePlatformSpecificProtocols",
                ConnectionConfig_InitUsePlatformSpecificProtocols),
    QUELT_ICALL(ConnectionConfigInternal, "Dispose", ConnectionConfig_Dispose),
    QUELT_ICALL(HostTopologyInternal, "InitWrapper", HostTopology_InitWrapper),
    QUELT_ICALL(HostTopologyInternal, "AddSpecialConnectionConfigWrapper",
                HostTopology_AddSpecialConnectionConfigWrapper),
    QUELT_ICALL(HostTopologyInternal, "InitReceivedPoolSize", HostTopology_InitReceivedPoolSize),
    QUELT_ICALL(HostTopologyInternal, "InitSentMessagePoolSize", HostTopology_InitSentMessagePoolSize),
    QUELT_ICALL(HostTopologyInternal, "InitMessagePoolSizeGrowthFactor", HostTopology_InitMessagePoolSizeGrowthFactor),
    QUELT_ICALL(HostTopologyInternal, "Dispose", HostTopology_Dispose),
    QUELT_ICALL(GlobalConfigInternal, "InitWrapper", GlobalConfig_InitWrapper),
    QUELT_ICALL(GlobalConfigInternal, "InitThreadAwakeTimeout", GlobalConfig_InitThreadAwakeTimeout),
    QUELT_ICALL(GlobalConfigInternal, "InitReactorModel", GlobalConfig_InitReactorModel),
    QUELT_ICALL(GlobalConfigInternal, "InitReactorMaximumReceivedMessages",
                GlobalConfig_InitReactorMaximumReceivedMessages),
    QUELT_ICALL(GlobalConfigInternal, "InitReactorMaximumSentMessages", GlobalConfig_InitReactorMaximumSentMessages),
    QUELT_ICALL(GlobalConfigInternal, "InitMaxPacketSize", GlobalConfig_InitMaxPacketSize),
    QUELT_ICALL(GlobalConfigInternal, "Dispose", PlainRecord_Dispose),
    QUELT_ICALL(NetworkTransport, "InitWithNoParameters", NetworkTransport_InitWithNoParameters),
    QUELT_ICALL(NetworkTransport, "InitWithParameters", NetworkTransport_InitWithParameters),
    QUELT_ICALL(NetworkTransport, "Shutdown", NetworkTransport_Shutdown),
    QUELT_ICALL(NetworkTransport, "get_IsStarted", NetworkTransport_get_IsStarted),
    QUELT_ICALL(NetworkTransport, "AddSceneId", NetworkTransport_AddSceneId),
    QUELT_ICALL(NetworkTransport, "GetNextSceneId", NetworkTransport_GetNextSceneId),
    QUELT_ICALL(NetworkTransport, "AddHostWrapper", NetworkTransport_AddHostWrapper),
    QUELT_ICALL(NetworkTransport, "AddHostWrapperWithoutIp", NetworkTransport_AddHostWrapperWithoutIp),
    QUELT_ICALL(NetworkTransport, "RemoveHost", NetworkTransport_RemoveHost),
    QUELT_ICALL(NetworkTransport, "GetMaxPacketSize", NetworkTransport_GetMaxPacketSize),
    QUELT_ICALL(NetworkTransport, "Connect", NetworkTransport_Connect),
    QUELT_ICALL(NetworkTransport, "Disconnect", NetworkTransport_Disconnect),
    QUELT_ICALL(NetworkTransport, "SendWrapper", NetworkTransport_SendWrapper),
    QUELT_ICALL(NetworkTransport, "Receive", NetworkTransport_Receive),
    QUELT_ICALL(NetworkTransport, "ReceiveFromHost", NetworkTransport_ReceiveFromHost),
    QUELT_ICALL(NetworkTransport, "AddWsHostWrapper", NetworkTransport_AddWsHostWrapper),
    QUELT_ICALL(NetworkTransport, "AddWsHostWrapperWithoutIp", NetworkTransport_AddWsHostWrapperWithoutIp),
    QUELT_ICALL(NetworkTransport, "StartSendMulticast", NetworkTransport_StartSendMulticast),
    QUELT_ICALL(NetworkTransport, "SendMulticast", NetworkTransport_SendMulticast),
    QUELT_ICALL(NetworkTransport, "FinishSendMulticast", NetworkTransport_FinishSendMulticast),
    QUELT_ICALL(NetworkTransport, "StartBroadcastDiscovery", NetworkTransport_StartBroadcastDiscovery),
    QUELT_ICALL(NetworkTransport, "StopBroadcastDiscovery", NetworkTransport_StopBroadcastDiscovery),
    QUELT_ICALL(NetworkTransport, "IsBroadcastDiscoveryRunning", NetworkTransport_IsBroadcastDiscoveryRunning),
    QUELT_ICALL(NetworkTransport, "SetBroadcastCredentials", NetworkTransport_SetBroadcastCredentials),
    QUELT_ICALL(NetworkTransport, "GetBroadcastConnectionInfo", NetworkTransport_GetBroadcastConnectionInfo),
    QUELT_ICALL(NetworkTransport, "GetBroadcastConnectionMessage", NetworkTransport_GetBroadcastConnectionMessage),
    QUELT_ICALL(NetworkTransport, "GetAssetId", NetworkTransport_GetAssetId),
    QUELT_ICALL(NetworkTransport, "Internal_ConnectEndPoint", NetworkTransport_Internal_ConnectEndPoint),
    QUELT_ICALL(NetworkTransport, "ConnectWithSimulator", NetworkTransport_ConnectWithSimulator),
    QUELT_ICALL(NetworkTransport, "GetCurrentIncomingMessageAmount", NetworkTransport_GetCurrentIncomingMessageAmount),
    QUELT_ICALL(NetworkTransport, "GetCurrentOutgoingMessageAmount", NetworkTransport_GetCurrentOutgoingMessageAmount),
    QUELT_ICALL(NetworkTransport, "GetCurrentRtt", NetworkTransport_GetCurrentRtt),
    QUELT_ICALL(NetworkTransport, "GetNetworkLostPacketNum", NetworkTransport_GetNetworkLostPacketNum),
    QUELT_ICALL(NetworkTransport, "GetPacketReceivedRate", NetworkTransport_GetPacketReceivedRate),
    QUELT_ICALL(NetworkTransport, "GetPacketSentRate", NetworkTransport_GetPacketSentRate),
    QUELT_ICALL(NetworkTransport, "GetRemotePacketReceivedRate", NetworkTransport_GetPacketSentRate),
    QUELT_ICALL(NetworkTransport, "GetRemoteDelayTimeMS", NetworkTransport_GetRemoteDelayTimeMS),
    QUELT_ICALL(NetworkTransport, "GetConnectionInfo", NetworkTransport_GetConnectionInfo),
    QUELT_ICALL(NetworkTransport, "GetNetIOTimeuS", NetworkTransport_GetNetIOTimeuS),
    QUELT_ICALL(NetworkTransport, "GetNetworkTimestamp", NetworkTransport_GetNetworkTimestamp),
    QUELT_ICALL(NetworkTransport, "SetPacketStat", NetworkTransport_SetPacketStat),
    QUELT_ICALL(NetworkTransport, "ConnectToNetworkPeer", NetworkTransport_ConnectToNetworkPeer),
    QUELT_ICALL(NetworkTransport, "ConnectAsNetworkHost", NetworkTransport_ConnectAsNetworkHost),
    QUELT_ICALL(NetworkTransport, "DisconnectNetworkHost", NetworkTransport_DisconnectNetworkHost),
    QUELT_ICALL(NetworkTransport, "ReceiveRelayEventFromHost", NetworkTransport_ReceiveRelayEventFromHost),
};
#undef QUELT_ICALL

// Runs as a callback of the module manager, not directly from RegisterModule_QNET.
void RegisterTransportInternalCalls()
{
    Scripting::RegisterInternalCalls(kTransportInternalCalls);
}

// The module has nothing to set up or clean up: the library lives from the
// scripts' Init to their Shutdown.
void SetupTransportModule() {}
void CleanupTransportModule() {}

// The module defines no engine classes.
void RegisterTransportClasses(ClassRegistrationContext&) {}
} // namespace

// Makes the table reachable from outside the unnamed namespace. The count comes from the array's
// size, so it follows when a row is added. The pointer refers to static storage, so the caller
// must not free it.
const Scripting::InternalCallBinding* GetTransportInternalCalls(size_t& count)
{
    count = sizeof(kTransportInternalCalls) / sizeof(kTransportInternalCalls[0]);
    return kTransportInternalCalls;
}

// Adds the callbacks and does nothing else: the table is registered when the manager runs them,
// and the library still waits for a script's Init.
void RegisterModule_QNET()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTransportClasses);
    manager.AddRegisterICallsCallback(&RegisterTransportInternalCalls);
    manager.AddSetupCallback(&SetupTransportModule);
    manager.AddCleanupAllModulesCallback(&CleanupTransportModule);
}
