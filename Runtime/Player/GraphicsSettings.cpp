#include "Runtime/Player/GraphicsSettings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(GraphicsSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerPtrFromContext(ManagerContext::kGraphicsSettings));
}
