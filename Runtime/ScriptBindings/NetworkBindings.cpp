#include "Runtime/ScriptBindings/NetworkBindings.h"

#include "Runtime/LegacyNetworking/MasterServerInterface.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkPing.h"
#include "Runtime/LegacyNetworking/NetworkUtilities.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"

#include <cstring>
#include <string>
#include <vector>

using namespace ScriptBindings;

namespace
{
// Every call goes to the manager of slot 13; a game without one raises
// before anything is made.
NetworkManager& SessionManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        Scripting::RaiseNullException("The network manager is missing");
    return *manager;
}

std::string ScriptText(ScriptingStringPtr string)
{
    QueltStr text = Utf8(string);
    return std::string(text.c_str(), text.size());
}

ScriptingStringPtr NewScriptText(const std::string& text)
{
    return NewString(text.c_str());
}

// A stream without its packer (kept past its pass) raises "CHECK_PTR".
StatePacker& PackerOrRaise(ScriptingObjectPtr self)
{
    StatePacker* packer = self ? static_cast<StatePacker*>(Scripting::GetNativeHandlePtr(self)) : nullptr;
    if (packer == nullptr)
        Scripting::RaiseNullException("CHECK_PTR");
    return *packer;
}

MasterServerInterface& MasterServerOrRaise()
{
    MasterServerInterface* master = GetMasterServerInterfacePtr();
    if (master == nullptr)
        Scripting::RaiseNullException("The master server interface is missing");
    return *master;
}

void SetHostField(ScriptingObjectPtr host, const char* name, void* value)
{
    MonoClassField* field = Scripting::FindFieldByName(Scripting::GetObjectClass(host), name);
    if (field != nullptr)
        gMono.mono_field_set_value(host, field, value);
}

Ping* NativePing(ScriptingObjectPtr self)
{
    return static_cast<Ping*>(Scripting::GetNativeHandlePtr(self));
}
} // namespace

namespace NetworkICalls
{
int InitializeServer(int connections, int listenPort, bool useNat)
{
    return SessionManager().InitializeServer(connections, listenPort, useNat);
}

int Internal_InitializeServerDeprecated(int connections, int listenPort)
{
    return SessionManager().InitializeServer(connections, listenPort, false);
}

ScriptingStringPtr get_incomingPassword()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetIncomingPassword());
}

void set_incomingPassword(ScriptingStringPtr password)
{
    NetworkManager& manager = SessionManager();
    manager.SetIncomingPassword(ScriptText(password));
}

int get_logLevel()
{
    return SessionManager().GetDebugLevel();
}

void set_logLevel(int level)
{
    SessionManager().SetDebugLevel(level);
}

void InitializeSecurity()
{
    SessionManager().InitializeSecurity();
}

int Internal_ConnectToSingleIP(ScriptingStringPtr ip, int remotePort, int localPort, ScriptingStringPtr password)
{
    NetworkManager& manager = SessionManager();
    return manager.ConnectToSingleIP(ScriptText(ip), remotePort, localPort, ScriptText(password));
}

int Internal_ConnectToIPs(ScriptingArrayPtr ips, int remotePort, int localPort, ScriptingStringPtr password)
{
    NetworkManager& manager = SessionManager();
    std::vector<std::string> hosts;
    const int64_t count = Scripting::GetArrayLengthSafe(ips);
    for (int64_t i = 0; i < count; ++i)
        hosts.push_back(
            ScriptText(reinterpret_cast<ScriptingStringPtr>(Scripting::GetArrayElementObject(ips, size_t(i)))));
    return manager.ConnectToIPs(hosts, remotePort, localPort, ScriptText(password));
}

void Disconnect(int timeout)
{
    SessionManager().Disconnect(timeout, true);
}

void CloseConnection(int player, bool sendDisconnectionNotification)
{
    SessionManager().CloseConnection(player, sendDisconnectionNotification);
}

ScriptingArrayPtr get_connections()
{
    NetworkManager& manager = SessionManager();
    const std::vector<int> players = manager.GetConnections();
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetCoreScriptingClasses().NetworkPlayer, int(sizeof(int32_t)), players.size());
    for (size_t i = 0; i < players.size(); ++i)
    {
        const int32_t index = players[i];
        std::memcpy(Scripting::GetArrayElementPtr(array, i, sizeof(int32_t)), &index, sizeof(index));
    }
    return array;
}

int Internal_GetPlayer()
{
    return SessionManager().GetPlayerIndex();
}

void Internal_AllocateViewID(NetworkViewID* out)
{
    WriteOut(out, SessionManager().AllocateViewID());
}

bool get_isClient()
{
    return SessionManager().IsClient();
}

bool get_isServer()
{
    return SessionManager().IsServer();
}

int get_peerType()
{
    return SessionManager().GetPeerType();
}

void SetLevelPrefix(int prefix)
{
    SessionManager().SetLevelPrefix(prefix);
}

int GetLastPing(int player)
{
    return SessionManager().GetLastPing(player);
}

int GetAveragePing(int player)
{
    return SessionManager().GetLastPing(player);
}

float get_sendRate()
{
    return SessionManager().GetSendRate();
}

void set_sendRate(float rate)
{
    SessionManager().SetSendRate(rate);
}

bool get_isMessageQueueRunning()
{
    return SessionManager().GetMessageQueueRunning();
}

void set_isMessageQueueRunning(bool running)
{
    SessionManager().SetMessageQueueRunning(running);
}

void SetReceivingEnabled(int player, int group, bool enabled)
{
    SessionManager().SetReceivingEnabled(player, group, enabled);
}

void Internal_SetSendingGlobal(int group, bool enabled)
{
    SessionManager().SetSendingGlobal(group, enabled);
}

void Internal_SetSendingSpecific(int player, int group, bool enabled)
{
    SessionManager().SetSendingEnabled(player, group, enabled);
}

void Internal_GetTime(double* out)
{
    WriteOut(out, SessionManager().GetTime());
}

int get_minimumAllocatableViewIDs()
{
    return SessionManager().GetMinimumAllocatableViewIDs();
}

void set_minimumAllocatableViewIDs(int minimum)
{
    SessionManager().SetMinimumAllocatableViewIDs(minimum);
}

bool HavePublicAddress()
{
    return ::HavePublicAddress();
}

int get_maxConnections()
{
    return SessionManager().GetMaxConnections();
}

void set_maxConnections(int connections)
{
    SessionManager().SetMaxConnections(connections);
}

ScriptingStringPtr NetworkPlayer_Internal_GetIPAddress(int player)
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetIPAddress(player));
}

int NetworkPlayer_Internal_GetPort(int player)
{
    return SessionManager().GetPlayerPort(player);
}

ScriptingStringPtr NetworkPlayer_Internal_GetExternalIP()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetExternalAddress().ToString(false));
}

int NetworkPlayer_Internal_GetExternalPort()
{
    return SessionManager().GetExternalAddress().port;
}

ScriptingStringPtr NetworkPlayer_Internal_GetLocalIP()
{
    return NewScriptText(GetLocalIP());
}

int NetworkPlayer_Internal_GetLocalPort()
{
    return SessionManager().GetLocalPort();
}

int NetworkPlayer_Internal_GetPlayerIndex()
{
    return SessionManager().GetPlayerIndex();
}

ScriptingStringPtr NetworkPlayer_Internal_GetGUID(int player)
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetGUID(player));
}

ScriptingStringPtr NetworkPlayer_Internal_GetLocalGUID()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetLocalGUID());
}

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* out)
{
    WriteOut(out, NetworkViewID::GetUnassignedViewID());
}

bool NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* id)
{
    return SessionManager().IsViewIDMine(*id);
}

void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* id, int* player)
{
    WriteOut(player, SessionManager().FindViewIDOwner(*id));
}

ScriptingStringPtr NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* id)
{
    return NewScriptText(id->ToString());
}

bool NetworkViewID_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b)
{
    return *a == *b;
}

ScriptingObjectPtr NetworkView_get_observed(ScriptingObjectPtr self)
{
    return WrapperFor(Self<NetworkView>(self).GetObserved());
}

void NetworkView_set_observed(ScriptingObjectPtr self, ScriptingObjectPtr component)
{
    Self<NetworkView>(self).SetObserved(ObjectArgument<Quelt::Component>(component));
}

int NetworkView_get_stateSynchronization(ScriptingObjectPtr self)
{
    return Self<NetworkView>(self).GetStateSynchronization();
}

void NetworkView_set_stateSynchronization(ScriptingObjectPtr self, int mode)
{
    Self<NetworkView>(self).SetStateSynchronization(mode);
}

void NetworkView_Internal_GetViewID(ScriptingObjectPtr self, NetworkViewID* out)
{
    WriteOut(out, Self<NetworkView>(self).GetViewID());
}

void NetworkView_INTERNAL_CALL_Internal_SetViewID(ScriptingObjectPtr self, const NetworkViewID* id)
{
    Self<NetworkView>(self).SetViewID(*id);
}

int NetworkView_get_group(ScriptingObjectPtr self)
{
    return Self<NetworkView>(self).GetGroup();
}

void NetworkView_set_group(ScriptingObjectPtr self, int group)
{
    Self<NetworkView>(self).SetGroup(group);
}

bool NetworkView_SetScope(ScriptingObjectPtr self, int player, bool relevant)
{
    return Self<NetworkView>(self).SetScope(player, relevant);
}

ScriptingObjectPtr NetworkView_INTERNAL_CALL_Find(const NetworkViewID* id)
{
    return WrapperFor(SessionManager().ViewIDToNetworkView(*id));
}

void NetworkView_Internal_RPC(ScriptingObjectPtr self, ScriptingStringPtr name, int mode, ScriptingArrayPtr arguments)
{
    NetworkView& view = Self<NetworkView>(self);
    view.RPC(ScriptText(name).c_str(), mode, arguments);
}

void NetworkView_Internal_RPC_Target(ScriptingObjectPtr self, ScriptingStringPtr name, int target,
                                     ScriptingArrayPtr arguments)
{
    NetworkView& view = Self<NetworkView>(self);
    view.RPCToPlayer(ScriptText(name).c_str(), target, arguments);
}

ScriptingObjectPtr INTERNAL_CALL_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position,
                                             const Quaternionf* rotation, int group)
{
    Object* native = ObjectArgument<Object>(prefab);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(prefab);
    return WrapperFor(SessionManager().NetworkInstantiate(*native, *position, *rotation, group));
}

void INTERNAL_CALL_Destroy(const NetworkViewID* viewID)
{
    SessionManager().DestroyNetworkView(*viewID);
}

void DestroyPlayerObjects(int player)
{
    SessionManager().DestroyPlayerObjects(player);
}

void INTERNAL_CALL_Internal_RemoveRPCs(int player, const NetworkViewID* viewID, uint32_t channelMask)
{
    SessionManager().RemoveRPCs(player, *viewID, channelMask);
}

int Internal_ConnectToGuid(ScriptingStringPtr guid, ScriptingStringPtr password)
{
    NetworkManager& manager = SessionManager();
    return manager.ConnectToGuid(guid ? ScriptText(guid) : std::string(), ScriptText(password));
}

bool get_useNat()
{
    return SessionManager().GetUseNat();
}

void set_useNat(bool useNat)
{
    SessionManager().SetUseNat(useNat);
}

ScriptingStringPtr get_natFacilitatorIP()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetFacilitatorIP());
}

void set_natFacilitatorIP(ScriptingStringPtr address)
{
    NetworkManager& manager = SessionManager();
    manager.SetFacilitatorIP(ScriptText(address));
}

int get_natFacilitatorPort()
{
    return SessionManager().GetFacilitatorPort();
}

void set_natFacilitatorPort(int port)
{
    SessionManager().SetFacilitatorPort(port);
}

ScriptingStringPtr get_proxyIP()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetProxyIP());
}

void set_proxyIP(ScriptingStringPtr address)
{
    NetworkManager& manager = SessionManager();
    manager.SetProxyIP(ScriptText(address));
}

int get_proxyPort()
{
    return SessionManager().GetProxyPort();
}

void set_proxyPort(int port)
{
    SessionManager().SetProxyPort(port);
}

bool get_useProxy()
{
    return SessionManager().GetUseProxy();
}

void set_useProxy(bool useProxy)
{
    SessionManager().SetUseProxy(useProxy);
}

ScriptingStringPtr get_proxyPassword()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetProxyPassword());
}

void set_proxyPassword(ScriptingStringPtr password)
{
    NetworkManager& manager = SessionManager();
    manager.SetProxyPassword(ScriptText(password));
}

int TestConnection(bool forceTest)
{
    return SessionManager().TestConnection(forceTest, false);
}

int TestConnectionNAT(bool forceTest)
{
    return SessionManager().TestConnection(forceTest, true);
}

ScriptingStringPtr get_connectionTesterIP()
{
    NetworkManager& manager = SessionManager();
    return NewScriptText(manager.GetConnectionTesterIP());
}

void set_connectionTesterIP(ScriptingStringPtr address)
{
    NetworkManager& manager = SessionManager();
    manager.SetConnectionTesterIP(ScriptText(address));
}

int get_connectionTesterPort()
{
    return SessionManager().GetConnectionTesterPort();
}

void set_connectionTesterPort(int port)
{
    SessionManager().SetConnectionTesterPort(port);
}

ScriptingStringPtr MasterServer_get_ipAddress()
{
    MasterServerInterface& master = MasterServerOrRaise();
    return NewScriptText(master.GetIPAddress());
}

void MasterServer_set_ipAddress(ScriptingStringPtr address)
{
    MasterServerInterface& master = MasterServerOrRaise();
    master.SetIPAddress(ScriptText(address));
}

int MasterServer_get_port()
{
    return MasterServerOrRaise().GetPort();
}

void MasterServer_set_port(int port)
{
    MasterServerOrRaise().SetPort(port);
}

void MasterServer_RequestHostList(ScriptingStringPtr gameType)
{
    MasterServerInterface& master = MasterServerOrRaise();
    master.RequestHostList(ScriptText(gameType));
}

ScriptingArrayPtr MasterServer_PollHostList()
{
    MasterServerInterface& master = MasterServerOrRaise();
    const std::vector<HostData> hosts = master.PollHostList();
    ScriptingClassPtr klass = GetCoreScriptingClasses().HostData;
    // Each object goes into the array as soon as it is made, so that the
    // collector always reaches it.
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), hosts.size());
    for (size_t i = 0; i < hosts.size(); ++i)
    {
        const HostData& host = hosts[i];
        ScriptingObjectPtr object = Scripting::NewManagedObject(klass);
        Scripting::SetArrayElementObject(array, i, object);
        int useNat = host.useNat, connected = host.connectedPlayers, limit = host.playerLimit, port = host.port;
        int password = host.passwordProtected ? 1 : 0;
        std::vector<QueltStr> ips;
        for (const std::string& ip : host.IP)
            ips.push_back(QueltStr(ip.c_str()));
        SetHostField(object, "m_Nat", &useNat);
        SetHostField(object, "m_GameType", NewScriptText(host.gameType));
        SetHostField(object, "m_GameName", NewScriptText(host.gameName));
        SetHostField(object, "m_ConnectedPlayers", &connected);
        SetHostField(object, "m_PlayerLimit", &limit);
        SetHostField(object, "m_IP", NewStringArray(ips));
        SetHostField(object, "m_Port", &port);
        SetHostField(object, "m_PasswordProtected", &password);
        SetHostField(object, "m_Comment", NewScriptText(host.comment));
        SetHostField(object, "m_GUID", NewScriptText(host.guid));
    }
    return array;
}

void MasterServer_RegisterHost(ScriptingStringPtr gameType, ScriptingStringPtr gameName, ScriptingStringPtr comment)
{
    MasterServerInterface& master = MasterServerOrRaise();
    master.RegisterHost(ScriptText(gameType), ScriptText(gameName), ScriptText(comment));
}

void MasterServer_UnregisterHost()
{
    MasterServerOrRaise().UnregisterHost();
}

void MasterServer_ClearHostList()
{
    MasterServerOrRaise().ClearHostList();
}

int MasterServer_get_updateRate()
{
    return MasterServerOrRaise().GetUpdateRate();
}

void MasterServer_set_updateRate(int seconds)
{
    MasterServerOrRaise().SetUpdateRate(seconds);
}

bool MasterServer_get_dedicatedServer()
{
    return MasterServerOrRaise().GetDedicatedServer();
}

void MasterServer_set_dedicatedServer(bool dedicated)
{
    MasterServerOrRaise().SetDedicatedServer(dedicated);
}

ScriptingObjectPtr NewScriptingBitStream(StatePacker& packer)
{
    ScriptingObjectPtr stream = Scripting::NewManagedObject(GetCoreScriptingClasses().BitStream);
    if (stream != nullptr)
        Scripting::SetNativeHandlePtr(stream, &packer);
    return stream;
}

void SetScriptingBitStreamPacker(ScriptingObjectPtr stream, StatePacker* packer)
{
    if (stream != nullptr)
        Scripting::SetNativeHandlePtr(stream, packer);
}

void BitStream_Serializeb(ScriptingObjectPtr self, int* value)
{
    StatePacker& packer = PackerOrRaise(self);
    bool flag = *value != 0;
    packer.Serialize(flag);
    *value = flag ? 1 : 0;
}

void BitStream_Serializec(ScriptingObjectPtr self, uint16_t* value)
{
    // A managed char is 16 bits; one byte of it travels.
    StatePacker& packer = PackerOrRaise(self);
    char c = char(*value);
    packer.Serialize(c);
    *value = uint16_t(uint8_t(c));
}

void BitStream_Serializes(ScriptingObjectPtr self, int16_t* value)
{
    StatePacker& packer = PackerOrRaise(self);
    short v = *value;
    packer.Serialize(v);
    *value = v;
}

void BitStream_Serializei(ScriptingObjectPtr self, int32_t* value)
{
    StatePacker& packer = PackerOrRaise(self);
    int v = *value;
    packer.Serialize(v);
    *value = v;
}

void BitStream_Serializef(ScriptingObjectPtr self, float* value, float maxDelta)
{
    PackerOrRaise(self).Serialize(*value, maxDelta);
}

void BitStream_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maxDelta)
{
    PackerOrRaise(self).Serialize(*value, maxDelta);
}

void BitStream_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maxDelta)
{
    PackerOrRaise(self).Serialize(*value, maxDelta);
}

void BitStream_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, NetworkViewID* value)
{
    PackerOrRaise(self).Serialize(*value);
}

void BitStream_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value)
{
    StatePacker& packer = PackerOrRaise(self);
    std::string text = packer.IsReading() ? std::string() : ScriptText(*value);
    packer.Serialize(text);
    if (packer.IsReading())
        *value = NewScriptText(text);
}

bool BitStream_get_isReading(ScriptingObjectPtr self)
{
    return PackerOrRaise(self).IsReading();
}

bool BitStream_get_isWriting(ScriptingObjectPtr self)
{
    return !PackerOrRaise(self).IsReading();
}

ScriptingObjectPtr NetworkMessageInfo_NullNetworkView(void*)
{
    return nullptr;
}

void Ping_ctor(ScriptingObjectPtr self, ScriptingStringPtr ip)
{
    NetworkManager& manager = SessionManager();
    Ping* ping = new Ping(ScriptText(ip));
    Scripting::SetNativeHandlePtr(self, ping);
    manager.PingWrapper(ping);
}

void Ping_DestroyPing(ScriptingObjectPtr self)
{
    if (Ping* ping = NativePing(self))
    {
        Scripting::SetNativeHandlePtr(self, nullptr);
        ping->Release();
    }
}

bool Ping_get_isDone(ScriptingObjectPtr self)
{
    Ping* ping = NativePing(self);
    return ping != nullptr && ping->GetIsDone();
}

int Ping_get_time(ScriptingObjectPtr self)
{
    Ping* ping = NativePing(self);
    return ping != nullptr ? ping->GetTime() : -1;
}

ScriptingStringPtr Ping_get_ip(ScriptingObjectPtr self)
{
    Ping* ping = NativePing(self);
    return NewScriptText(ping != nullptr ? ping->GetIP() : std::string());
}
} // namespace NetworkICalls
