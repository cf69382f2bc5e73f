#pragma once
// The navigation module's internal calls: NavMesh, NavMeshPath,
// NavMeshAgent, NavMeshObstacle, OffMeshLinkData and OffMeshLink, in the
// name list's order. Registered from the module's call callback; main
// thread, like every script call.

struct NavMeshInternalCallRow
{
    const char* name;
    const void* function;
};

// The rows, ending with a null name.
const NavMeshInternalCallRow* GetNavMeshInternalCalls();
void RegisterNavMeshInternalCalls();
