/*
 * Each script call looks up the registered cluster renderer anew and asks it, so a renderer set or
 * cleared between two calls is seen by the next one. A table pairs the script names with these
 * functions, and both the registration and the accessor hand out that same table. The module's
 * registration puts the table on the module manager's lists together with the renderer's own setup
 * and cleanup.
 */
#include "Runtime/VR/Cluster/ClusterNetworkBindings.h"

#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/VR/Cluster/ClusterRenderer.h"

#include <iterator>

namespace ClusterNetworkBindings
{
// Without a renderer the process is a lone master-less node: not master,
// disconnected, node -1.
bool ClusterNetwork_get_isMasterOfCluster()
{
    const IClusterRenderer* cluster = GetIClusterRenderer();
    // A registered renderer without a role answers true here, so false means a slave or no
    // renderer at all.
    return cluster != nullptr && cluster->IsMasterOfCluster();
}

bool ClusterNetwork_get_isDisconnected()
{
    const IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster == nullptr || cluster->IsDisconnected();
}

int ClusterNetwork_get_nodeIndex()
{
    const IClusterRenderer* cluster = GetIClusterRenderer();
    return cluster != nullptr ? cluster->GetNodeIndex() : -1;
}

void ClusterNetwork_set_nodeIndex(int index)
{
    if (IClusterRenderer* cluster = GetIClusterRenderer())
        cluster->SetNodeIndex(index);
}

// The pointers are stored untyped: a changed signature still compiles here, so the script side's
// declaration must be changed with it.
const Scripting::InternalCallBinding kClusterNetworkCalls[] = {
    {"QueltEngine.ClusterNetwork::get_isMasterOfCluster",
     reinterpret_cast<const void*>(&ClusterNetwork_get_isMasterOfCluster)},
    {"QueltEngine.ClusterNetwork::get_isDisconnected",
     reinterpret_cast<const void*>(&ClusterNetwork_get_isDisconnected)},
    {"QueltEngine.ClusterNetwork::get_nodeIndex", reinterpret_cast<const void*>(&ClusterNetwork_get_nodeIndex)},
    {"QueltEngine.ClusterNetwork::set_nodeIndex", reinterpret_cast<const void*>(&ClusterNetwork_set_nodeIndex)},
};

// The module has no classes to register, so its callback does nothing.
void RegisterClusterRendererClasses(ClassRegistrationContext&) {}
} // namespace ClusterNetworkBindings

void RegisterClusterNetworkInternalCalls()
{
    Scripting::RegisterInternalCalls(ClusterNetworkBindings::kClusterNetworkCalls);
}

const Scripting::InternalCallBinding* GetClusterNetworkInternalCalls(size_t& count)
{
    // Taken from the array itself, so a new row is counted without another edit.
    count = std::size(ClusterNetworkBindings::kClusterNetworkCalls);
    return ClusterNetworkBindings::kClusterNetworkCalls;
}

void RegisterModule_ClusterRenderer()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&ClusterNetworkBindings::RegisterClusterRendererClasses);
    manager.AddRegisterICallsCallback(&RegisterClusterNetworkInternalCalls);
    manager.AddSetupCallback(&ClusterRendererSetup);
    manager.AddCleanupAllModulesCallback(&ClusterRendererCleanup);
}
