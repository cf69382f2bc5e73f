#pragma once
// The arguments of remote procedure calls: the check of supplied values
// against a script method's declaration and their wire form, the lookup of
// the method among a game object's scripts, and the call on receipt with
// values held in a per-call arena. Main thread (the scripting runtime's).

#include "Compat/RakNet/BitStream.h"
#include "Compat/RakNet/RakNetTypes.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class MonoBehaviour;
class NetworkView;
namespace Quelt
{
class GameObject;
}

// Laid out as the managed NetworkMessageInfo.
struct NetworkMessageInfo
{
    double timestamp = 0;
    int32_t sender = -1;
    NetworkViewID viewID;
};
static_assert(sizeof(NetworkMessageInfo) == 24, "the managed struct's layout");

// Strings travel as at most this many bytes of UTF-8.
constexpr size_t kMaxRPCStringBytes = 4095;

// 1 found with the attribute (method set), 0 not declared here, -1 refused
// (logged).
int FindRPCMethod(MonoBehaviour& script, const char* name, ScriptingMethodMono& method, NetworkView* view);
bool IsSupportedRPCArrayElement(ScriptingClassPtr elementClass);
// Whether the supplied managed object array fits the declaration; writes
// the values only when pack is set.
bool CheckAndPackRPCArguments(MonoBehaviour& script, const ScriptingMethodMono& method, RakNet::BitStream& stream,
                              ScriptingArrayPtr arguments, NetworkView* view, bool pack);
// Every script of the object that declares the RPC must accept the
// arguments; the first one's declaration writes them.
bool PackRPCArguments(Quelt::GameObject& go, const char* name, RakNet::BitStream& stream, ScriptingArrayPtr arguments,
                      NetworkView* view);
// The stream is positioned after the RPC header; the first declaring script
// whose call succeeds is the one that runs.
void InvokeRPC(Quelt::GameObject& go, const char* name, RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
               const NetworkViewID& viewID, RakNet::Time timestampMs, NetworkView* view);
bool UnpackAndInvokeRPC(MonoBehaviour& script, const ScriptingMethodMono& method, RakNet::BitStream& stream,
                        const RakNet::SystemAddress& sender, const NetworkViewID& viewID, RakNet::Time timestampMs,
                        NetworkView* view);

// Longer texts log an error and are cut to their first 4095 bytes.
void WriteRPCString(RakNet::BitStream& stream, ScriptingStringPtr string, int instanceID);
// Null when the text cannot be decoded.
ScriptingStringPtr ReadRPCString(RakNet::BitStream& stream);
