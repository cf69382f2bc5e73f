// Multicast: one message prepared once, its buffers shared by every
// connection it is queued on, released when the last of them is done.

#include "Runtime/Transport/TransportLibrary.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstring>

// First step of a multicast: checks the message and copies it into buffers held by the host.
// SendMulticast then queues those buffers once per connection, and FinishSendMulticast drops the
// host's hold. Nothing is stored on the host until the whole message is prepared, as
// multicastCount is set last.
bool TransportLibrary::StartSendMulticast(int hostId, uint8_t channelId, const void* bytes, int length, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return false;
    if (length >= 65528)
    {
        TransportLog(kLogModeError, "Max message size cannot be greater than %d", 65527);
        error = kTransportMessageTooLong;
        return false;
    }
    if (length <= 0)
    {
        TransportLog(kLogModeError, "Cannot send message of 0 bytes length");
        error = kTransportBadMessage;
        return false;
    }
    // The host has room for one prepared message, so the previous one must be finished first.
    if (host->multicastCount != 0)
    {
        TransportLog(kLogModeError, "Previous multicast sending has not finished yet");
        error = kTransportBadOperation;
        return false;
    }
    // One config decides channel, size and fragmenting for all receivers, which is why
    // SendMulticast turns special connections away.
    const ConnectionConfig& config = host->topology.configs[0].config;
    if (channelId >= config.ChannelSize())
    {
        TransportLog(kLogModeError, "Channel not exist");
        error = kTransportBadChannel;
        return false;
    }
    if (bytes == nullptr)
    {
        TransportLog(kLogModeError, "Data buffer is not initialized");
        error = kTransportBadOperation;
        return false;
    }
    // With a packet size of 1400 the limit is 1372 bytes. It applies to fragmented channels too.
    const int limit = int(config.m_PacketSize) - 28;
    if (length > limit || length >= 32768)
    {
        TransportLog(kLogModeError, "Multicast message is too long, maximum message length should be less then {%d}",
                     limit);
        error = kTransportMessageTooLong;
        return false;
    }
    const QosDescriptor& row = GetQosDescriptor(config.GetChannel(channelId));
    const uint32_t headerSize = row.headerSize;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    uint32_t pieceSize = uint32_t(length);
    uint32_t count = 1;
    if (row.flags & kQosFlagFragmented)
    {
        pieceSize = config.m_FragmentSize;
        // The host holds 32 prepared pieces; a fragment size that would need
        // more (or none at all) is refused.
        if (pieceSize == 0 || (uint32_t(length) + pieceSize - 1) / pieceSize > 32)
        {
            TransportLog(kLogModeError, "Multicast message needs more than 32 fragments of {%d} bytes", int(pieceSize));
            error = kTransportMessageTooLong;
            return false;
        }
        // Division rounded up: 1200 bytes in pieces of 500 give 3 fragments.
        count = (uint32_t(length) + pieceSize - 1) / pieceSize;
    }
    for (uint32_t k = 0; k < count; ++k)
    {
        // The last piece takes the remainder: for 1200 bytes in pieces of 500 the sizes are 500,
        // 500 and 200.
        const uint32_t size = k + 1 < count ? pieceSize : uint32_t(length) - k * pieceSize;
        PacketBuffer* buffer = m_SentMessages->AllocateChecked(headerSize + size);
        if (buffer == nullptr)
        {
            // Gives back the pieces already prepared. multicastCount is still 0, so the host does
            // not treat them as a message.
            for (uint32_t j = 0; j < k; ++j)
                m_SentMessages->Release(host->multicastBuffers[j], true);
            if (row.flags & kQosFlagFragmented)
                TransportLog(kLogModeWarning, "no free memory for long message");
            else
                TransportLog(kLogModeWarning, "No memory to allocate message with len {%d} ", length);
            error = kTransportNoResources;
            return false;
        }
        buffer->length = uint16_t(headerSize + size);
        // The payload starts after headerSize bytes, leaving room in front for the channel's
        // header.
        std::memcpy(buffer->data + headerSize, source + k * pieceSize, size);
        host->multicastBuffers[k] = buffer;
    }
    host->multicastCount = uint8_t(count);
    host->multicastChannel = channelId;
    return true;
}

// Queues the prepared message on one connection without copying it. Call it once per receiver,
// between StartSendMulticast and FinishSendMulticast; a failure here leaves the prepared message
// intact for other connections.
bool TransportLibrary::SendMulticast(int hostId, uint16_t connectionId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return false;
    // Refuses id 0 and the special ids. With two special connections, 3 is the first id accepted.
    if (connectionId <= host->SpecialCount())
    {
        TransportLog(kLogModeWarning, "Only default connection can be used for multicast or broadcast sending");
        error = kTransportBadConnection;
        return false;
    }
    if (connectionId >= host->SlotCount())
    {
        TransportLog(kLogModeWarning, "Connection Id is too large");
        error = kTransportBadConnection;
        return false;
    }
    if (host->multicastCount == 0)
    {
        TransportLog(kLogModeError, "No multicast/brodacst messages were initialized");
        error = kTransportBadOperation;
        return false;
    }
    ConnectionSlot& slot = *host->slots[connectionId];
    if (slot.state.load(std::memory_order_seq_cst) != kConnectionConnected)
    {
        TransportLog(kLogModeWarning, "Attempt to send to not connected connection");
        error = kTransportBadConnection;
        return false;
    }
    ChannelRecord& channel = slot.channels[host->multicastChannel];
    const uint32_t headerSize = channel.headerSize;
    // Signed on purpose: a queue already over its maximum gives a negative room instead of a huge
    // unsigned one.
    const int room = int(slot.config->m_MaxSentMessageQueueSize) - int(slot.sendQueue.QueuedCount());
    const uint32_t count = host->multicastCount;
    // Fills an event for this connection. A null buffer makes an empty notice, used by
    // state-update channels below.
    auto fill = [&](TransportEvent* event, PacketBuffer* buffer)
    {
        event->buffer = buffer;
        event->data = buffer != nullptr ? buffer->data + headerSize : nullptr;
        event->length = buffer != nullptr ? uint16_t(buffer->length - headerSize) : 0;
        event->sessionId = host->sessionId;
        event->fragmentGroupId = event->fragmentCount = event->fragmentIndex = 0;
        event->combined = 0;
        event->hostId = hostId;
        event->connectionId = connectionId;
        event->channelId = host->multicastChannel;
        // Each event holds its own reference, so the shared buffer outlives FinishSendMulticast
        // until the last connection is done with it.
        if (buffer != nullptr)
            buffer->refCount.fetch_add(1, std::memory_order_relaxed);
    };
    if (channel.flags & kQosFlagFragmented)
    {
        // Room is checked for the whole group before a group id is used, so a full queue refuses
        // the message instead of taking part of it.
        if (int(count) > room)
        {
            TransportLog(kLogModeLog, "no free events for long message");
            error = kTransportNoResources;
            return false;
        }
        FragmentTable& table = *channel.fragments;
        // Group ids skip 0 when the counter wraps, because 0 marks an event that is not a
        // fragment.
        if (++table.outgoingGroupId == 0)
            table.outgoingGroupId = 1;
        for (uint32_t k = 0; k < count; ++k)
        {
            TransportEvent* event = host->sentEvents.Allocate();
            if (event == nullptr)
                continue;
            fill(event, host->multicastBuffers[k]);
            event->fragmentGroupId = table.outgoingGroupId;
            event->fragmentCount = uint8_t(count);
            event->fragmentIndex = uint8_t(k);
            slot.sendQueue.Push(event);
        }
        return true;
    }
    // No event is allocated when the queue has no room, so the failure path has nothing to free.
    TransportEvent* event = room > 0 ? host->sentEvents.AllocateChecked() : nullptr;
    if (event == nullptr)
    {
        TransportLog(kLogModeLog, "no free events for message");
        error = kTransportNoResources;
        return false;
    }
    fill(event, host->multicastBuffers[0]);
    if (channel.flags & kQosFlagStateUpdate)
    {
        // A state-update channel keeps only the newest unsent message, in this one cell. The
        // atomic exchange ensures that each event has a single owner, even if another thread takes
        // from the cell.
        TransportEvent* older = channel.outgoing.exchange(event);
        if (older != nullptr)
        {
            // The replaced message was never sent, so its buffer reference and its event are given
            // back here.
            if (older->buffer != nullptr)
                m_SentMessages->Release(older->buffer, true);
            host->sentEvents.Free(older);
        }
        else if (TransportEvent* notice = host->sentEvents.Allocate())
        {
            // The cell was empty, so an event without data goes into the send queue to mark that
            // this channel has something to send. A replacement adds no second notice.
            fill(notice, nullptr);
            slot.sendQueue.Push(notice);
        }
    }
    else
        slot.sendQueue.Push(event);
    return true;
}

// Ends the multicast by dropping the references held since StartSendMulticast. Buffers still
// queued on connections live on through their events. Needed even if no connection took the
// message, or the next start is refused.
bool TransportLibrary::FinishSendMulticast(int hostId, uint8_t& error)
{
    TransportHost* host = CheckHost(hostId, error);
    if (host == nullptr)
        return false;
    error = kTransportOk;
    if (host->multicastCount == 0)
    {
        TransportLog(kLogModeError, "No Multicast operation was invoked");
        error = kTransportBadOperation;
        return false;
    }
    for (uint32_t k = 0; k < host->multicastCount; ++k)
    {
        m_SentMessages->Release(host->multicastBuffers[k], true);
        host->multicastBuffers[k] = nullptr;
    }
    // A zero count is what allows the next StartSendMulticast.
    host->multicastCount = 0;
    host->multicastChannel = 0;
    return true;
}
