/*
 * Declares the native ends of managed network calls as free functions that take what such a call
 * passes: wrappers, managed strings and arrays, plain numbers and pointers to value structs.
 * Larger results, such as a view ID or the session time, are written through an out pointer, and
 * the others are returned. Calls about one view, stream or ping get its wrapper as self, while the
 * session calls have none and share the one network manager. Native code, such as the tests, can
 * call these functions directly as well.
 */
#pragma once
// The internal calls of "QueltEngine.Network", "QueltEngine.NetworkPlayer",
// "QueltEngine.NetworkViewID", "QueltEngine.NetworkView" and
// "QueltEngine.Ping": thin calls on the network manager of slot 13, the
// view component and the ping objects. Players cross as their index, view
// IDs as their three words. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// Only pointers and references to these types appear below, so declarations are enough here. A
// source file that reads or writes through them must include the full definitions.
struct NetworkViewID;
struct Quaternionf;
struct Vector3f;
class StatePacker;

namespace NetworkICalls
{
// The result is an error code as an int, with 0 for success. The tests start a server on listen
// port 0 and expect 0 back, while refused calls give negative codes.
int InitializeServer(int connections, int listenPort, bool useNat);
// There is no useNat argument in this form, so the caller cannot state the NAT choice in the call.
int Internal_InitializeServerDeprecated(int connections, int listenPort);
ScriptingStringPtr get_incomingPassword();
void set_incomingPassword(ScriptingStringPtr password);
int get_logLevel();
void set_logLevel(int level);
void InitializeSecurity();
int Internal_ConnectToSingleIP(ScriptingStringPtr ip, int remotePort, int localPort, ScriptingStringPtr password);
// An empty address list is refused: it logs "Empty host IP list given in Connect". The ports and
// the password are given once and hold for the whole list.
int Internal_ConnectToIPs(ScriptingArrayPtr ips, int remotePort, int localPort, ScriptingStringPtr password);
void Disconnect(int timeout);
void CloseConnection(int player, bool sendDisconnectionNotification);
ScriptingArrayPtr get_connections();
int Internal_GetPlayer();
// A view ID is wider than a plain return value, so it is written to out. On a fresh server the
// tests get "AllocatedID: 1", then "AllocatedID: 2".
void Internal_AllocateViewID(NetworkViewID* out);
bool get_isClient();
bool get_isServer();
int get_peerType();
void SetLevelPrefix(int prefix);
int GetLastPing(int player);
int GetAveragePing(int player);
float get_sendRate();
void set_sendRate(float rate);
bool get_isMessageQueueRunning();
void set_isMessageQueueRunning(bool running);
void SetReceivingEnabled(int player, int group, bool enabled);
// Names no player, unlike the Specific form below, which limits the setting to one player index.
void Internal_SetSendingGlobal(int group, bool enabled);
void Internal_SetSendingSpecific(int player, int group, bool enabled);
void Internal_GetTime(double* out);
int get_minimumAllocatableViewIDs();
void set_minimumAllocatableViewIDs(int minimum);
bool HavePublicAddress();
int get_maxConnections();
void set_maxConnections(int connections);
// Position and rotation come in by const pointer, so the callee reads them in place and cannot
// change the caller's values.
ScriptingObjectPtr INTERNAL_CALL_Instantiate(ScriptingObjectPtr prefab, const Vector3f* position,
                                             const Quaternionf* rotation, int group);
void INTERNAL_CALL_Destroy(const NetworkViewID* viewID);
void DestroyPlayerObjects(int player);
void INTERNAL_CALL_Internal_RemoveRPCs(int player, const NetworkViewID* viewID, uint32_t channelMask);
// Takes no ports, unlike the two IP forms: the GUID alone names the remote end.
int Internal_ConnectToGuid(ScriptingStringPtr guid, ScriptingStringPtr password);
bool get_useNat();
void set_useNat(bool useNat);
ScriptingStringPtr get_natFacilitatorIP();
void set_natFacilitatorIP(ScriptingStringPtr address);
int get_natFacilitatorPort();
void set_natFacilitatorPort(int port);
ScriptingStringPtr get_proxyIP();
void set_proxyIP(ScriptingStringPtr address);
int get_proxyPort();
void set_proxyPort(int port);
bool get_useProxy();
void set_useProxy(bool useProxy);
ScriptingStringPtr get_proxyPassword();
void set_proxyPassword(ScriptingStringPtr password);
int TestConnection(bool forceTest);
int TestConnectionNAT(bool forceTest);
ScriptingStringPtr get_connectionTesterIP();
void set_connectionTesterIP(ScriptingStringPtr address);
int get_connectionTesterPort();
void set_connectionTesterPort(int port);

// The player calls get an index where other types get a wrapper. Those without a player argument
// have nothing to look up, so they can only answer for the running process.
ScriptingStringPtr NetworkPlayer_Internal_GetIPAddress(int player);
int NetworkPlayer_Internal_GetPort(int player);
ScriptingStringPtr NetworkPlayer_Internal_GetExternalIP();
int NetworkPlayer_Internal_GetExternalPort();
ScriptingStringPtr NetworkPlayer_Internal_GetLocalIP();
int NetworkPlayer_Internal_GetLocalPort();
int NetworkPlayer_Internal_GetPlayerIndex();
ScriptingStringPtr NetworkPlayer_Internal_GetGUID(int player);
ScriptingStringPtr NetworkPlayer_Internal_GetLocalGUID();

void NetworkViewID_INTERNAL_get_unassigned(NetworkViewID* out);
bool NetworkViewID_INTERNAL_CALL_Internal_IsMine(const NetworkViewID* id);
// The owner comes back as a player index written to player, not as a struct.
void NetworkViewID_INTERNAL_CALL_Internal_GetOwner(const NetworkViewID* id, int* player);
ScriptingStringPtr NetworkViewID_INTERNAL_CALL_Internal_GetString(const NetworkViewID* id);
bool NetworkViewID_INTERNAL_CALL_Internal_Compare(const NetworkViewID* a, const NetworkViewID* b);

ScriptingObjectPtr NetworkView_get_observed(ScriptingObjectPtr self);
void NetworkView_set_observed(ScriptingObjectPtr self, ScriptingObjectPtr component);
int NetworkView_get_stateSynchronization(ScriptingObjectPtr self);
void NetworkView_set_stateSynchronization(ScriptingObjectPtr self, int mode);
void NetworkView_Internal_GetViewID(ScriptingObjectPtr self, NetworkViewID* out);
void NetworkView_INTERNAL_CALL_Internal_SetViewID(ScriptingObjectPtr self, const NetworkViewID* id);
int NetworkView_get_group(ScriptingObjectPtr self);
// The valid range is 0 to 31. A value outside it logs an error and leaves the view's group as it
// was: the tests still read 7 afterwards.
void NetworkView_set_group(ScriptingObjectPtr self, int group);
// False means the scope could not be set, for example for player 0 on a server that has no entry
// for that player.
bool NetworkView_SetScope(ScriptingObjectPtr self, int player, bool relevant);
ScriptingObjectPtr NetworkView_INTERNAL_CALL_Find(const NetworkViewID* id);
// The third argument is a mode here and a player index in the Target form below. Both are plain
// ints, so the compiler will not catch a call that mixes them up.
void NetworkView_Internal_RPC(ScriptingObjectPtr self, ScriptingStringPtr name, int mode, ScriptingArrayPtr arguments);
void NetworkView_Internal_RPC_Target(ScriptingObjectPtr self, ScriptingStringPtr name, int target,
                                     ScriptingArrayPtr arguments);

// The managed BitStream over a packer its caller owns for one pass; the
// caller clears it with SetScriptingBitStreamPacker(stream, nullptr) after.
ScriptingObjectPtr NewScriptingBitStream(StatePacker& packer);
// Clear the stream before the packer's lifetime ends, since a script may have kept the wrapper.
// After a null packer is set, use of the stream raises instead of reaching the old packer.
void SetScriptingBitStreamPacker(ScriptingObjectPtr stream, StatePacker* packer);

// The value pointers of this group work both ways: a writing stream reads from them and a reading
// stream stores into them. This one carries a boolean in an int, and writing normalises it, so 5
// becomes 1.
void BitStream_Serializeb(ScriptingObjectPtr self, int* value);
void BitStream_Serializec(ScriptingObjectPtr self, uint16_t* value);
void BitStream_Serializes(ScriptingObjectPtr self, int16_t* value);
void BitStream_Serializei(ScriptingObjectPtr self, int32_t* value);
void BitStream_Serializef(ScriptingObjectPtr self, float* value, float maxDelta);
void BitStream_INTERNAL_CALL_Serializeq(ScriptingObjectPtr self, Quaternionf* value, float maxDelta);
void BitStream_INTERNAL_CALL_Serializev(ScriptingObjectPtr self, Vector3f* value, float maxDelta);
void BitStream_INTERNAL_CALL_Serializen(ScriptingObjectPtr self, NetworkViewID* value);
// Takes a pointer to the string reference, because a reading stream has to put another managed
// string in its place.
void BitStream_Serialize(ScriptingObjectPtr self, ScriptingStringPtr* value);
bool BitStream_get_isReading(ScriptingObjectPtr self);
bool BitStream_get_isWriting(ScriptingObjectPtr self);

// Here self is an untyped pointer, not a wrapper as elsewhere, so it must not be handed to helpers
// that expect a ScriptingObjectPtr.
ScriptingObjectPtr NetworkMessageInfo_NullNetworkView(void* self);

ScriptingStringPtr MasterServer_get_ipAddress();
void MasterServer_set_ipAddress(ScriptingStringPtr address);
int MasterServer_get_port();
void MasterServer_set_port(int port);
// Returns nothing itself: the hosts are fetched by a separate call to MasterServer_PollHostList,
// which takes no game type.
void MasterServer_RequestHostList(ScriptingStringPtr gameType);
ScriptingArrayPtr MasterServer_PollHostList();
void MasterServer_RegisterHost(ScriptingStringPtr gameType, ScriptingStringPtr gameName, ScriptingStringPtr comment);
void MasterServer_UnregisterHost();
void MasterServer_ClearHostList();
int MasterServer_get_updateRate();
void MasterServer_set_updateRate(int seconds);
bool MasterServer_get_dedicatedServer();
void MasterServer_set_dedicatedServer(bool dedicated);

// The managed object already exists when this runs, so the call has only to fill it in and returns
// nothing.
void Ping_ctor(ScriptingObjectPtr self, ScriptingStringPtr ip);
void Ping_DestroyPing(ScriptingObjectPtr self);
bool Ping_get_isDone(ScriptingObjectPtr self);
int Ping_get_time(ScriptingObjectPtr self);
ScriptingStringPtr Ping_get_ip(ScriptingObjectPtr self);
} // namespace NetworkICalls
