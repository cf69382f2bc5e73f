#pragma once
// The fifteen internal calls of CloudService, registered by the cloud web
// services module's internal-call callback.

void RegisterCloudServiceInternalCalls();

#include <cstddef>

namespace Scripting
{
struct InternalCallBinding;
}
// The table, in registration order, for its tests.
const Scripting::InternalCallBinding* GetCloudServiceInternalCalls(size_t& count);
