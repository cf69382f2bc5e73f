/*
 * Setup hooks the renderer's creation to the end of graphics start and its shutdown to the
 * player's quit. Creation fills the renderer slot and the player loop's frame hook, then turns the
 * command line into options, and from these a transport and a sync object for a master or a slave.
 * From then on each frame goes from the hook through the slot to the sync object. Without a role
 * there is no sync object, and the renderer answers as a disconnected master. Cleanup undoes all
 * of this and deletes the renderer.
 */
#include "Runtime/VR/Cluster/ClusterRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/Cluster/ClusterSync.h"
#include "Runtime/VR/Cluster/ClusterTransport.h"

namespace ClusterRendererSteps
{
// A whole decimal number from 0 to limit; false for anything else.
bool ReadNumber(const QueltStr& text, uint32_t limit, uint32_t& out)
{
    // Ten digits stay far below what 64 bits hold, so the sum can not overflow; 99999999999 has
    // eleven and is refused here. Leading zeros count as digits.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > limit)
        return false;
    // Written only on success, so a caller's default outlives bad text.
    out = uint32_t(value);
    return true;
}

// Node counts and indices past what a host's connection ids can hold.
const uint32_t kMaxNodes = 4096;
// An hour: longer waits are taken for typing errors.
const uint32_t kMaxTimeoutMs = 3600000;

void ClusterUpdate()
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->SynchronizeFrame();
}

void ShutdownRegisteredRenderer()
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->Shutdown();
}
} // namespace ClusterRendererSteps

bool ReadClusterRoleOptions(ClusterRoleOptions& out)
{
    using namespace ClusterRendererSteps;
    out = ClusterRoleOptions();
    // Read before the role, so a bad value is logged even in a process that takes no role, and it
    // never costs a process its role.
    if (HasARGV("clusterstarttimeout") &&
        !ReadNumber(GetFirstValueForARGV("clusterstarttimeout"), kMaxTimeoutMs, out.startTimeoutMs))
    {
        ErrorString("Cluster : -clusterstarttimeout takes milliseconds up to 3600000; 60000 is used.");
        out.startTimeoutMs = 60000;
    }
    // With both options present the master's wins and the slave's values are not looked at.
    const bool master = HasARGV("server");
    if (!master && !HasARGV("client"))
        return true;
    const QueltStrArray values = GetValuesForARGV(master ? "server" : "client");
    const size_t needed = master ? 2 : 3;
    const char* option = master ? "-server" : "-client";
    uint32_t count = 0;
    if (values.size() < needed)
    {
        ErrorString(Format("Cluster : %s needs %zu values, it has %zu; the process takes no cluster role.", option,
                           needed, values.size())
                        .c_str());
        return false;
    }
    if (!ReadNumber(values[0], kMaxNodes, count))
    {
        ErrorString(Format("Cluster : %s takes a %s from 0 to 4096, not \"%.32s\"; the process takes no cluster role.",
                           option, master ? "slave count" : "node index", values[0].c_str())
                        .c_str());
        return false;
    }
    // Unlike a bad count, a bad time-out does not refuse the role.
    if (values.size() > 3 && !ReadNumber(values[3], kMaxTimeoutMs, out.timeoutMs))
    {
        ErrorString(Format("Cluster : %s takes a time-out in milliseconds up to 3600000, not \"%.32s\"; 1000 is used.",
                           option, values[3].c_str())
                        .c_str());
        out.timeoutMs = 1000;
    }
    if (!HasARGV("clustersecret"))
    {
        ErrorString(Format("Cluster : %s needs -clustersecret with the path of the cluster's secret file; the "
                           "process takes no cluster role.",
                           option)
                        .c_str());
        return false;
    }
    const QueltStr secretPath = GetFirstValueForARGV("clustersecret");
    if (!ReadClusterSecretFile(secretPath.c_str(), out.secret))
    {
        ErrorString("Cluster : the process takes no cluster role.");
        return false;
    }
    // The role is set only after every check has passed, so a refused command line leaves it at
    // kNone. A time-out already read may remain in the options.
    out.role = master ? ClusterRoleOptions::kMaster : ClusterRoleOptions::kSlave;
    out.count = int(count);
    // A slave names its master first and its own listen address second; a master has only the
    // listen address.
    out.listenAddress = master ? values[1].c_str() : values[2].c_str();
    if (!master)
        out.masterAddress = values[1].c_str();
    return true;
}

ClusterRenderer::~ClusterRenderer()
{
    Shutdown();
}

void ClusterRenderer::InitializeRole(const ClusterRoleOptions& options)
{
    // Drops an earlier role first, so the call can be repeated; options with kNone then leave the
    // renderer without a role.
    Shutdown();
    if (options.role == ClusterRoleOptions::kMaster)
    {
        // The transport is handed to the sync object and no pointer to it is kept here, so it is
        // reached only through m_Sync. The count is the number of slaves here and the node index
        // in the slave's branch.
        ClusterMasterTransport* transport = QUELT_NEW(ClusterMasterTransport, kMemClusterRenderer)(
            options.listenAddress.c_str(), options.count, options.secret);
        m_Sync = QUELT_NEW(ClusterMasterSync, kMemClusterRenderer)(transport, options.count, options.timeoutMs,
                                                                   options.startTimeoutMs);
    }
    else if (options.role == ClusterRoleOptions::kSlave)
    {
        ClusterSlaveTransport* transport = QUELT_NEW(ClusterSlaveTransport, kMemClusterRenderer)(
            options.listenAddress.c_str(), options.masterAddress.c_str(), options.secret);
        m_Sync = QUELT_NEW(ClusterSlaveSync, kMemClusterRenderer)(transport, options.count, options.timeoutMs,
                                                                  options.startTimeoutMs);
    }
}

void ClusterRenderer::InitializeCluster()
{
    ClusterRoleOptions options;
    // A refused role does not stop the start: the arguments are still printed and running in the
    // background is still switched on.
    if (ReadClusterRoleOptions(options))
        InitializeRole(options);
    printf_console("Cluster Renderer Log : ARG list\n");
    for (int i = 0; i < GetArgc(); ++i)
        if (const char* argument = GetArgvAt(i))
            printf_console("%s\n", argument);
    SetRunInBackground(true);
}

void ClusterRenderer::SynchronizeFrame()
{
    if (m_Sync != nullptr)
        m_Sync->SyncFrame();
}

bool ClusterRenderer::IsMasterOfCluster() const
{
    // No role means both master and disconnected, so a game started without cluster options acts
    // as its own master.
    return m_Sync == nullptr || m_Sync->IsMaster();
}

bool ClusterRenderer::IsDisconnected() const
{
    return m_Sync == nullptr || m_Sync->IsDisconnected();
}

void ClusterRenderer::Shutdown()
{
    // The slave's sync object unsubscribes before its transport goes.
    QUELT_DELETE(m_Sync, kMemClusterRenderer);
    // Shutdown runs at quit, before a new role and from the destructor. The null keeps a later
    // call from deleting twice and brings back the answers of a renderer without a role.
    m_Sync = nullptr;
}

int ClusterRenderer::GetNodeIndex() const
{
    return m_Sync != nullptr ? m_Sync->GetNodeIndex() : -1;
}

void ClusterRenderer::SetNodeIndex(int index)
{
    if (m_Sync != nullptr)
        m_Sync->SetNodeIndex(index);
}

void CreateClusterRenderer()
{
    const BuildSettings* settings = GetBuildSettingsPtr();
    // A renderer already in the slot is kept, so a second graphics start makes no other one.
    if (settings == nullptr || !settings->GetHasClusterRendering() || GetIClusterRenderer() != nullptr)
        return;
    gPlayerLoopCallbacks.ClusterRendererFrameStart = &ClusterRendererSteps::ClusterUpdate;
    ClusterRenderer* renderer = QUELT_NEW(ClusterRenderer, kMemClusterRenderer)();
    SetIClusterRenderer(renderer);
    renderer->InitializeCluster();
}

void ClusterRendererSetup()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.initializedEngineGraphics.Register(&CreateClusterRenderer);
    // Quitting ends only the role; the renderer stays registered until the cleanup deletes it.
    callbacks.playerQuit.Register(&ClusterRendererSteps::ShutdownRegisteredRenderer);
}

void ClusterRendererCleanup()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.initializedEngineGraphics.Unregister(&CreateClusterRenderer);
    callbacks.playerQuit.Unregister(&ClusterRendererSteps::ShutdownRegisteredRenderer);
    IClusterRenderer* renderer = GetIClusterRenderer();
    // The slot and the frame hook are emptied before the deletion, so neither leads to a renderer
    // that is going away.
    SetIClusterRenderer(nullptr);
    gPlayerLoopCallbacks.ClusterRendererFrameStart = nullptr;
    if (renderer != nullptr)
    {
        // The cast holds only for a renderer made by CreateClusterRenderer; another implementation
        // must be out of the slot before this runs.
        ClusterRenderer* own = static_cast<ClusterRenderer*>(renderer);
        QUELT_DELETE(own, kMemClusterRenderer);
    }
}
