/*
 * Decides which received ids are new, puts sequenced messages in order, meters bytes against
 * elapsed time and sets up a connection's channel state. Ids are compared by unsigned differences
 * in their own width, so the windows carry on across wrap-around. The checks also record what they
 * accept, so asking twice about one id can give two answers.
 */
#include "Runtime/Transport/TransportConnection.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transport/TransportLibrary.h"

#include <cstdarg>
#include <cstdio>

bool PacketIdWindow::Check(uint16_t id, uint32_t& lost, bool* late)
{
    lost = 0;
    if (late != nullptr)
        *late = false;
    // Until Start has given a first id, packets pass and nothing is recorded.
    if (!started)
        return true;
    const uint16_t d = uint16_t(id - newest);
    if (d == 0)
        return false;
    if (d <= 32)
    {
        lost = d - 1u;
        // Shifting a 32-bit value by 32 is undefined, hence the separate case. From newest 10 to
        // id 13 the history moves by 3, lost is 2, and the clear bits 1 and 2 let 11 and 12 still
        // arrive late.
        history = d == 32 ? 0u : history << d;
        history |= 1u;
        newest = id;
        return true;
    }
    if (d < 0x7FFF)
    {
        // A long jump restarts the window at the new id; left alone it would
        // pass every later repeat of ids near the new one.
        lost = d - 1u;
        history = 1u;
        newest = id;
        return true;
    }
    const uint32_t back = 65536u - d;
    if (back > 32)
        return true;
    const uint32_t bit = 1u << (back % 32);
    if (history & bit)
        return false;
    history |= bit;
    if (late != nullptr)
        *late = true;
    return true;
}

ReliableReceiveHistory::Result ReliableReceiveHistory::Check(uint16_t id, uint32_t window)
{
    const uint64_t used = window >= 64 ? ~uint64_t(0) : (uint64_t(1) << window) - 1;
    const uint16_t d = uint16_t(newest - id);
    if (d < 0x7FFF)
    {
        if (d >= window + 1)
            return kTooOld;
        const uint64_t bit = uint64_t(1) << (d % window);
        if (bits & bit)
            return kDuplicate;
        bits |= bit;
        return kAccepted;
    }
    const uint32_t n = uint16_t(id - newest);
    // An id further ahead than the window is refused without moving it.
    if (n > window)
        return kTooYoung;
    // The n oldest places leave the window: each must have arrived.
    const uint64_t oldest = (n >= 64 ? ~uint64_t(0) : ((uint64_t(1) << n) - 1)) << (window - n);
    // With a window of 32 and n = 3, bits 29 to 31 must be set. On a gap nothing changes, so the
    // same id can be accepted once the missing ones have come.
    if ((bits & oldest & used) != (oldest & used))
        return kGap;
    bits = n >= window ? 0 : (bits << n) & used;
    bits |= 1;
    newest = id;
    return kAccepted;
}

bool ReorderBuffer::Insert(uint8_t sequence, TransportEvent* event)
{
    // The distance wraps at 256: with next at 254, sequence 1 is 3 places ahead. Numbers already
    // taken come out as large distances and are refused.
    const uint8_t k = uint8_t(sequence - next);
    if (k >= 64)
        return false;
    const uint8_t at = uint8_t((head + k) % 64);
    if (items[at] != nullptr)
        return false;
    items[at] = event;
    return true;
}

TransportEvent* ReorderBuffer::TakeNext()
{
    TransportEvent* event = items[head];
    // An empty head place holds back everything behind it, until the missing message is inserted.
    if (event == nullptr)
        return nullptr;
    items[head] = nullptr;
    head = uint8_t((head + 1) % 64);
    ++next;
    return event;
}

void BandwidthBucket::Set(uint32_t bytesPerSecond, float factor, uint32_t now)
{
    rate = bytesPerSecond;
    capacity = uint32_t(double(bytesPerSecond) * (factor > 1.0f ? double(factor) : 1.0));
    tokens = capacity;
    reference = now;
}

bool BandwidthBucket::Charge(uint32_t bytes, uint32_t now)
{
    if (capacity == 0)
        return true;
    const uint64_t added = uint64_t(now - reference) * rate / 1000u;
    // Only the time the new tokens stand for is used up, so that frequent
    // charges at a low rate still fill the bucket.
    if (rate != 0)
        reference += uint32_t(added * 1000u / rate);
    const uint64_t sum = uint64_t(tokens) + added;
    if (sum >= capacity)
    {
        tokens = capacity;
        reference = now;
    }
    else
        tokens = uint32_t(sum);
    if (bytes > tokens)
        return false;
    tokens -= bytes;
    return true;
}

ConnectionRecord::ConnectionRecord(ConnectionSlot& owner, const RuntimeConnectionConfig& runtime,
                                   ChannelRecord* channelRecords)
    : localId(owner.connectionId), slot(owner), config(&runtime)
{
    timer.id = localId;
    const uint32_t count = runtime.config.ChannelSize();
    channels.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        ChannelState& channel = channels[i];
        channel.channelId = uint8_t(i);
        channel.qos = runtime.config.GetChannel(i);
        const QosDescriptor& row = GetQosDescriptor(channel.qos);
        channel.flags = row.flags;
        channel.headerSize = row.headerSize;
        channel.record = &channelRecords[i];
        if ((row.flags & kQosFlagSequenced) && (row.flags & kQosFlagReliable))
            channel.reorder.reset(new ReorderBuffer());
    }
}

const ConnectionConfig& ConnectionRecord::Config() const
{
    return config->config;
}

uint32_t ConnectionRecord::State() const
{
    return slot.state.load(std::memory_order_seq_cst);
}

void ConnectionRecord::SetState(uint32_t state)
{
    slot.state.store(state, std::memory_order_seq_cst);
}
