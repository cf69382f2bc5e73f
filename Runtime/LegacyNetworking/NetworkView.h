#pragma once
// NetworkView (class 148): the component that makes its game object take part
// in the legacy networking. It carries the object's view ID, the component
// whose state it synchronises and how, its group (0 to 31), the owner's
// address, and per-player bits (by player init index) for scope and for the
// initial state already sent. The network manager keeps it in its all-views
// list from its awake to its clean-up, and in its synchronised or
// unsynchronised list while enabled. Main thread only.

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <vector>

namespace RakNet
{
class BitStream;
struct SystemAddress;
} // namespace RakNet

struct NetworkMessageInfo;
class NetworkView;
typedef ListNode<NetworkView> NetworkViewListNode;

// The stored form of a view ID: "m_ID" and "m_Type"; the level prefix is
// never stored.
struct NetworkViewIDField
{
    NetworkViewID& id;
    static const char* GetTypeString() { return "NetworkViewID"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id.m_ID, "m_ID");
        transfer.Transfer(id.m_Type, "m_Type");
    }
};

class NetworkView : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NetworkView, Behaviour, ClassID(NetworkView), "NetworkView")
public:
    enum StateSynchronization
    {
        kStateSyncOff = 0,
        kReliableDeltaCompressed = 1,
        kUnreliable = 2,
    };

    NetworkView(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NetworkView() override;

    // Marks the class deprecated.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
        transfer.Transfer(m_Observed, "m_Observed");
        NetworkViewIDField id{m_ViewID};
        transfer.Transfer(id, "m_ViewID", kNotEditableFlag);
    }

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    // Takes the owner address from the allocator's owner of the ID and sizes
    // the scope bits to the manager's init indices.
    void SetViewID(const NetworkViewID& id);

    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Stores only: a change of list waits for the next AddToManager.
    void SetStateSynchronization(int mode) { m_StateSynchronization = mode; }

    // Resolving the reference searches the instance-ID map: the last answer
    // is kept while the reference and the map stay as they were (no object
    // made or destroyed since).
    Quelt::Component* GetObserved() const;
    void SetObserved(Quelt::Component* component) { m_Observed = component; }

    int GetGroup() const { return m_Group; }
    // Values outside 0 to 31 are refused with an error; the group stays.
    void SetGroup(int group);

    uint32_t GetOwnerIP() const { return m_OwnerIP; }
    uint16_t GetOwnerPort() const { return m_OwnerPort; }

    bool SetScope(int playerIndex, bool relevant);

    // Remote procedure calls by mode (0 server, 1 others, 2 all, +4
    // buffered) and to one player (NetworkRPCMessages.cpp).
    void RPC(const char* name, int mode, ScriptingArrayPtr arguments);
    void RPCToPlayer(const char* name, int target, ScriptingArrayPtr arguments);

    // State synchronisation (NetworkStateSync.cpp).
    // The time stamp is the send pass's (0: now).
    void BroadcastState(uint64_t timestamp = 0);
    void SendState(const RakNet::SystemAddress& address, bool broadcast, uint64_t timestamp = 0);
    // Whether anything was written as changed; false when nothing could be packed.
    // The time stamp is the send pass's (0: now).
    bool PackState(RakNet::BitStream& stream, std::vector<unsigned char>* record,
                   const std::vector<unsigned char>* base, unsigned char messageID, uint64_t timestamp = 0);
    void UnpackState(RakNet::BitStream& stream, const NetworkMessageInfo& info, unsigned char messageID);
    void SetOwnerAddress(uint32_t ip, uint16_t port)
    {
        m_OwnerIP = ip;
        m_OwnerPort = port;
    }
    void SetScopeForInitIndex(int index, bool inScope);
    // Players outside the bits start in scope.
    bool IsInScope(int index);
    void SetInitialStateSent(int index, bool sent);
    bool GetInitialStateSent(int index) const
    {
        return index >= 0 && size_t(index) < m_InitialStateSent.size() && m_InitialStateSent[size_t(index)];
    }
    void ClearInitialState();

    bool IsInSyncList() const { return m_Node.IsInList(); }
    bool IsInAllViewsList() const { return m_AllNode.IsInList(); }
    NetworkViewListNode& GetNode() { return m_Node; }
    NetworkViewListNode& GetAllNode() { return m_AllNode; }

private:
    // PackState for every kind but a plain Transform's delta update; the
    // view ID's form as GetBits gives it (-1 bits: none holds it).
    bool PackStateOfKind(RakNet::BitStream& stream, Quelt::Component& observed, std::vector<unsigned char>* record,
                         const std::vector<unsigned char>* base, unsigned char messageID, uint64_t time, int idBits,
                         uint64_t id);
    // Whether the last answer of GetObserved holds at this change count of
    // the instance-ID map: the send path tests it inline.
    bool ObservedFoundHolds(uint32_t changes) const
    {
        return m_ObservedFound != nullptr && m_Observed.GetInstanceID() == m_ObservedFoundID &&
               changes == m_ObservedFoundAt && (changes & 1u) == 0;
    }

    NetworkViewID m_ViewID;
    PPtr<Quelt::Component> m_Observed;
    // The last component the reference resolved to, its ID and the map's
    // change count before that search.
    mutable Quelt::Component* m_ObservedFound = nullptr;
    mutable int32_t m_ObservedFoundID = 0;
    mutable uint32_t m_ObservedFoundAt = 1;
    uint32_t m_OwnerIP = 0;
    uint16_t m_OwnerPort = 65535;
    int m_Group = 0;
    int32_t m_StateSynchronization = kReliableDeltaCompressed;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    NetworkViewListNode m_Node;
    NetworkViewListNode m_AllNode;
    bool m_InitialStateReceived = false;
};
