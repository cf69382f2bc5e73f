// Remote procedure calls between peers: the header before the arguments,
// the send paths, the receive path with the server's relay and its buffer
// for players who connect later, and the removal message 130.

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/LegacyNetworking/NetworkFormat.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkRPC.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The two low bits of a mode choose the receivers and this third bit asks the server to keep the
// call. Mode 6 is 2 + 4: it runs for everybody, the caller included, and is buffered.
constexpr int kBufferedBit = 4;

// Three bits carry modes 0 to 7; anything above is masked off. The value sits at the low end of
// the byte, hence the right-aligned flag, which ReadRPCMode has to repeat to get the same number
// back.
void WriteRPCMode(RakNet::BitStream& stream, int mode)
{
    unsigned char bits = static_cast<unsigned char>(mode & 7);
    stream.WriteBits(&bits, 3, true);
}

bool ReadRPCMode(RakNet::BitStream& stream, int& mode)
{
    unsigned char bits = 0;
    // When the stream ends first, mode keeps its old value and ReceiveRPC drops the call.
    if (!stream.ReadBits(&bits, 3, true))
        return false;
    mode = bits & 7;
    return true;
}

// The exact bits of an RPC's parameters (the peer hands over whole bytes).
RakNet::BitStream ParameterStream(const RakNet::RPCParameters& parameters)
{
    // Only the stated number of bits is copied, so padding in the last byte is not taken for
    // argument data: 51 bits arrive in 7 bytes, and the last 5 bits stay out. The flag is false
    // because the valid bits of a partial byte are at its high end.
    RakNet::BitStream stream;
    if (parameters.input && parameters.numberOfBitsOfData > 0)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    return stream;
}

// The manager of slot 13 takes every RPC name that scripts declare.
void RegisterRPCNameWithManager(const char* name)
{
    // A name reported while no manager exists is dropped without a message.
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RegisterRPCName(name);
}
} // namespace

void InstallRPCNameRegistration()
{
    SetScriptRPCRegistrationCallback(&RegisterRPCNameWithManager);
}

void NetworkManager::RegisterRPCName(const char* name)
{
    // The handler runs after this call has returned, so it captures its own copy of the name and
    // not the caller's pointer. It captures the manager as well, which therefore has to outlive
    // the registration.
    std::string key = name;
    m_Peer->RegisterAsRemoteProcedureCall(name, [this, key](RakNet::RPCParameters* p) { ReceiveRPC(*p, key); });
}

// Builds one message of view ID, mode and arguments, runs it here if the mode includes the caller,
// then hands it to PerformRPC. Packing comes before both, so arguments that a declaring script
// refuses neither run locally nor leave this peer.
void NetworkView::RPC(const char* name, int mode, ScriptingArrayPtr arguments)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (manager->GetPeerType() == kPeerTypeDisconnected)
    {
        manager->LogError("Can't send RPC function since no connection was started.");
        return;
    }
    // The mask has one bit per group, and & 31 keeps the shift inside 32 bits: group 33 tests bit
    // 1.
    if (!((manager->GetSendingGroupMask() >> (m_Group & 31)) & 1u))
    {
        manager->LogInfo(NetworkFormat("RPC %s is ignored since the group of its network view is disabled.", name));
        return;
    }
    RakNet::BitStream stream;
    if (!m_ViewID.Write(stream))
        return;
    WriteRPCMode(stream, mode);
    // Bit position of the first argument. With a view ID of 16 bits it is 16 + 3 = 19.
    const size_t header = stream.GetNumberOfBitsUsed();
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !PackRPCArguments(*go, name, stream, arguments, this))
        return;
    // Of the four receiver values only 2 includes the caller. InvokeRPC expects a stream that
    // stands at the arguments, so the header just written is skipped. The local call finishes
    // before anything is sent.
    if ((mode & 3) == 2)
    {
        stream.SetReadOffset(header);
        InvokeRPC(*go, name, stream, manager->GetOwnAddress(), m_ViewID, RakNet::GetTime(), this);
    }
    manager->PerformRPC(name, mode, stream, m_ViewID, m_Group);
}

// Mode 3 adds a relay bit after the mode: 0 means the receiver is the target, 1 means a 32-bit
// player index follows and the server has to forward the call. ReceiveRPC reads the fields in this
// order, so the arguments must be packed last.
void NetworkView::RPCToPlayer(const char* name, int target, ScriptingArrayPtr arguments)
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (manager->GetPeerType() == kPeerTypeDisconnected)
    {
        manager->LogError("Can't send RPC function since no connection was started.");
        return;
    }
    if (!((manager->GetSendingGroupMask() >> (m_Group & 31)) & 1u))
    {
        manager->LogInfo(NetworkFormat("RPC %s is ignored since the group of its network view is disabled.", name));
        return;
    }
    RakNet::BitStream stream;
    if (!m_ViewID.Write(stream))
        return;
    WriteRPCMode(stream, 3);
    NetworkPlayerEntry* entry = manager->FindPlayerEntry(target);
    if (entry != nullptr)
        stream.Write0();
    else if (!manager->IsClient())
    {
        if (manager->GetDebugLevel() >= 0)
            ErrorStringObject("Can't send RPC function because the target is not connected to the server.",
                              GetInstanceID());
        return;
    }
    else
    {
        stream.Write1();
        stream.Write<int32_t>(target);
        // Entry 0 is the server. A client without an entry for the target sends the request there,
        // and ReceiveRPC on the server passes it on.
        entry = manager->FindPlayerEntry(0);
        if (entry == nullptr)
            return;
    }
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !PackRPCArguments(*go, name, stream, arguments, this))
        return;
    NetworkPlayerEntry copy = *entry;
    manager->SendRPCToPlayer(name, copy, stream, m_Group);
}

// A client sends every mode to the server, which relays and buffers on its behalf in
// RelayAndBufferRPC. The server ignores the receiver bits and sends to all eligible clients, so
// even mode 0 reaches them; it looks only at the buffered bit.
void NetworkManager::PerformRPC(const std::string& name, int mode, const RakNet::BitStream& stream,
                                const NetworkViewID& viewID, int group)
{
    RakNet::Time now = RakNet::GetTime();
    if (m_PeerType == kPeerTypeClient)
    {
        if (!SendRPCToPeer(name.c_str(), &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ServerAddress,
                           &now))
            LogError(NetworkFormat("Couldn't send RPC function '%s' to server\n", name.c_str()));
    }
    else if (m_PeerType == kPeerTypeServer)
    {
        // The unassigned address stands for "exclude nobody", since the call starts here and has
        // no sending client to skip.
        BroadcastRPC(name, stream, RakNet::HIGH_PRIORITY, RakNet::UNASSIGNED_SYSTEM_ADDRESS, &now, group);
        LogInfo(NetworkFormat("Sent RPC call '%s' to all connected clients\n", name.c_str()));
        if (mode & kBufferedBit)
            AddRPCToBuffer(name, m_PlayerID, viewID, group, stream);
    }
}

void NetworkManager::BroadcastRPC(const std::string& name, const RakNet::BitStream& stream,
                                  RakNet::PacketPriority priority, const RakNet::SystemAddress& excluded,
                                  const RakNet::Time* timestamp, int group)
{
    // The loop walks a copy, so a change to the player list during a send cannot invalidate it.
    const std::vector<NetworkPlayerEntry> players = m_Players;
    for (const NetworkPlayerEntry& entry : players)
    {
        // Each entry has its own group mask: with 0xFFFFFFFE a player gets no calls of group 0 but
        // still those of group 1.
        if (entry.address == excluded || entry.disconnected || !((entry.sendingGroupMask >> (group & 31)) & 1u))
            continue;
        if (!SendRPCToPeer(name.c_str(), &stream, priority, RakNet::RELIABLE_ORDERED, 0, entry.address, timestamp))
            LogError(NetworkFormat("Couldn't send RPC function '%s'\n", name.c_str()));
    }
}

void NetworkManager::SendRPCToPlayer(const std::string& name, const NetworkPlayerEntry& entry,
                                     const RakNet::BitStream& stream, int group)
{
    if (!IsSendingEnabled(entry.address, group))
        return;
    RakNet::Time now = RakNet::GetTime();
    if (!SendRPCToPeer(name.c_str(), &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, entry.address, &now))
        LogError(NetworkFormat("Couldn't send RPC function '%s'\n", name.c_str()));
}

// Forwards a request that ReceiveRPC has already rebuilt as a direct call. The target is looked up
// at this moment, and the message carries the server's current time, not the requesting client's.
void NetworkManager::RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& stream, int target)
{
    const NetworkPlayerEntry* entry = FindPlayerEntry(target);
    if (entry == nullptr)
    {
        LogError(
            NetworkFormat("Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), target));
        return;
    }
    RakNet::Time now = RakNet::GetTime();
    if (!SendRPCToPeer(name.c_str(), &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, entry->address, &now))
        LogError(NetworkFormat("Couldn't relay RPC call '%s'", name.c_str()));
}

// Reads the header, then takes one of two ways: a relay request is forwarded and ends there, while
// any other call is relayed or buffered as its mode asks and then run on the local view.
void NetworkManager::ReceiveRPC(const RakNet::RPCParameters& parameters, const std::string& name)
{
    RakNet::BitStream stream = ParameterStream(parameters);
    NetworkViewID viewID;
    int mode = 0;
    if (!viewID.Read(stream) || !ReadRPCMode(stream, mode))
    {
        LogError(
            NetworkFormat("Malformed RPC '%s' from %s dropped", name.c_str(), parameters.sender.ToString().c_str()));
        return;
    }
    LogFull(NetworkFormat("Received RPC '%s'- mode %d - sender %s", name.c_str(), mode & 3,
                          parameters.sender.ToString().c_str()));
    if ((mode & 3) == 3)
    {
        bool relay = false;
        if (!stream.Read(relay))
        {
            LogError(NetworkFormat("Malformed RPC '%s' from %s dropped", name.c_str(),
                                   parameters.sender.ToString().c_str()));
            return;
        }
        if (relay)
        {
            int32_t target = -1;
            // Only the server forwards, and only for its own players.
            if (m_PeerType != kPeerTypeServer || !stream.Read(target) ||
                GetIndexFromSystemAddress(parameters.sender) == -1)
            {
                LogError(NetworkFormat("Relay request for RPC '%s' from %s dropped", name.c_str(),
                                       parameters.sender.ToString().c_str()));
                return;
            }
            // The header is written anew with relay bit 0 and without the target index, so the
            // target handles the message as a direct call. The server needs no view of its own for
            // this and does not run the call.
            RakNet::BitStream relayed;
            viewID.Write(relayed);
            WriteRPCMode(relayed, mode);
            relayed.Write0();
            // Moves the remaining argument bits in pieces of at most 512: 1300 bits go as 512, 512
            // and 276. Reading and writing must use the same alignment flag, or the bits of a last
            // partial byte would shift.
            while (stream.GetNumberOfUnreadBits() > 0)
            {
                unsigned char chunk[64];
                size_t bits = stream.GetNumberOfUnreadBits();
                if (bits > sizeof(chunk) * 8)
                    bits = sizeof(chunk) * 8;
                stream.ReadBits(chunk, bits, false);
                relayed.WriteBits(chunk, bits, false);
            }
            RelayRPCToPlayer(name, relayed, target);
            return;
        }
    }
    // The arguments start here: after view ID and mode, and for mode 3 after the relay bit too.
    const size_t afterHeader = stream.GetReadOffset();
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (view == nullptr)
    {
        LogError(NetworkFormat("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist",
                               name.c_str(), viewID.ToString().c_str()));
        return;
    }
    if (!IsReceivingEnabled(parameters.sender, view->GetGroup()))
    {
        LogInfo(NetworkFormat("RPC %s is ignored since the group of the network view is disabled.", name.c_str()));
        return;
    }
    // Passing on comes before the local call, so calls that the script makes in response are sent
    // after this one, and a script that throws does not keep it from the others. A call whose view
    // is unknown here, or whose group is closed to the sender, got no further than the checks
    // above.
    RelayAndBufferRPC(name, mode, viewID, view->GetGroup(), parameters.remoteTimestamp, parameters.sender, stream);
    if (Quelt::GameObject* go = view->GetGameObjectPtr())
    {
        stream.SetReadOffset(afterHeader);
        InvokeRPC(*go, name.c_str(), stream, parameters.sender, view->GetViewID(), parameters.remoteTimestamp, view);
    }
}

void NetworkManager::RelayAndBufferRPC(const std::string& name, int mode, const NetworkViewID& viewID, int group,
                                       RakNet::Time timestamp, const RakNet::SystemAddress& sender,
                                       const RakNet::BitStream& stream)
{
    LogFull(NetworkFormat("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode, sender.ToString().c_str()));
    if (m_PeerType != kPeerTypeServer)
        return;
    // Modes 1 and 2 go on to every eligible client but the sender, which has already run mode 2
    // itself. Mode 0 ends at the server. The sender's timestamp is kept.
    if ((mode & 3) == 1 || (mode & 3) == 2)
        BroadcastRPC(name, stream, RakNet::HIGH_PRIORITY, sender, &timestamp, group);
    if (mode & kBufferedBit)
        AddRPCToBuffer(name, GetIndexFromSystemAddress(sender), viewID, group, stream);
}

void NetworkManager::AddRPCToBuffer(const std::string& name, int playerIndex, const NetworkViewID& viewID, int group,
                                    const RakNet::BitStream& stream)
{
    BufferedRPC record;
    record.name = name;
    record.viewID = viewID;
    record.playerIndex = playerIndex;
    record.group = group;
    // The bit count is stored beside the bytes because the bytes are rounded up: 51 bits take 7
    // bytes. The header is part of the data, so SendBufferedRPCs can replay the record unchanged.
    record.bits = stream.GetNumberOfBitsUsed();
    record.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
    m_RPCBuffer.push_back(std::move(record));
    LogInfo(NetworkFormat("Added RPC '%s' to buffer.", name.c_str()));
}

// Replays the records in the order they were added, which the ordered channel preserves. Each
// carries the time of this send, and the receiver sees the server as sender, not the player who
// made the call.
void NetworkManager::SendBufferedRPCs(const NetworkPlayerEntry& entry)
{
    for (const BufferedRPC& record : m_RPCBuffer)
    {
        RakNet::BitStream stream;
        if (record.bits > 0)
            stream.WriteBits(record.data.data(), record.bits, false);
        RakNet::Time now = RakNet::GetTime();
        if (!SendRPCToPeer(record.name.c_str(), &stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                           entry.address, &now))
            LogError("Couldn't send buffered RPCs to client");
    }
}

void NetworkManager::RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask)
{
    // A client only sends the request. Its fields must keep the order in which
    // HandleRemoveRPCsMessage reads them: message ID, player index, view ID, group mask.
    if (m_PeerType == kPeerTypeClient)
    {
        RakNet::BitStream stream;
        stream.Write<unsigned char>(kRemoveRPCsID);
        stream.Write<int32_t>(playerIndex);
        viewID.Write(stream);
        stream.Write<uint32_t>(groupMask);
        if (SendToPeer(stream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, m_ServerAddress))
            LogInfo("Sent remove RPCs player command to server");
        else
            LogError("Failed to send remove RPCs command to network");
        return;
    }
    const NetworkViewID any = NetworkViewID::GetUnassignedViewID();
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        // A record goes only if all three filters match. Player -1 and the unassigned view ID
        // match everything; the mask has no such value and needs the bit of the record's group.
        if (((groupMask >> (it->group & 31)) & 1u) && (viewID == any || it->viewID == viewID) &&
            (playerIndex == -1 || it->playerIndex == playerIndex))
        {
            LogInfo(NetworkFormat("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.",
                                  it->name.c_str(), it->viewID.ToString().c_str(), it->playerIndex, it->group));
            // erase returns the next record, so the iterator advances by itself only when nothing
            // was removed.
            it = m_RPCBuffer.erase(it);
            ++removed;
        }
        else
            ++it;
    }
    LogInfo(NetworkFormat("%d RPC function were removed with RemoveRPC", removed));
}

void NetworkManager::HandleRemoveRPCsMessage(const RakNet::Packet& packet)
{
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBits(8);
    int32_t player = -1;
    NetworkViewID viewID;
    uint32_t mask = 0;
    if (!stream.Read(player) || !viewID.Read(stream) || !stream.Read(mask))
    {
        LogError(
            NetworkFormat("Malformed remove RPCs command from %s dropped", packet.systemAddress.ToString().c_str()));
        return;
    }
    // A client removes only its own entries: "any player" means itself, and
    // another player's index removes nothing.
    const int sender = GetIndexFromSystemAddress(packet.systemAddress);
    // An unknown sender has index -1, which RemoveRPCs would take as every player, so it has to
    // stop here. The call below passes the sender's index and not the requested one, which turns a
    // requested -1 into the sender's own.
    if (m_PeerType != kPeerTypeServer || sender == -1 || (player != -1 && player != sender))
    {
        LogError(NetworkFormat("Remove RPCs command from %s for player %d refused: a client removes only its own",
                               packet.systemAddress.ToString().c_str(), player));
        return;
    }
    RemoveRPCs(sender, viewID, mask);
}
