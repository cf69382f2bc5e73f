#pragma once
// The cluster renderer behind IClusterRenderer: made after graphics start in
// games built with cluster rendering, it takes the process's role from the
// command line and synchronises each frame from the player loop's cluster
// hook. Options:
//   -server <slave count> <listen address> <unused> [ack time-out ms]
//   -client <node index> <master address> <listen address> [sync time-out ms]
//   -clustersecret <file>: the cluster's shared secret, which every node
//     needs; the file must be this user's with mode 0600
//     (ReadClusterSecretFile).
//   -clusterstarttimeout <ms>: how long the master waits for its slaves and
//     a slave for the start (60000 when absent).
// Addresses as ClusterAddress.h reads them. Time-outs default to 1000 ms.
// Main thread.

#include "Runtime/Objects/ModuleInterfaces.h"

#include <cstdint>
#include <string>

class ClusterSync;

struct ClusterRoleOptions
{
    enum Role
    {
        kNone,
        kMaster,
        kSlave,
    };
    Role role = kNone;
    int count = 0; // slaves of a master, node index of a slave
    std::string listenAddress;
    std::string masterAddress;
    uint32_t timeoutMs = 1000;
    uint32_t startTimeoutMs = 60000;
    std::string secret;
};

// The role of the command line; false, logged, for a role option with too
// few or unreadable values or without a secret file that can be trusted
// (the process then takes no role).
bool ReadClusterRoleOptions(ClusterRoleOptions& out);

class ClusterRenderer : public IClusterRenderer
{
public:
    ClusterRenderer() = default;
    ~ClusterRenderer() override;

    void InitializeCluster() override;
    void SynchronizeFrame() override;
    bool IsMasterOfCluster() const override;
    bool IsDisconnected() const override;
    void Shutdown() override;
    int GetNodeIndex() const override;
    void SetNodeIndex(int index) override;

    // Takes the role these options give, as InitializeCluster does with the
    // command line's.
    void InitializeRole(const ClusterRoleOptions& options);
    ClusterSync* GetSync() const { return m_Sync; }

private:
    ClusterSync* m_Sync = nullptr;
};

// The module's steps, as the module manager and the engine's callback lists
// run them.
void CreateClusterRenderer();
void ClusterRendererSetup();
void ClusterRendererCleanup();
