// State synchronisation of network views: the initial state (128) and then
// updates (127) at the send rate, per observed kind, with the delta packer
// in the reliable delta-compressed mode; and the receiving checks.

#include "Compat/RakNet/BitStream.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/LegacyNetworking/StatePacker.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/NativeValueHandles.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <alloca.h>

namespace
{
// Class numbers for IsDerivedFrom in SerializeObserved, which picks the branch by them.
// SerializeAnimation casts the component without a check of its own, so its number must name the
// class that cast expects.
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimationClassID = 111;
// Each float goes to the packer with the tolerance of its kind. Scale and both rigidbody
// velocities share the position's value, and the rotation's is ten times coarser.
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;

// Builds the address from a view's stored owner IP and port, so that it can be compared with the
// player entries.
RakNet::SystemAddress AddressOf(uint32_t ip, uint16_t port)
{
    RakNet::SystemAddress address;
    address.binaryAddress = ip;
    address.port = port;
    return address;
}

// The values are both input and output: when writing the packer takes them, when reading it fills
// them in. The order of the calls is the order on the wire.
void PackFloats(StatePacker& packer, float* values, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
        packer.Serialize(values[i], tolerance);
}

// One sequence of 13 floats serves both directions, so sender and receiver cannot differ in order.
// Adding or moving a field here changes the message format for both ends. Without a physics module
// nothing is packed or read.
void SerializeRigidbody(Object& body, StatePacker& packer)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    // Zeroed because a receiver does not fetch the body's present state first; the record then
    // holds no indeterminate values while the packer fills it.
    RigidbodyStateRecord state{};
    if (packer.IsWriting())
        physics->GetRigidbodyState(body, state);
    PackFloats(packer, state.position, 3, kPositionTolerance);
    PackFloats(packer, state.rotation, 4, kRotationTolerance);
    PackFloats(packer, state.velocity, 3, kPositionTolerance);
    PackFloats(packer, state.angularVelocity, 3, kPositionTolerance);
    // The body is set once, after all 13 floats are in. A message that ends early leaves the body
    // as it was.
    if (packer.IsReading() && !packer.HasReadOutOfBounds())
        physics->SetRigidbodyState(body, state);
}

// Position, rotation and scale as one run of ten floats.
constexpr int kTransformFloats = 10;
// Matched by index with TransformFloats: 0 to 2 position, 3 to 6 rotation, 7 to 9 scale. Change
// both together, and the SetLocalTRS call in SerializeTransform with them.
constexpr float kTransformTolerances[kTransformFloats] = {
    kPositionTolerance, kPositionTolerance, kPositionTolerance, kRotationTolerance, kRotationTolerance,
    kRotationTolerance, kRotationTolerance, kPositionTolerance, kPositionTolerance, kPositionTolerance};

// Local values, relative to the parent. Both the packer's path and PackTransformDelta take their
// floats from here, so a receiver using SerializeTransform finds the same order whichever of them
// wrote the message.
void TransformFloats(const Transform& transform, float (&values)[kTransformFloats])
{
    const Vector3f p = transform.GetLocalPosition();
    const Quaternionf q = transform.GetLocalRotation();
    const Vector3f s = transform.GetLocalScale();
    values[0] = p.x, values[1] = p.y, values[2] = p.z;
    values[3] = q.x, values[4] = q.y, values[5] = q.z, values[6] = q.w;
    values[7] = s.x, values[8] = s.y, values[9] = s.z;
}

// The array is filled from the Transform when reading too, so an element the packer did not write
// would keep its present value. The run is handed over in one call, and a message that ends early
// changes nothing.
void SerializeTransform(Transform& transform, StatePacker& packer)
{
    float values[kTransformFloats];
    TransformFloats(transform, values);
    packer.Serialize(values, kTransformTolerances, kTransformFloats);
    if (packer.IsReading() && !packer.HasReadOutOfBounds())
        transform.SetLocalTRS(Vector3f(values[0], values[1], values[2]),
                              Quaternionf(values[3], values[4], values[5], values[6]),
                              Vector3f(values[7], values[8], values[9]));
}

// The number of states is not put into the message: the receiver reads as many records as its own
// animation has. Both ends therefore need the same states in the same order for the values to land
// where they belong.
void SerializeAnimation(Object& component, StatePacker& packer)
{
    // Animation derives singly from Behaviour, so the component's address is
    // the animation's.
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return;
    Animation& animation = reinterpret_cast<Animation&>(component);
    const int count = provider->GetAnimationStateCount(animation);
    if (count <= 0)
        return;
    // Small sets live on the stack, larger ones in the vector. With a record of 12 bytes, 166
    // states (1992 bytes) would stay on the stack and 167 (2004 bytes) would go to the heap.
    // Memory from alloca lasts until the function returns, and the vector is declared out here so
    // that it lasts as long.
    const size_t bytes = sizeof(AnimationStateRecord) * size_t(count);
    std::vector<AnimationStateRecord> heap;
    AnimationStateRecord* records = nullptr;
    if (bytes < 2000)
        records = static_cast<AnimationStateRecord*>(alloca(bytes));
    else
    {
        heap.resize(size_t(count));
        records = heap.data();
    }
    // When writing, the provider's return value sets how many records are packed. When reading,
    // all of them are, and they get defaults first because alloca leaves its memory uninitialised.
    int filled = count;
    if (packer.IsWriting())
        filled = provider->GetAnimationStates(animation, records, count);
    else
        for (int i = 0; i < count; ++i)
            records[i] = {false, 0.0f, 0.0f};
    for (int i = 0; i < filled; ++i)
    {
        packer.Serialize(records[i].enabled);
        packer.Serialize(records[i].weight, kAnimationTolerance);
        packer.Serialize(records[i].time, kAnimationTolerance);
    }
    if (packer.IsReading() && !packer.HasReadOutOfBounds())
        provider->SetAnimationStates(animation, records, filled);
}

// Hands the packer to the script's own method, wrapped in a managed stream object. An inactive
// object, a missing managed instance or a missing method packs nothing, yet SerializeObserved
// still reports a supported kind.
void SerializeScript(MonoBehaviour& script, StatePacker& packer, const NetworkMessageInfo& info)
{
    Quelt::GameObject* go = script.GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || script.GetInstance() == nullptr)
        return;
    ScriptingMethodMono method = script.GetMethod(kSerializeNetView);
    if (!method.IsValid())
        return;
    ScriptingObjectPtr stream = Scripting::NewManagedObject(GetCoreScriptingClasses().BitStream);
    if (stream == nullptr)
        return;
    Scripting::SetNativeHandlePtr(stream, &packer);
    // The info is const here and the argument array takes plain void pointers, so the call gets
    // the address of a local copy. Changes made to it do not reach the caller's info.
    NetworkMessageInfo copy = info;
    void* arguments[2] = {stream, &copy};
    ScriptingExceptionPtr exception = nullptr;
    Scripting::InvokeMethodWithArgumentArray(method, script.GetInstance(), arguments, &exception);
    // The packer is a local of the calling function, while the script may have kept the managed
    // stream. The handle is cleared before anything else, also after an exception, so that the
    // stream does not point at a dead packer.
    Scripting::SetNativeHandlePtr(stream, nullptr);
    // An exception is logged and goes no further. What the script packed before it threw stays in
    // the packer and counts as its state.
    if (exception != nullptr)
        Scripting::LogException(exception, script.GetInstanceID());
}

// 0 packed, 1 of another kind, 2 nothing observed.
int SerializeObserved(Quelt::Component* observed, StatePacker& packer, const NetworkMessageInfo& info)
{
    // Tested before the class is asked for. PackState has already turned away a null component, so
    // this answer matters to UnpackState, whose observed object may be gone.
    if (observed == nullptr)
        return 2;
    // A plain Transform is none of the other kinds: taken without walking
    // the class tree.
    if (observed->GetClassID() == ClassID(Transform))
        SerializeTransform(static_cast<Transform&>(*observed), packer);
    else if (observed->IsDerivedFrom(kRigidbodyClassID))
        SerializeRigidbody(*observed, packer);
    else if (observed->IsDerivedFrom(ClassID(Transform)))
        SerializeTransform(static_cast<Transform&>(*observed), packer);
    else if (observed->IsDerivedFrom(kAnimationClassID))
        SerializeAnimation(*observed, packer);
    else if (observed->IsDerivedFrom(ClassID(MonoBehaviour)))
        SerializeScript(static_cast<MonoBehaviour&>(*observed), packer, info);
    else
        return 1;
    // Also reached when the chosen function returned early without packing. Senders tell that case
    // apart with HasWrittenData, not with this result.
    return 0;
}
} // namespace

namespace
{
// A plain Transform's delta update, the usual kind: its ten floats are
// compared with the base and go out behind the header through one writer,
// the packer's bits and record without a packer. Apart from the rest of
// PackState, so that its few values stay in registers.
bool PackTransformDelta(RakNet::BitStream& stream, const Transform& transform, std::vector<unsigned char>& record,
                        const std::vector<unsigned char>* base, uint64_t time, unsigned char messageID, uint64_t id,
                        unsigned idBits)
{
    float values[kTransformFloats];
    TransformFloats(transform, values);
    // The comparison writes the new record straight into this memory, so it must hold all ten
    // floats (40 bytes) beforehand. A record kept from an earlier Transform already has that size.
    if (record.size() != sizeof(values))
        record.resize(sizeof(values));
    // A missing base and an empty one are treated alike: length 0 and a null pointer. The empty
    // case is the view's state before anything was sent in delta mode.
    const int previousBytes = base != nullptr ? int(base->size()) : 0;
    const uint32_t moved =
        StatePacker::CompareFloatRun(values, kTransformTolerances, kTransformFloats,
                                     previousBytes > 0 ? base->data() : nullptr, previousBytes, record.data());
    // Reset again here: the writer then starts from a known first bit.
    stream.Reset();
    // Room for the longest message: 80 header bits, the longest view ID and ten changed floats at
    // 33 bits each. An unchanged float takes one bit, so a Transform that only changed its three
    // position values needs 3 * 33 + 7 = 106 bits behind the view ID.
    RakNet::BitWriter header(stream, 80 + NetworkViewID::kMaxBits + 33 * kTransformFloats);
    // The first number is the marker byte and the upper half of the time, the second the lower
    // half and the message ID. HandleStateUpdate reads the same 80 bits as a byte, a 64-bit time
    // and a byte.
    header.PutFit(uint64_t(RakNet::ID_TIMESTAMP) << 32 | time >> 32, 40);
    header.PutFit((time & 0xFFFFFFFFu) << 8 | messageID, 40);
    header.PutFit(id, idBits);
    StatePacker::PutFloatRun(header, values, moved, kTransformFloats);
    // False means no float moved. The stream then still holds the header and the record has been
    // overwritten, so callers must go by this result and not by the stream's length.
    return moved != 0;
}
} // namespace

// True means there is a change worth sending. A non-null record selects delta packing and receives
// the state as packed; base is the state to compare with. A timestamp of 0 is replaced by the
// present time.
bool NetworkView::PackState(RakNet::BitStream& stream, std::vector<unsigned char>* record,
                            const std::vector<unsigned char>* base, unsigned char messageID, uint64_t timestamp)
{
    // Emptied before the early return below: SendState ignores the result for initial states and
    // tests the stream for zero bits instead.
    stream.Reset();
    // Resolved once: every look-up of the reference is a search. The last
    // answer is taken here without a call while it holds.
    Quelt::Component* observed =
        ObservedFoundHolds(InstanceIDMapAccess::ChangeCount()) ? m_ObservedFound : GetObserved();
    if (observed == nullptr)
        return false;
    // The marker, the 64-bit time and the message ID as two 40-bit numbers,
    // then the view ID, through one writer. An identifier no form holds
    // leaves the stream with the header alone.
    const uint64_t time = timestamp != 0 ? timestamp : RakNet::GetTime();
    uint64_t id = 0;
    unsigned idBits = 0;
    const bool encodable = m_ViewID.GetBits(id, idBits);
    // Taken only for the exact Transform class in delta mode. Derived classes, other kinds and the
    // modes without a record go through PackStateOfKind, which writes the same header. An ID that
    // cannot be encoded is passed on as a length of -1.
    if (encodable && record != nullptr && observed->GetClassID() == ClassID(Transform))
        return PackTransformDelta(stream, static_cast<const Transform&>(*observed), *record, base, time, messageID, id,
                                  idBits);
    return PackStateOfKind(stream, *observed, record, base, messageID, time, encodable ? int(idBits) : -1, id);
}

bool NetworkView::PackStateOfKind(RakNet::BitStream& stream, Quelt::Component& observed,
                                  std::vector<unsigned char>* record, const std::vector<unsigned char>* base,
                                  unsigned char messageID, uint64_t time, int idBits, uint64_t id)
{
    const bool encodable = idBits >= 0;
    {
        // The writer has its own block so that it is gone before a StatePacker starts to append to
        // the same stream.
        RakNet::BitWriter header(stream, 80 + NetworkViewID::kMaxBits);
        header.Put(uint64_t(RakNet::ID_TIMESTAMP) << 32 | time >> 32, 40);
        header.Put((time & 0xFFFFFFFFu) << 8 | messageID, 40);
        if (encodable)
            header.Put(id, unsigned(idBits));
    }
    if (!encodable)
        return false;
    // Nothing has been received on this side, so a script that is packing sees -1 for both the
    // time and the sender.
    NetworkMessageInfo info;
    info.timestamp = -1.0;
    info.sender = -1;
    info.viewID = m_ViewID;
    bool changed = false;
    int result = 0;
    if (record != nullptr)
    {
        // The record's old bytes are overwritten in place and cut to what was
        // packed, so a record kept from pass to pass is not enlarged again.
        StatePacker packer(stream, record, base && !base->empty() ? base->data() : nullptr,
                           base ? int(base->size()) : 0, false);
        result = SerializeObserved(&observed, packer, info);
        // The packer's write position is the true length of the state. Without the cut, leftover
        // bytes of a longer earlier state would become part of the next base.
        record->resize(size_t(packer.GetWritePosition()));
        changed = packer.HasWrittenData() && packer.WriteOk();
    }
    else
    {
        // Without a record there is no base either, so each such message stands on its own.
        StatePacker packer(stream, false);
        result = SerializeObserved(&observed, packer, info);
        changed = packer.HasWrittenData() && packer.WriteOk();
    }
    if (result == 1)
    {
        // Drops the header already written. An initial state is sent whenever the stream has bits,
        // so this reset is what keeps an unsupported kind off the network there.
        stream.Reset();
        NetworkManager* manager = GetNetworkManagerPtr();
        if (manager && manager->GetDebugLevel() >= 0)
            ErrorStringObject(NetworkFormat("Network View synchronization of  %s is not supported. Pack the state "
                                            "manually from a script.",
                                            observed.GetClassName())
                                  .c_str(),
                              GetInstanceID());
        return false;
    }
    return changed;
}

// The owner is the one player left out, since the state of its view originates with it.
void NetworkView::BroadcastState(uint64_t timestamp)
{
    SendState(AddressOf(m_OwnerIP, m_OwnerPort), true, timestamp);
}

// The address has two meanings: with broadcast it is the player to skip, without it the only
// player to send to. Each chosen player gets either an update or an initial state in one call, not
// both.
void NetworkView::SendState(const RakNet::SystemAddress& address, bool broadcast, uint64_t timestamp)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    // The players chosen are copied (address and init index) before anything
    // is packed: a script packing its state may change the player list.
    NetworkManager::StateSendScratch& scratch = manager->GetStateSendScratch();
    scratch.updates.clear();
    scratch.initials.clear();
    for (const NetworkPlayerEntry& entry : manager->GetPlayers())
    {
        // With players A, B and C and the address of A, a broadcast keeps B and C; a send that is
        // no broadcast keeps A alone.
        if (broadcast ? entry.address == address : entry.address != address)
            continue;
        if (manager->IsServer() && !manager->IsSendingEnabled(entry.address, m_Group))
            continue;
        if (!IsInScope(entry.initIndex))
            continue;
        if (GetInitialStateSent(entry.initIndex))
            scratch.updates.push_back({entry.address, entry.initIndex});
        else
        {
            // Marked while choosing, before anything is packed, so the next call already counts
            // this player among those who get updates.
            SetInitialStateSent(entry.initIndex, true);
            scratch.initials.push_back({entry.address, entry.initIndex});
        }
    }
    if (scratch.updates.empty() && scratch.initials.empty())
        return;
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // One time for both messages below, so that an update and an initial state from the same call
    // carry the same stamp.
    const uint64_t now = timestamp != 0 ? timestamp : RakNet::GetTime();
    RakNet::BitStream& stream = scratch.stream;
    std::vector<unsigned char>& record = scratch.record;
    if (!scratch.updates.empty())
    {
        // The view keeps one last sent state for all its players, not one for each. Since it is
        // replaced only after a send, small moves add up: a position drifting by 0.000004 a pass
        // from 0 stays under the tolerance of 0.00001 twice and is sent on the third pass.
        if (PackState(stream, delta ? &record : nullptr, delta ? &m_LastSentState : nullptr, kStateUpdateID, now))
        {
            // A delta update makes sense only on top of the one before it, hence reliable and
            // ordered. The other mode sends whole states, where a lost one is made good by the
            // next. A failed send is logged and the remaining players are still served.
            for (const NetworkManager::StateSendScratch::Target& target : scratch.updates)
                if (!manager->SendToPeer(stream, RakNet::HIGH_PRIORITY,
                                         delta ? RakNet::RELIABLE_ORDERED : RakNet::UNRELIABLE_SEQUENCED, 0,
                                         target.address))
                    manager->LogError("Failed to send state update");
            // Formatted only when it is logged: not a text per view and pass.
            if (manager->GetDebugLevel() >= 2)
                manager->LogFull(NetworkFormat("Sending generic state update, broadcast %s, view ID '%s'\n",
                                               broadcast ? "on" : "off", m_ViewID.ToString().c_str()));
            // The record becomes the last sent state; the old one's bytes are
            // the next record's room.
            if (delta)
                m_LastSentState.swap(record);
            else
                m_LastSentState.clear();
        }
    }
    // Must come after the updates. They are packed against m_LastSentState, which this block
    // replaces; in the other order the older players would get a difference from a state they were
    // not sent.
    if (!scratch.initials.empty())
    {
        // The empty base makes the state go out whole while the record is still collected for
        // later differences. The result is ignored on purpose: a script that packs nothing still
        // sends its header, which is enough for UnpackState to set m_InitialStateReceived.
        PackState(stream, delta ? &record : nullptr, delta ? &scratch.empty : nullptr, kStateInitialID, now);
        if (stream.GetNumberOfBitsUsed() == 0)
            return;
        for (const NetworkManager::StateSendScratch::Target& target : scratch.initials)
            if (!manager->SendToPeer(stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target.address))
                manager->LogError("Failed to send initial update");
        if (manager->GetDebugLevel() >= 2)
            manager->LogFull(NetworkFormat("Sending generic initial state update, broadcast %s, view ID '%s'\n",
                                           broadcast ? "on" : "off", m_ViewID.ToString().c_str()));
        if (delta)
            m_LastSentState.swap(record);
        else
            m_LastSentState.clear();
    }
}

// The functions called through SerializeObserved apply the state themselves, so the checks after
// it decide only about messages and about the base for the next delta.
void NetworkView::UnpackState(RakNet::BitStream& stream, const NetworkMessageInfo& info, unsigned char messageID)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (messageID == kStateInitialID)
    {
        // A new initial state starts the chain again: it was packed without a base and must be
        // read without one.
        m_InitialStateReceived = true;
        m_LastReceivedState.clear();
    }
    else if (m_StateSynchronization == kReliableDeltaCompressed && !m_InitialStateReceived)
    {
        // Without the initial state there is nothing to apply a difference to. Only the delta mode
        // needs this; in the others an update is complete and is accepted at once.
        if (manager)
            manager->LogError(NetworkFormat("Received state update for view ID %s but no initial state has ever been "
                                            "sent. Ignoring message.\n",
                                            m_ViewID.ToString().c_str()));
        return;
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    std::vector<unsigned char> record;
    int result = 0;
    bool readOk = true;
    Quelt::Component* observed = GetObserved();
    if (delta)
    {
        StatePacker packer(stream, &record, m_LastReceivedState.empty() ? nullptr : m_LastReceivedState.data(),
                           int(m_LastReceivedState.size()), true);
        result = SerializeObserved(observed, packer, info);
        // Taken here because the packer ends with this block. The same holds in the branch below.
        readOk = !packer.HasReadOutOfBounds();
    }
    else
    {
        StatePacker packer(stream, true);
        result = SerializeObserved(observed, packer, info);
        readOk = !packer.HasReadOutOfBounds();
    }
    if (result == 1)
    {
        ErrorStringObject("Network View synchronization error. Received packet but the observed class is not "
                          "supported as a synchronization type",
                          GetInstanceID());
        return;
    }
    if (result == 2)
    {
        ErrorString("Receiving state for an object whose network view exists but the observed object no longer exists");
        return;
    }
    // Returns before the base is replaced, so a shortened message does not become the state that
    // the next difference is read against.
    if (!readOk)
    {
        if (manager)
            manager->LogError(
                NetworkFormat("Truncated state update for view ID %s dropped", m_ViewID.ToString().c_str()));
        return;
    }
    if (manager)
        manager->LogFull(NetworkFormat("Received state update for view ID %s\n", m_ViewID.ToString().c_str()));
    // What was just read is the base for the next delta update, mirroring the swap in SendState.
    m_LastReceivedState = delta ? record : std::vector<unsigned char>();
}

void NetworkManager::SendStates()
{
    const double now = m_SendClock ? m_SendClock() : GetTime();
    // A rate of 0 or less turns sending off, and a negative last time means that no pass has run
    // yet. At a rate of 20 the gap is 0.05 s: after a pass at 10.00, a call at 10.03 returns and
    // one at 10.06 sends.
    if (m_Sendrate <= 0 || m_Players.empty() || (m_LastStateSend >= 0 && now - m_LastStateSend < 1.0 / m_Sendrate))
        return;
    // Set to the present time, not moved on by one interval, so passes missed during a long frame
    // are not made up in a burst.
    m_LastStateSend = now;
    // Copied out first, because packing can run scripts and those may change the list. A view
    // added during the pass waits for the next one.
    std::vector<NetworkView*> views;
    for (NetworkViewListNode& node : m_Sources)
        views.push_back(node.GetData());
    const RakNet::SystemAddress own = GetOwnAddress();
    // One time stamp for the whole pass.
    const uint64_t timestamp = RakNet::GetTime();
    for (NetworkView* view : views)
    {
        // One mask bit per group, with the group taken modulo 32: group 3 is tested with bit 3,
        // and 35 would share it.
        if (!((m_SendingGroupMask >> (view->GetGroup() & 31)) & 1u))
            continue;
        // The server sends every view that passes the mask, including those owned by clients, and
        // so relays a client's state to the others. A client sends just the views it owns, to the
        // server alone.
        if (m_PeerType == kPeerTypeServer)
            view->BroadcastState(timestamp);
        else if (m_PeerType == kPeerTypeClient && view->GetOwnerIP() == own.binaryAddress &&
                 view->GetOwnerPort() == own.port)
            view->SendState(m_ServerAddress, false, timestamp);
    }
}

// Checks run from the cheapest facts of the packet to the rights of its sender, and the view is
// not touched until all have passed. The stream is read in step: after the view ID it stands at
// the first bit of the state.
void NetworkManager::HandleStateUpdate(const RakNet::Packet& packet)
{
    RakNet::BitStream stream(packet.data, packet.length);
    unsigned char id = 0;
    NetworkMessageInfo info;
    // Stays -1 for a message without a time stamp.
    info.timestamp = -1.0;
    if (!stream.Read(id))
        return;
    // The stamp is optional. When the first byte is its marker, the message's own ID follows the
    // time and replaces the marker in id.
    if (id == RakNet::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (!stream.Read(time) || !stream.Read(id))
        {
            std::string more;
            if (RemoteLine(packet.systemAddress, kLineTruncatedState, more))
                LogError(
                    NetworkFormat("Truncated state update from %s dropped", packet.systemAddress.ToString().c_str()) +
                    more);
            return;
        }
        // From milliseconds to seconds: 2500 becomes 2.5.
        info.timestamp = static_cast<double>(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        std::string more;
        if (RemoteLine(packet.systemAddress, kLineTruncatedState, more))
            LogError(NetworkFormat("Truncated state update from %s dropped", packet.systemAddress.ToString().c_str()) +
                     more);
        return;
    }
    info.sender = GetIndexFromSystemAddress(packet.systemAddress);
    info.viewID = viewID;
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        std::string more;
        if (RemoteLine(packet.systemAddress, kLineUnknownView, more))
            ErrorString((NetworkFormat("Received state update for view id' %s' but the NetworkView doesn't exist",
                                       viewID.ToString().c_str()) +
                         more)
                            .c_str());
        return;
    }
    // Reception can be off for one sender and one group, which is why the view has to be found
    // first.
    if (!IsReceivingEnabled(packet.systemAddress, view->GetGroup()))
    {
        LogInfo(
            NetworkFormat("Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                          viewID.ToString().c_str(), view->GetGroup()));
        return;
    }
    if (m_PeerType == kPeerTypeClient)
    {
        // On a client, a view with an owner address is taken as its own, for which it is the
        // sender and not a receiver.
        if (view->GetOwnerIP() != 0)
        {
            LogError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (packet.systemAddress != m_ServerAddress)
        {
            LogError(NetworkFormat("State update was received from someone else than the server. Packet was "
                                   "ignored. Sender was %s",
                                   packet.systemAddress.ToString().c_str()));
            return;
        }
    }
    else if (m_PeerType == kPeerTypeServer)
    {
        // Address and port must both match, since several players can share one IP address. This
        // keeps one client from moving another's objects.
        if (packet.systemAddress.binaryAddress != view->GetOwnerIP() ||
            packet.systemAddress.port != view->GetOwnerPort())
        {
            LogError(NetworkFormat("State update for view '%s' from %s dropped: the sender does not own it",
                                   viewID.ToString().c_str(), packet.systemAddress.ToString().c_str()));
            return;
        }
    }
    else
        return;
    // Any ID other than kStateInitialID is handled as an update from here on.
    view->UnpackState(stream, info, id);
}
