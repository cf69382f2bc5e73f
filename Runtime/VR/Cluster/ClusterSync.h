#pragma once
// A node's role in a rendering cluster. The master waits (bounded) for its
// slaves, sends the start, and each frame publishes its frame state and
// waits for every slave's ack, dropping those that do not answer within
// the ack time-out. A slave waits for the start, then each frame for the
// master's state, acks it and applies it; a missed time-out or a lost
// master leaves it disconnected for good, and it runs on its own. Main
// thread, at the start of the frame.

#include "Runtime/VR/Cluster/ClusterFrameState.h"

#include <cstdint>

class ClusterTransport;
class ClusterMasterTransport;
class ClusterSlaveTransport;

class ClusterSync
{
public:
    // Owns the transport, made with QUELT_NEW under kMemClusterRenderer.
    ClusterSync(bool master, int nodeIndex, ClusterTransport* transport);
    virtual ~ClusterSync();
    ClusterSync(const ClusterSync&) = delete;
    ClusterSync& operator=(const ClusterSync&) = delete;

    virtual void SyncFrame() = 0;
    virtual bool IsDisconnected() const = 0;

    bool IsMaster() const { return m_IsMaster != 0; }
    int GetNodeIndex() const { return m_NodeIndex; }
    void SetNodeIndex(int index) { m_NodeIndex = index; }
    // What the frame state writes and reads; the process's own unless a
    // test names others.
    void SetFrameParts(const ClusterFrameParts& parts);
    // The frames synchronised so far.
    uint32_t GetFrame() const { return m_Frame; }

protected:
    ClusterFrameParts Parts() const;

    int32_t m_IsMaster;
    int32_t m_NodeIndex;
    ClusterTransport* m_Transport;
    uint32_t m_Frame = 0;
    bool m_HasParts = false;
    ClusterFrameParts m_Parts;
};

class ClusterMasterSync : public ClusterSync
{
public:
    ClusterMasterSync(ClusterMasterTransport* transport, int nodeCount, uint32_t ackTimeoutMs, uint32_t startTimeoutMs);
    void SyncFrame() override;
    bool IsDisconnected() const override { return m_NodeCount != m_InitialNodeCount; }
    ClusterMasterTransport& Transport() const;

private:
    bool m_Started = false;
    int32_t m_NodeCount;
    int32_t m_InitialNodeCount;
    uint32_t m_AckTimeoutMs;
    uint32_t m_StartTimeoutMs;
};

class ClusterSlaveSync : public ClusterSync
{
public:
    ClusterSlaveSync(ClusterSlaveTransport* transport, int nodeIndex, uint32_t syncTimeoutMs, uint32_t startTimeoutMs);
    ~ClusterSlaveSync() override;
    void SyncFrame() override;
    bool IsDisconnected() const override { return m_Disconnected; }
    ClusterSlaveTransport& Transport() const;

private:
    uint32_t m_SyncTimeoutMs;
    uint32_t m_StartTimeoutMs;
    bool m_Disconnected = false;
    bool m_Subscribed = false;
};
