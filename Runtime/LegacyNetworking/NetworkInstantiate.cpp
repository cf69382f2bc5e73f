// Network instantiation and destruction: a prefab cloned on every peer with
// the same view IDs, travelling as a buffered RPC, and objects destroyed on
// every peer by one of their view IDs.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingDestroy.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

namespace
{
// Sender and receiver have to agree on these names, so both must stay the same on every peer.
const char* const kInstantiateRPC = "__RPCNetworkInstantiate";
const char* const kDestroyRPC = "__RPCNetworkDestroy";
// Index value that means the object itself and not one of its components. The message carries the
// index in a single byte, and 255 is the largest value that fits.
constexpr int kWholeGameObject = 255;

// The views of a prefab: the object's own in component order, then depth
// first over the children.
void CollectNetworkViews(Transform& transform, std::vector<NetworkView*>& views)
{
    // The order of this walk is part of the protocol: the sender allocates IDs along it and the
    // receiver hands ID i to view i. Visiting children first on one peer would give the same ID to
    // different views.
    Quelt::GameObject* go = transform.GetGameObjectPtr();
    if (go != nullptr)
        for (int i = 0; i < go->GetComponentCount(); ++i)
            if (Object::IsDerivedFromClassID(go->GetComponentClassIDAtIndex(i), ClassID(NetworkView)))
                views.push_back(static_cast<NetworkView*>(&go->GetComponentAtIndex(i)));
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectNetworkViews(transform.GetChild(i), views);
}

// An object without a Transform contributes no views, not even those on the object itself.
void CollectNetworkViews(Quelt::GameObject& go, std::vector<NetworkView*>& views)
{
    if (Transform* transform = go.QueryComponentTransform())
        CollectNetworkViews(*transform, views);
}

// Calls the instantiate callback on the scripts of a finished clone, parent before children.
// Nothing is sent from here: each peer runs this on its own copy, with the sender and timestamp of
// the message that created it.
void SendOnNetworkInstantiate(Transform& transform, const RakNet::SystemAddress& sender, RakNet::Time timestamp,
                              NetworkManager& manager)
{
    Quelt::GameObject* go = transform.GetGameObjectPtr();
    if (go != nullptr)
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            if (go->GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
                continue;
            MonoBehaviour& script = static_cast<MonoBehaviour&>(go->GetComponentAtIndex(i));
            // A component whose script is missing has no instance to call. It is reported, unless
            // the debug level is negative, and the remaining scripts are still notified.
            if (script.GetInstance() == nullptr)
            {
                if (manager.GetDebugLevel() >= 0)
                    ErrorStringObject(
                        NetworkFormat("Network instantiated object, %s, has a missing script component attached",
                                      go->GetName())
                            .c_str(),
                        go->GetInstanceID());
                continue;
            }
            ScriptingMethodMono method = script.GetMethod(kNetworkInstantiate);
            if (!method.IsValid())
                continue;
            // The callback has no arguments that travel in the message, so it gets an empty
            // stream; the sender and timestamp are passed beside it.
            RakNet::BitStream empty;
            UnpackAndInvokeRPC(script, method, empty, sender, NetworkViewID::GetUnassignedViewID(), timestamp, nullptr);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        SendOnNetworkInstantiate(transform.GetChild(i), sender, timestamp, manager);
}

// The decoded form of the instantiate message. The fields stand in the order they travel, with the
// view ID count written just before the IDs.
struct InstantiateParameters
{
    int group = 0;
    NetworkPrefabGUID guid;
    int componentIndex = kWholeGameObject;
    Vector3f position;
    Quaternionf rotation;
    std::vector<NetworkViewID> viewIDs;
};

// Mirrors the writes in NetworkInstantiate step by step, so a change of order or type there has to
// be made here too. On false, p may be partly filled and must not be used.
bool ReadInstantiateParameters(RakNet::BitStream& stream, InstantiateParameters& p)
{
    StatePacker packer(stream, true);
    int32_t count = 0;
    packer.Serialize(p.group);
    for (uint32_t& word : p.guid.value.data)
    {
        // The GUID words travel as signed integers; the casts on both sides keep the bit pattern.
        int32_t value = 0;
        packer.Serialize(value);
        word = static_cast<uint32_t>(value);
    }
    char index = 0;
    packer.Serialize(index);
    // Widened through unsigned char because char may be signed: the byte 0xFF has to become 255,
    // which is kWholeGameObject, and not -1.
    p.componentIndex = static_cast<unsigned char>(index);
    packer.Serialize(p.position);
    packer.Serialize(p.rotation);
    packer.Serialize(count);
    // Each view ID takes at least 16 bits: a count the rest cannot hold is refused before anything is made.
    if (packer.HasReadOutOfBounds() || count < 0 || uint64_t(count) * 16 > stream.GetNumberOfUnreadBits())
        return false;
    // The check above bounds this allocation by the size of the message. A count of 5 needs at
    // least 80 unread bits, and 0x7FFFFFFF needs over 34 billion, a product that only fits because
    // it is computed in 64 bits.
    p.viewIDs.resize(size_t(count));
    for (NetworkViewID& id : p.viewIDs)
        packer.Serialize(id);
    // 16 bits is only the least an ID can take, so a count that passed the first check can still
    // run off the end while the IDs are read.
    return !packer.HasReadOutOfBounds();
}
} // namespace

void NetworkManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The reverse map is derived from m_AssetToPrefab, so it is built once loading is done.
    RebuildPrefabToGUIDMap();
}

// Has to run after every change to m_AssetToPrefab, or NetworkInstantiate will not recognise the
// new prefab. If two GUIDs name the same prefab, emplace keeps the first one met.
void NetworkManager::RebuildPrefabToGUIDMap()
{
    m_PrefabToGUID.clear();
    for (const auto& element : m_AssetToPrefab)
        m_PrefabToGUID.emplace(element.second.GetInstanceID(), element.first);
}

// Allocates the view IDs, writes the message, sends it and then builds the local copy by decoding
// that same message, so the caller's copy and the remote ones come from one code path. Returns the
// clone, or null after logging the reason.
Object* NetworkManager::NetworkInstantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation,
                                           int group)
{
    if (m_PeerType == kPeerTypeDisconnected)
    {
        LogError("Failed Network.Instantiate because we are not connected.");
        return nullptr;
    }
    Quelt::GameObject* go = nullptr;
    int componentIndex = kWholeGameObject;
    if (prefab.IsDerivedFrom(ClassID(GameObject)))
        go = static_cast<Quelt::GameObject*>(&prefab);
    else if (prefab.IsDerivedFrom(ClassID(Component)))
    {
        // A component is sent as its game object's GUID plus its index there, so that receivers
        // can clone starting from the same component.
        go = static_cast<Quelt::Component&>(prefab).GetGameObjectPtr();
        if (go != nullptr)
            for (int i = 0; i < go->GetComponentCount(); ++i)
                if (&go->GetComponentAtIndex(i) == &prefab)
                    componentIndex = i & 0xFF;
    }
    if (go == nullptr)
    {
        LogError(NetworkFormat("The prefab '%s' reference must be a component or game object.", prefab.GetName()));
        return nullptr;
    }
    // The lookup uses the game object's instance ID even when a component was passed, because the
    // map is keyed by prefab objects. It comes before AllocateViewID, so a refused object uses up
    // no IDs.
    auto found = m_PrefabToGUID.find(go->GetInstanceID());
    if (found == m_PrefabToGUID.end())
    {
        LogError(NetworkFormat("The object %s must be a prefab in the project view.", prefab.GetName()));
        return nullptr;
    }
    std::vector<NetworkView*> views;
    CollectNetworkViews(*go, views);
    std::vector<NetworkViewID> ids;
    // One ID per view in walk order: a prefab with two views on the root and one on a child gets
    // its root IDs first and the child's last.
    for (size_t i = 0; i < views.size(); ++i)
        ids.push_back(AllocateViewID());

    RakNet::BitStream stream;
    StatePacker packer(stream, false);
    int32_t groupValue = group;
    packer.Serialize(groupValue);
    for (uint32_t word : found->second.value.data)
    {
        int32_t value = static_cast<int32_t>(word);
        packer.Serialize(value);
    }
    char index = static_cast<char>(componentIndex);
    packer.Serialize(index);
    // Serialize works in both directions on a reference it may write to, so the const arguments
    // are copied first.
    Vector3f p = position;
    Quaternionf q = rotation;
    packer.Serialize(p);
    packer.Serialize(q);
    int32_t count = static_cast<int32_t>(ids.size());
    packer.Serialize(count);
    for (NetworkViewID& id : ids)
        packer.Serialize(id);
    // Checked before PerformRPC, so a message that could not be written completely reaches no
    // peer.
    if (!packer.WriteOk())
    {
        LogError("Network.Instantiate failed because a view ID could not be written");
        return nullptr;
    }
    // The first view ID labels the RPC, and the server keeps its buffered entry under it. A prefab
    // without views goes out under the unassigned ID.
    PerformRPC(kInstantiateRPC, 6, stream, ids.empty() ? NetworkViewID::GetUnassignedViewID() : ids[0], group);
    // The local decode has to begin at the group, the first field.
    stream.ResetReadPointer();
    return InstantiateFromStream(stream, GetOwnAddress(), RakNet::GetTime());
}

// Shared by the local caller and by ReceiveNetworkInstantiate. The message, the GUID and the
// component index are all checked before anything is cloned, so a refused message leaves no object
// behind. The stream's read position is moved, and a caller that wants to send the stream on must
// reset it.
Object* NetworkManager::InstantiateFromStream(RakNet::BitStream& stream, const RakNet::SystemAddress& sender,
                                              RakNet::Time timestamp)
{
    InstantiateParameters p;
    if (!ReadInstantiateParameters(stream, p))
    {
        LogError(NetworkFormat("Malformed Network.Instantiate from %s dropped", sender.ToString().c_str()));
        return nullptr;
    }
    auto element = m_AssetToPrefab.find(p.guid);
    if (element == m_AssetToPrefab.end())
    {
        LogError("Network.Instantiate on the receiving client failed because the asset couldn't be found in the "
                 "project");
        return nullptr;
    }
    // The GUID can be listed while its reference yields no object, so this is checked apart from
    // the lookup.
    Quelt::GameObject* prefab = element->second;
    if (prefab == nullptr)
    {
        LogError("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (p.componentIndex != kWholeGameObject)
    {
        // The index comes from the sender's prefab and the local one may have fewer components. No
        // lower check is needed, since the value was read from an unsigned byte.
        if (p.componentIndex >= prefab->GetComponentCount())
        {
            LogError("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(p.componentIndex);
    }
    CloneTable table;
    Object* clone = CloneObjectAtPose(*source, p.position, p.rotation, table);
    if (clone == nullptr)
        return nullptr;
    // Cloning from a component returns the cloned component, so its game object is fetched to
    // reach all the views.
    Quelt::GameObject* cloneGO = clone->IsDerivedFrom(ClassID(GameObject))
                                     ? static_cast<Quelt::GameObject*>(clone)
                                     : static_cast<Quelt::Component*>(clone)->GetGameObjectPtr();
    std::vector<NetworkView*> views;
    if (cloneGO != nullptr)
        CollectNetworkViews(*cloneGO, views);
    // When the two prefabs differ, only the common part is assigned. With two views here and three
    // IDs sent, the first two IDs are used, the third is dropped and the mismatch is logged, but
    // the clone is kept.
    const size_t n = std::min(views.size(), p.viewIDs.size());
    for (size_t i = 0; i < n; ++i)
        views[i]->SetViewID(p.viewIDs[i]);
    if (views.size() != p.viewIDs.size())
        LogError("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // The view IDs are set before this call so that the objects wake with their network identity
    // in place, and the scripts are told about the instantiation only after they are awake.
    AwakeClonedObjects(table);
    if (cloneGO != nullptr)
        if (Transform* transform = cloneGO->QueryComponentTransform())
            SendOnNetworkInstantiate(*transform, sender, timestamp, *this);
    return clone;
}

// Reads the group ahead of the rest, so a message for a disabled group is dropped before any
// object is made. Only a message that produced an object here is passed on to RelayAndBufferRPC.
void NetworkManager::ReceiveNetworkInstantiate(const RakNet::RPCParameters& parameters)
{
    RakNet::BitStream stream;
    // Without input the stream stays empty, and the read of the group below then reports the
    // message as malformed.
    if (parameters.input && parameters.numberOfBitsOfData > 0)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    int32_t group = 0;
    if (!stream.Read(group))
    {
        LogError(NetworkFormat("Malformed Network.Instantiate from %s dropped", parameters.sender.ToString().c_str()));
        return;
    }
    if (!IsReceivingEnabled(parameters.sender, group))
    {
        LogInfo("Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    // InstantiateFromStream reads the group again as its first field.
    stream.ResetReadPointer();
    Object* made = InstantiateFromStream(stream, parameters.sender, parameters.remoteTimestamp);
    // What could not be made is not forwarded either.
    if (made == nullptr)
        return;
    // Rewound once more so that the whole message is relayed and not just what follows the last
    // field read.
    stream.ResetReadPointer();
    RelayAndBufferRPC(kInstantiateRPC, 6, NetworkViewID::GetUnassignedViewID(), group, parameters.remoteTimestamp,
                      parameters.sender, stream);
}

// Destroys the local object first and then tells the others: a client informs only the server,
// while a server broadcasts. Ownership is not checked here but by the server when it receives the
// request, so a client can lose its own copy of an object that the server keeps.
void NetworkManager::DestroyNetworkView(const NetworkViewID& viewID)
{
    LogInfo(NetworkFormat("Destroying object with view ID '%s'", viewID.ToString().c_str()));
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        ErrorString("Couldn't destroy object because the associate network view was not found");
        return;
    }
    // Read before the destruction, because the view goes away with its object and the group is
    // still needed for sending.
    const int group = view->GetGroup();
    if (Quelt::GameObject* go = view->GetGameObjectPtr())
        DestroyObjectFromScripting(go->GetInstanceID(), 0.0f);
    m_Stream.Reset();
    viewID.Write(m_Stream);
    if (m_PeerType == kPeerTypeClient)
    {
        // Entry 0 is the server. If there is none, the object is destroyed locally and nothing is
        // sent.
        if (const NetworkPlayerEntry* server = FindPlayerEntry(0))
        {
            NetworkPlayerEntry copy = *server;
            SendRPCToPlayer(kDestroyRPC, copy, m_Stream, group);
        }
    }
    else
        BroadcastRPC(kDestroyRPC, m_Stream, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, group);
}

// Applies a destroy sent by another peer. The checks all come before the object is touched, so a
// refused request changes nothing here and is not forwarded.
void NetworkManager::ReceiveNetworkDestroy(const RakNet::RPCParameters& parameters)
{
    RakNet::BitStream stream;
    if (parameters.input && parameters.numberOfBitsOfData > 0)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        LogError(NetworkFormat("Malformed Network.Destroy from %s dropped", parameters.sender.ToString().c_str()));
        return;
    }
    LogFull(NetworkFormat("Network destroying view ID '%s'", viewID.ToString().c_str()));
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        LogError(NetworkFormat("Couldn't perform remote Network.Destroy because the network view '%s' could not be "
                               "located.",
                               viewID.ToString().c_str()));
        // Nothing is forwarded for a view nobody here knows.
        return;
    }
    // The server takes a client's destroy only for a view that client owns.
    const int sender = GetIndexFromSystemAddress(parameters.sender);
    // For example, a request from player 1 for a view allocated to player 2 is refused.
    if (m_PeerType == kPeerTypeServer && FindViewIDOwner(viewID) != sender)
    {
        LogError(NetworkFormat("Network.Destroy of view '%s' from player %d refused: the view is not its own",
                               viewID.ToString().c_str(), sender));
        return;
    }
    // A client accepts destroys that began at another client as well, since those reach it through
    // the server.
    if (m_PeerType == kPeerTypeClient && parameters.sender != m_ServerAddress)
    {
        LogError(NetworkFormat("Network.Destroy from %s refused: it is not our server",
                               parameters.sender.ToString().c_str()));
        return;
    }
    const int group = view->GetGroup();
    if (Quelt::GameObject* go = view->GetGameObjectPtr())
        DestroyObjectFromScripting(go->GetInstanceID(), 0.0f);
    // The sender is left out because it destroyed its own copy before sending the request.
    if (m_PeerType == kPeerTypeServer)
        BroadcastRPC(kDestroyRPC, stream, RakNet::HIGH_PRIORITY, parameters.sender, nullptr, group);
}

// A server may name any player, a client only itself. Ownership is decided by who was allocated
// the view ID, not by who holds the object.
void NetworkManager::DestroyPlayerObjects(int playerIndex)
{
    if (m_PeerType == kPeerTypeClient && playerIndex != m_PlayerID)
    {
        LogError(NetworkFormat("A client can only destroy his own player objects, %d is a remote player", playerIndex));
        return;
    }
    LogInfo(NetworkFormat("Destroying objects belonging to player %d", playerIndex));
    // Destroying disables the view at once, which takes it off its list:
    // collect the IDs first.
    // One destroy per game object: the first takes all of its views.
    std::vector<NetworkViewID> owned;
    // Shared by the walks over both lists, so an object with one view on each is still destroyed
    // once. A second destroy for it would look up a view that is already gone and log an error.
    std::vector<int> objects;
    for (List<NetworkViewListNode>* list : {&m_Sources, &m_NonSyncSources})
        for (NetworkViewListNode& node : *list)
        {
            NetworkView* view = node.GetData();
            const int go = view->GetGameObjectPtr() ? view->GetGameObjectPtr()->GetInstanceID() : 0;
            if (m_Allocator.FindOwner(view->GetViewID()) == playerIndex &&
                std::find(objects.begin(), objects.end(), go) == objects.end())
            {
                objects.push_back(go);
                owned.push_back(view->GetViewID());
            }
        }
    for (const NetworkViewID& id : owned)
        DestroyNetworkView(id);
    // Finding nothing to destroy is only logged and is not an error.
    if (owned.empty())
        LogString(NetworkFormat("No objects for the given player ID were deleted %d", playerIndex).c_str());
}
