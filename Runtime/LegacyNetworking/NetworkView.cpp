/*
 * Ties a view to the network manager and holds its identity, owner, observed component and
 * per-player bits. One list node keeps the view in the all-views list from awake to clean-up, the
 * other in a second list while it is enabled. Scope and initial-state bits are indexed by a
 * player's init index and grow on demand. Without a manager, methods skip the parts that need one.
 */
#include "Runtime/LegacyNetworking/NetworkView.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <cstdio>

QUELT_REGISTER_CORE_CLASS(NetworkView, &NetworkView::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

void InstallRPCNameRegistration();

void NetworkView::InitializeClass()
{
    Object::MarkDeprecated(ClassID(NetworkView));
    InstallRPCNameRegistration();
}

NetworkView::NetworkView(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Node(this), m_AllNode(this)
{
}

NetworkView::~NetworkView()
{
    // Covers a view destroyed without MainThreadCleanup; a node left linked would leave its list
    // pointing at freed memory.
    m_Node.RemoveFromList();
    m_AllNode.RemoveFromList();
}

void NetworkView::MainThreadCleanup()
{
    m_Node.RemoveFromList();
    m_AllNode.RemoveFromList();
    Super::MainThreadCleanup();
}

Quelt::Component* NetworkView::GetObserved() const
{
    const int32_t id = m_Observed.GetInstanceID();
    // Read before the search: a change during it shows at the next call.
    const uint32_t changes = InstanceIDMapAccess::ChangeCount();
    // An odd count never holds, nor does a null result, so a reference that resolves to nothing is
    // searched for at each call. Example: the count is read as 10 and moves to 12 during the
    // search; 10 is stored, so the next call searches again.
    if (ObservedFoundHolds(changes))
        return m_ObservedFound;
    Quelt::Component* observed = m_Observed;
    m_ObservedFound = observed;
    m_ObservedFoundID = id;
    m_ObservedFoundAt = changes;
    return observed;
}

void NetworkView::Reset()
{
    Super::Reset();
    Quelt::GameObject* go = GetGameObjectPtr();
    m_Observed = go ? static_cast<Quelt::Component*>(go->QueryComponent<Transform>()) : nullptr;
}

void NetworkView::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        if (!m_AllNode.IsInList())
            manager->AddAllNetworkView(m_AllNode);
        // Scene views loaded from a file take the prefix of the level they
        // belong to; allocated IDs keep theirs.
        if ((mode & kDidLoadThreaded) != 0 && m_ViewID.IsSceneID())
            m_ViewID.m_LevelPrefix = static_cast<uint32_t>(manager->GetLevelPrefix());
    }
}

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->AddNetworkView(m_Node, m_StateSynchronization != kStateSyncOff);
}

void NetworkView::RemoveFromManager()
{
    // m_AllNode stays linked: a disabled view remains in the all-views list.
    m_Node.RemoveFromList();
}

void NetworkView::SetGroup(int group)
{
    if (group < 0 || group > 31)
    {
        ErrorString("Groups must be between 0 and 31.");
        return;
    }
    m_Group = group;
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
    {
        m_ViewID = id;
        return;
    }
    manager->LogFull("Assigning a view ID: old view ID '" + m_ViewID.ToString() + "', new view ID '" + id.ToString() +
                     "'\n");
    // The owner's address is known for the own player and, on the server, for the others. On a
    // client another player's ID sets the IP to 0 and leaves the port as it was.
    const int owner = manager->FindViewIDOwner(id);
    if (owner == manager->GetPlayerIndex())
    {
        RakNet::SystemAddress own = manager->GetPeer().GetInternalID();
        m_OwnerIP = own.binaryAddress;
        m_OwnerPort = own.port;
    }
    else if (manager->IsServer())
    {
        RakNet::SystemAddress address = manager->GetSystemAddressFromIndex(owner);
        m_OwnerIP = address.binaryAddress;
        m_OwnerPort = address.port;
    }
    else
        m_OwnerIP = 0;
    // Only grows: bits already there keep their value, and the added ones start in scope.
    const size_t players = manager->GetInitIndexCount();
    if (m_Scope.size() < players)
        m_Scope.resize(players, true);
    m_ViewID = id;
}

bool NetworkView::SetScope(int playerIndex, bool relevant)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr)
    {
        const std::vector<NetworkPlayerEntry> players = manager->GetPlayers();
        // The bits go by init index, not by player index; a player whose init index is -1 has no
        // bit and counts as not found.
        for (const NetworkPlayerEntry& player : players)
            if (player.playerIndex == playerIndex && player.initIndex != -1)
            {
                SetScopeForInitIndex(player.initIndex, relevant);
                return true;
            }
        manager->LogError("Player index " + std::to_string(playerIndex) +
                          " not found when setting scope in network view " + m_ViewID.ToString());
    }
    return false;
}

void NetworkView::SetScopeForInitIndex(int index, bool inScope)
{
    if (index < 0)
        return;
    const bool grew = size_t(index) >= m_Scope.size();
    // Bits in the gap become false: with two bits and index 4, bits 2 and 3 are then out of scope.
    if (grew)
        m_Scope.resize(size_t(index) + 1, false);
    m_Scope[size_t(index)] = inScope;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogInfo(std::string(grew ? "New scope index " : "Scope index ") + std::to_string(index) + " is now " +
                         (inScope ? "in" : "out of") + " scope for " + m_ViewID.ToString());
}

bool NetworkView::IsInScope(int index)
{
    if (index < 0)
        return false;
    if (size_t(index) < m_Scope.size())
        return m_Scope[size_t(index)];
    // Asking has an effect: the first question about an index past the end stores it as in scope,
    // and later answers come from the bits.
    m_Scope.resize(size_t(index) + 1, false);
    m_Scope[size_t(index)] = true;
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->LogInfo("New scope index " + std::to_string(index) + " is now in scope for " + m_ViewID.ToString());
    return true;
}

void NetworkView::SetInitialStateSent(int index, bool sent)
{
    if (index < 0)
        return;
    if (size_t(index) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(index)] = sent;
        if (NetworkManager* manager = GetNetworkManagerPtr())
            manager->LogInfo("Initial state being sent to index " + std::to_string(index));
    }
    else if (sent)
    {
        // Only a true value needs room: a missing bit already reads as false in
        // GetInitialStateSent.
        m_InitialStateSent.resize(size_t(index) + 1, false);
        m_InitialStateSent[size_t(index)] = true;
    }
}

void NetworkView::ClearInitialState()
{
    // Swapping with an empty vector gives up the storage too, which clear() need not do. The
    // owner's IP is forgotten as well, but the port stays.
    std::vector<bool>().swap(m_InitialStateSent);
    m_OwnerIP = 0;
}
