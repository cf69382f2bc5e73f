/*
 * Owns the hosts and moves them between the caller's thread and the network thread. A new host is
 * checked, opened, entered in the table and pushed to the network thread; it becomes active, or is
 * destroyed after a removal, when it comes back through HandOff. The host's state tells which side
 * of that trip it is on, and a full queue parks it in a pending list for a later HandOff. Adding
 * and removing both run HandOff at their start and end, so progress depends on these calls being
 * made regularly.
 */
#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/TransportFrameHook.h"
#include "Runtime/Transport/TransportLog.h"
#include "Runtime/Transport/UdpSocket.h"

#include <cstdio>

namespace
{
TransportLibrary* gTransportLibrary = nullptr;

// The cast holds only while links is the first member of ListNode; a member put before it would
// yield a wrong owner.
TransportHost* HostOf(ListLinks* links)
{
    return reinterpret_cast<TransportHost::ListNode*>(links)->owner;
}

// Each slot's send queue keeps 255 nodes in hand; a host of thousands of
// slots shares a fixed budget instead, so a script's topology cannot make it
// allocate hundreds of megabytes up front (the queues grow on demand).
uint32_t SendQueueNodes(uint32_t slotCount)
{
    // The budget is 65280 nodes. With 1000 slots each gets 65; at 65535 slots the division gives
    // 0, so the floor of 1 applies.
    const uint32_t budget = 255u * 256u;
    return slotCount <= 256 ? 255u : (budget / slotCount > 0 ? budget / slotCount : 1u);
}
} // namespace

ConnectionSlot::ConnectionSlot(uint16_t id, const ConnectionConfig& slotConfig, uint32_t sendQueueNodes)
    : connectionId(id), config(&slotConfig), sendQueue(sendQueueNodes), channelCount(slotConfig.ChannelSize()),
      channels(new ChannelRecord[slotConfig.ChannelSize() == 0 ? 1 : slotConfig.ChannelSize()])
{
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        ChannelRecord& channel = channels[i];
        const QosDescriptor& row = GetQosDescriptor(slotConfig.GetChannel(i));
        channel.channelId = uint8_t(i);
        channel.flags = row.flags;
        channel.headerSize = row.headerSize;
        if (row.flags & kQosFlagFragmented)
        {
            channel.fragments.reset(new FragmentTable());
            channel.fragments->outgoingGroupId = uint8_t(RandomOdd32());
        }
    }
}

// The pools and the core are built from the topology member, which is declared before them and
// therefore ready. Slots come first, as each record keeps to the slot and channels of the same id.
// Slot 0 is never a connection, so its send queue gets a single node.
TransportHost::TransportHost(TransportLibrary& owner, const HostTopology& source)
    : topology(source), library(owner), sessionId(Random32()),
      receivedEvents("ReceivedEventBus", sizeof(TransportEvent), 61440, topology.receivedPoolSize),
      sentEvents("SentEventBus", sizeof(TransportEvent), 61440, topology.sentMessagePoolSize),
      core(*this, owner.ReceivedMessagesBus(), topology)
{
    node.owner = this;
    const uint32_t count = topology.slotCount;
    const uint32_t nodes = SendQueueNodes(count);
    slots.reserve(count);
    for (uint32_t id = 0; id < count; ++id)
        slots.emplace_back(new ConnectionSlot(uint16_t(id), topology.ConfigForSlot(id).config, id == 0 ? 1 : nodes));
    records.reserve(count);
    for (uint32_t id = 0; id < count; ++id)
    {
        records.emplace_back(new ConnectionRecord(*slots[id], topology.ConfigForSlot(id), slots[id]->channels.get()));
        core.ResetConnection(*records.back());
    }
}

TransportHost::~TransportHost()
{
    // The network thread has let the host go and torn its connections down;
    // what it posted and the user has not taken goes back here.
    MessageBus& received = library.ReceivedMessagesBus();
    // Payload buffers belong to the library's shared bus, which outlives the host, so one not
    // released here would stay taken for all other hosts.
    auto drop = [&](TransportEvent* event)
    {
        if (event != nullptr && event->buffer != nullptr)
            received.Release(event->buffer, false);
    };
    drop(delivering);
    delivering = nullptr;
    for (uint32_t k = 0; k < multicastCount; ++k)
        library.SentMessagesBus().Release(multicastBuffers[k], true);
    multicastCount = 0;
    while (TransportEvent* event = receivedEvents.Take())
        drop(event);
    for (auto& slot : slots)
        for (uint32_t i = 0; i < slot->channelCount; ++i)
        {
            ChannelRecord& channel = slot->channels[i];
            // The exchange empties the channel as it takes the event, so it cannot be dropped a
            // second time.
            drop(channel.incoming.exchange(nullptr));
            if (channel.fragments)
                channel.fragments->ReleaseAll(received);
        }
}

TransportLibrary::TransportLibrary(const GlobalConfig* config)
{
    if (config != nullptr)
        m_Config = *config;
    const uint32_t block = m_Config.m_MaxPacketSize;
    // Always a little more than 1024 blocks' worth of bytes: a block of 1500 gives 376 * 4096 =
    // 1540096.
    const uint32_t bubble = (block / 4 + 1) * 4096;
    m_ReceivedMessages.reset(
        new MessageBus("ReceivedMessagesBus", block, bubble, m_Config.m_ReactorMaximumReceivedMessages));
    m_SentMessages.reset(new MessageBus("SentMessagesBus", block, bubble, m_Config.m_ReactorMaximumSentMessages));
    m_SentPackets.reset(new MessageBus("SentPacketBus", block, bubble, m_Config.m_ReactorMaximumSentMessages));
    // Sockets need no start-up here (WSAStartup has no counterpart).
    m_Initialized = true;
    // Created after the three buses, because the thread receives the library and may use them as
    // soon as it starts. With reactor model 2 the object exists but is not started, so queues and
    // hand-off still have their counterpart.
    m_Thread.reset(new NetworkThread(*this, m_Config));
    if (m_Config.m_ReactorModel != 2)
        m_Thread->Start();
    m_BroadcastAddressCount = BroadcastAddresses(m_BroadcastAddresses, 16);
    if (m_BroadcastAddressCount < 0)
        m_BroadcastAddressCount = 0;
}

// The network thread goes first, so that nothing else touches the hosts while they are deleted.
// The lists are emptied before the hosts that hold their links disappear. The buses are members
// and live until this body ends, which the host destructors rely on to give back their buffers.
TransportLibrary::~TransportLibrary()
{
    if (m_Config.m_ReactorModel != 2)
        m_Thread->Stop();
    m_Thread.reset();
    delete m_WebSocket;
    m_WebSocket = nullptr;
    m_PendingAddition.UnlinkAll();
    m_PendingRemoval.UnlinkAll();
    m_Active.UnlinkAll();
    for (TransportHost*& host : m_Hosts)
    {
        if (host != nullptr)
            DestroyHost(host);
        host = nullptr;
    }
    m_Initialized = false;
}

void TransportLibrary::Init(const GlobalConfig* config)
{
    // A second Init keeps the running instance and ignores the new configuration.
    if (gTransportLibrary != nullptr)
        return;
    gTransportLibrary = QUELT_NEW(TransportLibrary, kMemQnet)(config);
    InstallFrameHook();
    SetINetwork(gTransportLibrary);
}

void TransportLibrary::Shutdown()
{
    if (gTransportLibrary == nullptr)
        return;
    // The frame hook and the network interface are withdrawn before the delete, so neither leads
    // to a library that is being torn down.
    RemoveFrameHook();
    SetINetwork(nullptr);
    QUELT_DELETE(gTransportLibrary, kMemQnet);
    gTransportLibrary = nullptr;
}

bool TransportLibrary::IsStarted()
{
    return gTransportLibrary != nullptr && gTransportLibrary->m_Initialized;
}

TransportLibrary* TransportLibrary::Get()
{
    return gTransportLibrary;
}

// Leaves the entry in the host table alone: each caller clears it, or it would keep pointing at
// freed memory. The receive cursor is reset here because it may rest on this host.
void TransportLibrary::DestroyHost(TransportHost* host)
{
    host->node.links.Unlink();
    if (m_ReceiveCursor == host)
        m_ReceiveCursor = nullptr;
    delete host;
}

TransportHost* TransportLibrary::HostAt(int hostId) const
{
    return hostId >= 0 && hostId < int(m_Hosts.size()) ? m_Hosts[size_t(hostId)] : nullptr;
}

// Takes back at most one host per call, then retries both pending lists. It returns false only
// when a returned host left all lists empty and there is no web socket host.
bool TransportLibrary::HandOff()
{
    if (TransportHost* back = m_Thread->PopHost())
    {
        const uint32_t state = back->state.load(std::memory_order_seq_cst);
        if (state == kHostAdding)
        {
            back->state.store(kHostActive, std::memory_order_seq_cst);
            // A host whose removal was asked for while it was being added is already linked in the
            // pending removal list. It stays there, and since its state is now active, the second
            // loop below sends it off in this same call.
            if (!back->node.links.IsLinked())
                m_Active.PushBack(back->node.links);
        }
        else if (state == kHostRemoving)
        {
            // The entry is cleared only if it still holds this host. Until this point a removed
            // host keeps its id and counts towards the limit.
            if (back->hostId >= 0 && back->hostId < int(m_Hosts.size()) && m_Hosts[size_t(back->hostId)] == back)
                m_Hosts[size_t(back->hostId)] = nullptr;
            DestroyHost(back);
        }
        if (m_PendingAddition.Empty() && m_PendingRemoval.Empty() && m_Active.Empty() && m_WebSocket == nullptr)
        {
            m_Thread->NoWork();
            return false;
        }
    }
    for (ListLinks* l = m_PendingAddition.Front(); l != nullptr;)
    {
        // Read ahead, because a successful push unlinks this node and loses its successor.
        ListLinks* next = m_PendingAddition.Next(*l);
        TransportHost* host = HostOf(l);
        // The state is set before the push, since afterwards the network thread may already have
        // the host; a failed push puts it back for the next try.
        host->state.store(kHostAdding, std::memory_order_seq_cst);
        if (m_Thread->PushHost(host))
            l->Unlink();
        else
            host->state.store(kHostPending, std::memory_order_seq_cst);
        l = next;
    }
    for (ListLinks* l = m_PendingRemoval.Front(); l != nullptr;)
    {
        ListLinks* next = m_PendingRemoval.Next(*l);
        TransportHost* host = HostOf(l);
        // A host still on its way in cannot be sent out yet; it waits in the list until it has
        // come back.
        if (host->state.load(std::memory_order_seq_cst) != kHostAdding)
        {
            host->state.store(kHostRemoving, std::memory_order_seq_cst);
            if (m_Thread->PushHost(host))
                l->Unlink();
            else
                host->state.store(kHostActive, std::memory_order_seq_cst);
        }
        l = next;
    }
    return true;
}

int TransportLibrary::AddHost(const HostTopology& topology, const char* address, uint16_t port, int simulatorMin,
                              int simulatorMax)
{
    // Finishing a waiting removal first can free a table entry for the new host.
    HandOff();
    int used = 0;
    for (TransportHost* h : m_Hosts)
        used += h != nullptr ? 1 : 0;
    if (used >= kMaxHosts)
    {
        TransportLog(kLogModeError, "maximum hosts cannot exceed {%d}", kMaxHosts);
        return -1;
    }
    // Connection ids are 16-bit; 0 is never a connection.
    const uint32_t slots = uint32_t(topology.SpecialConfigs().size()) + topology.m_MaxDefaultConnections + 1u;
    if (slots > 65535)
    {
        TransportLog(kLogModeError, "Connection slots {%u} exceed the connection id range {%d}", slots, 65535);
        return -1;
    }
    // Worked out from the topology alone, so an oversized request is refused before a host with
    // all its slots and pools is allocated.
    RuntimeHostTopology figures(topology);
    // The wheel has a slot per tick of the longest time-out: time-outs of
    // days over a 1 ms tick would ask for billions of slots.
    const uint64_t wheelSlots = uint64_t(figures.timerSpan) / (figures.tick == 0 ? 1 : figures.tick) + 1;
    if (wheelSlots > kMaxTimerSlots)
    {
        TransportLog(kLogModeError, "Timer span {%u} ms over a tick of {%u} ms needs more than {%u} timer slots",
                     figures.timerSpan, figures.tick, kMaxTimerSlots);
        return -1;
    }
    const uint32_t room = m_ReceivedMessages->DataRoom();
    if (figures.hostPacketSize > room)
    {
        TransportLog(kLogModeError, "Packet size {%d} exceeds buffer room {%d}", int(figures.hostPacketSize),
                     int(room));
        return -1;
    }
    TransportHost* host = new TransportHost(*this, topology);
    if (!host->core.Open(address, port))
    {
        // The host is in no list and not in the table yet, so a plain delete is enough.
        delete host;
        return -1;
    }
    if (simulatorMin != 0 || simulatorMax != 0)
    {
        delete host;
        TransportLog(kLogModeError,
                     "network simulation allowed only for editor or developer build or in debug mode only");
        return -1;
    }
    host->state.store(kHostAdding, std::memory_order_seq_cst);
    // The lowest free id is used again: with hosts 0, 1 and 2, removing 1 gives its id to the next
    // host once the removal has finished. The table grows only when it has no gap.
    int id = -1;
    for (size_t i = 0; i < m_Hosts.size(); ++i)
        if (m_Hosts[i] == nullptr)
        {
            id = int(i);
            break;
        }
    if (id < 0)
    {
        id = int(m_Hosts.size());
        m_Hosts.push_back(nullptr);
    }
    // Table entry and id are filled in before the push, as HandOff uses the id to find the entry
    // when the host returns.
    m_Hosts[size_t(id)] = host;
    host->hostId = id;
    const bool activeWasEmpty = m_Active.Empty();
    // A full queue does not fail the call: the host keeps its id and waits in the pending list.
    // The wake-up is needed only if no host was active before.
    if (!m_Thread->PushHost(host))
    {
        host->state.store(kHostPending, std::memory_order_seq_cst);
        m_PendingAddition.PushBack(host->node.links);
    }
    else if (activeWasEmpty)
        m_Thread->Wake();
    HandOff();
    return id;
}

// Removal is a request: an active host stops being usable at once but is deleted in a later
// HandOff, after the network thread has returned it. False means a bad id or a removal already
// under way.
bool TransportLibrary::RemoveHost(int hostId)
{
    HandOff();
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocket != nullptr)
        {
            // Without a network thread nobody serves the host: stop it here.
            if (m_Config.m_ReactorModel != 2 && m_Thread->IsRunning())
            {
                m_WebSocket->stopRequested.store(1, std::memory_order_seq_cst);
                m_Thread->Wake();
                // Blocks the caller until the host signals that it has stopped; deleting it
                // earlier would free it under the network thread.
                m_WebSocket->stopped.WaitForSignal();
            }
            else
                m_Thread->SetWebSocket(nullptr);
            delete m_WebSocket;
            m_WebSocket = nullptr;
        }
        HandOff();
        return true;
    }
    if (m_Hosts.empty())
    {
        TransportLog(kLogModeError, "host id out of bound id {%d} no host exists", hostId);
        return false;
    }
    if (hostId < 0 || hostId >= int(m_Hosts.size()))
    {
        TransportLog(kLogModeError, "host id out of bound id {%d} max id {%d}", hostId, int(m_Hosts.size()) - 1);
        return false;
    }
    TransportHost* host = m_Hosts[size_t(hostId)];
    if (host == nullptr)
    {
        TransportLog(kLogModeError, "host id {%d} has been already deleted", hostId);
        return false;
    }
    bool result = true;
    switch (host->state.load(std::memory_order_seq_cst))
    {
    // The network thread does not hold this host, so it can be deleted right away.
    case kHostPending:
        m_Hosts[size_t(hostId)] = nullptr;
        DestroyHost(host);
        break;
    case kHostAdding:
        if (host->removalRequested)
        {
            TransportLog(kLogModeWarning,
                         "host id {%d} has been already in removed queue, wait for notification please", hostId);
            result = false;
            break;
        }
        // The flag makes CheckHost refuse the host from now on, although it still has to come back
        // from being added before it can be sent out.
        host->removalRequested = 1;
        host->node.links.Unlink();
        m_PendingRemoval.PushBack(host->node.links);
        break;
    case kHostRemoving:
        host->removalRequested = 1;
        TransportLog(kLogModeWarning, "host id {%d} has been already in removed queue, wait for notification please",
                     hostId);
        result = false;
        break;
    case kHostActive:
    default:
        host->state.store(kHostRemoving, std::memory_order_seq_cst);
        // The cursor moves on before the unlink, while the host still has a successor, so that
        // receiving continues with the next host. After the last one it becomes null.
        if (m_ReceiveCursor == host)
        {
            ListLinks* next = m_Active.Next(host->node.links);
            m_ReceiveCursor = next != nullptr ? HostOf(next) : nullptr;
        }
        host->node.links.Unlink();
        host->removalRequested = 1;
        if (!m_Thread->PushHost(host))
        {
            // The state returns to active, but the flag stays set, so the host remains closed to
            // users while HandOff retries the push.
            host->state.store(kHostActive, std::memory_order_seq_cst);
            m_PendingRemoval.PushBack(host->node.links);
        }
        break;
    }
    HandOff();
    return result;
}

// Writes error only on failure, so callers must set it to a good value themselves beforehand.
TransportHost* TransportLibrary::CheckHost(int hostId, uint8_t& error)
{
    if (hostId == kWebSocketHostId)
    {
        if (m_WebSocket == nullptr)
            TransportLog(kLogModeError, "web socket host doesn't exist");
        // The web socket host has no TransportHost: the callers that serve it
        // ask WsHost() before this check.
        error = kTransportBadHost;
        return nullptr;
    }
    if (hostId < 0 || hostId >= int(m_Hosts.size()))
    {
        TransportLog(kLogModeError, "host id out of bound id {%d} max id should be greater 0 and less than {%d}",
                     hostId, int(m_Hosts.size()));
        error = kTransportBadHost;
        return nullptr;
    }
    TransportHost* host = m_Hosts[size_t(hostId)];
    if (host == nullptr || host->removalRequested)
    {
        TransportLog(kLogModeError, "host id {%d} has been already deleted", hostId);
        error = kTransportBadHost;
        return nullptr;
    }
    return host;
}

// There can be only one web socket host, and its id is fixed, outside the table of ordinary hosts.
int TransportLibrary::AddWsHost(const HostTopology& topology, const char* address, uint16_t port)
{
    if (m_WebSocket != nullptr)
    {
        TransportLog(kLogModeError, "web socket server has been already existed");
        return -1;
    }
    WebSocketHost* host = WebSocketHost::Create(*this, topology, address, port);
    if (host == nullptr)
        return -1;
    m_WebSocket = host;
    m_Thread->SetWebSocket(host);
    m_Thread->Wake();
    return kWebSocketHostId;
}

// Ids 1 to SpecialCount() must be asked for by number; those above are given out only for a
// request of 0. With 2 specials and 5 slots, a request of 0 tries 3 and then 4, while a request of
// 3 is refused. Running out of default slots returns 0 without a log entry.
uint16_t TransportLibrary::ClaimConnectionId(TransportHost& host, uint16_t requested)
{
    const uint32_t specials = host.SpecialCount();
    auto claim = [&host](uint32_t id)
    {
        uint32_t expected = kConnectionFree;
        // Test and change are one atomic step, so two claims on the same slot cannot both succeed.
        return host.slots[id]->state.compare_exchange_strong(expected, kConnectionClaimed, std::memory_order_seq_cst);
    };
    if (requested == 0)
    {
        for (uint32_t id = specials + 1; id < host.SlotCount(); ++id)
            if (claim(id))
                return uint16_t(id);
        return 0;
    }
    if (requested <= specials)
    {
        if (claim(requested))
            return requested;
        TransportLog(kLogModeError, " Connection {%d} has been already in use", int(requested));
        return 0;
    }
    TransportLog(kLogModeError, "connection Id {%d} greater then registered amount of connection exceptions",
                 int(requested));
    return 0;
}

uint32_t TransportLibrary::GetNetworkTimestamp() const
{
    return NowMs();
}

uint32_t TransportLibrary::GetNetIOTimeuS() const
{
    // The conversion drops the fraction after scaling by 1000.
    return uint32_t(m_Thread->IOTimeAverage() * 1000.0);
}

void TransportLibrary::SetPacketStat(int direction, int statId, int value)
{
    // Values outside directions 0 and 1 or ids 0 to 254 are ignored without a log entry.
    if ((direction == 0 || direction == 1) && statId >= 0 && statId < 255)
        m_PacketStats[direction][statId] = value;
}

int TransportLibrary::GetPacketStat(int direction, int statId) const
{
    if ((direction == 0 || direction == 1) && statId >= 0 && statId < 255)
        return m_PacketStats[direction][statId];
    // A reader cannot tell an invalid direction or id from a statistic that is 0 or was never set.
    return 0;
}
