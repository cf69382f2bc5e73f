/*
 * Keeps the nodes of a rendering cluster in step through one SyncFrame call per frame on each
 * node. The master numbers the frame, writes its frame parts into a message, publishes it and
 * waits for acks. A slave joins on its first call, then blocks in each call until a state newer
 * than its last frame is applied or its time-out takes it out of the cluster. Both roles use the
 * base class's transport, which that class deletes, and its frame counter and parts.
 */
#include "Runtime/VR/Cluster/ClusterSync.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/VR/Cluster/ClusterTransport.h"

#include <vector>

ClusterSync::ClusterSync(bool master, int nodeIndex, ClusterTransport* transport)
    : m_IsMaster(master ? 1 : 0), m_NodeIndex(nodeIndex), m_Transport(transport)
{
}

ClusterSync::~ClusterSync()
{
    QUELT_DELETE(m_Transport, kMemClusterRenderer);
}

void ClusterSync::SetFrameParts(const ClusterFrameParts& parts)
{
    m_Parts = parts;
    m_HasParts = true;
}

ClusterFrameParts ClusterSync::Parts() const
{
    return m_HasParts ? m_Parts : GetProcessClusterFrameParts();
}

ClusterMasterSync::ClusterMasterSync(ClusterMasterTransport* transport, int nodeCount, uint32_t ackTimeoutMs,
                                     uint32_t startTimeoutMs)
    : ClusterSync(true, -1, transport), m_NodeCount(nodeCount), m_InitialNodeCount(nodeCount),
      m_AckTimeoutMs(ackTimeoutMs), m_StartTimeoutMs(startTimeoutMs)
{
}

ClusterMasterTransport& ClusterMasterSync::Transport() const
{
    return static_cast<ClusterMasterTransport&>(*m_Transport);
}

void ClusterMasterSync::SyncFrame()
{
    ClusterMasterTransport& transport = Transport();
    if (!m_Started)
    {
        transport.WaitForSubscribers(m_NodeCount, m_StartTimeoutMs);
        transport.SendStart();
        m_Started = true;
    }
    // The number goes up before the write and the subscriber check, so a frame counts even when
    // nothing is sent: two calls without slaves leave m_Frame at 2.
    ++m_Frame;
    std::vector<uint8_t> message;
    if (!WriteClusterFrameState(Parts(), transport.GetSecret(), m_Frame, message))
        return;
    if (transport.GetSubscribers().empty())
        return;
    transport.Publish(message);
    transport.WaitForAcks(m_Frame, m_AckTimeoutMs);
}

ClusterSlaveSync::ClusterSlaveSync(ClusterSlaveTransport* transport, int nodeIndex, uint32_t syncTimeoutMs,
                                   uint32_t startTimeoutMs)
    : ClusterSync(false, nodeIndex, transport), m_SyncTimeoutMs(syncTimeoutMs), m_StartTimeoutMs(startTimeoutMs)
{
}

ClusterSlaveSync::~ClusterSlaveSync()
{
    // Runs before the base destructor deletes the transport, so the pointer is still valid here.
    Transport().Unsubscribe();
}

ClusterSlaveTransport& ClusterSlaveSync::Transport() const
{
    return static_cast<ClusterSlaveTransport&>(*m_Transport);
}

void ClusterSlaveSync::SyncFrame()
{
    if (m_Disconnected)
        return;
    ClusterSlaveTransport& transport = Transport();
    if (!m_Subscribed)
    {
        if (!transport.Subscribe() || !transport.WaitForStart(m_StartTimeoutMs))
        {
            m_Disconnected = true;
            ErrorString(Format("Slave %d : no cluster to join; it runs on its own.", m_NodeIndex).c_str());
            return;
        }
        m_Subscribed = true;
    }
    // A refused state is not this frame's: the wait goes on for a good one
    // until the time-out.
    const uint32_t start = transport.Now();
    for (;;)
    {
        // Unsigned subtraction survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 it gives 32.
        const uint32_t spent = uint32_t(transport.Now() - start);
        uint32_t frame = 0;
        std::vector<uint8_t> payload;
        // All tries share one budget: with a time-out of 400 and 150 spent, 250 remain. Testing
        // spent first keeps the subtraction from wrapping to a huge wait.
        if (spent > m_SyncTimeoutMs || !transport.ReceiveSyncData(m_Frame, m_SyncTimeoutMs - spent, frame, payload))
        {
            m_Disconnected = true;
            ErrorString(Format("Slave %d : lost the master after frame %u; it runs on its own from now on.",
                               m_NodeIndex, m_Frame)
                            .c_str());
            return;
        }
        if (ReadClusterFrameState(Parts(), payload.data(), payload.size()))
        {
            // The frame advances and the ack leaves only once the state has been read; a refused
            // one changes neither.
            m_Frame = frame;
            transport.SendAck(frame);
            return;
        }
    }
}
