#include "Runtime/Player/GraphicsSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_REGISTER_CORE_CLASS(GraphicsSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
CustomRenderPathServices gServices;
// Engine-internal objects: hidden and never saved.
const int kEngineInternalHideFlags = 61;
} // namespace

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerPtrFromContext(ManagerContext::kGraphicsSettings));
}

void GraphicsSettings::SmartReset()
{
    Super::SmartReset();
    m_Deferred.m_Mode = m_DeferredReflections.m_Mode = m_LegacyDeferred.m_Mode = 1;
    m_ShaderSettings.useScreenSpaceShadows = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int type)
{
    switch (type)
    {
    case kDeferredReflections:
        return m_DeferredReflections;
    case kLegacyDeferredLighting:
        return m_LegacyDeferred;
    default:
        return m_Deferred;
    }
}

void GraphicsSettings::WarmUpPreloadedShaders()
{
    for (const auto& reference : m_PreloadedShaders)
    {
        const int instanceID = reference.GetInstanceID();
        if (instanceID == 0)
            continue;
        Object* collection = Object::IDToPointer(instanceID);
        if (collection == nullptr)
            collection = ReadObjectFromPersistentManager(instanceID);
        if (collection != nullptr && gServices.warmUpVariantCollection != nullptr)
            gServices.warmUpVariantCollection(collection);
    }
}

void SetCustomRenderPathServices(const CustomRenderPathServices& services)
{
    gServices = services;
}

void SetupCustomRenderPathMaterial(const BuiltinShaderSettings& setting, Object*& cachedMaterial, int requiredPasses)
{
    Object* shader = PPtrBase::Dereference(setting.m_Shader.GetInstanceID());
    if (shader == nullptr || gServices.activeSubShaderPassCount == nullptr)
        return;
    if (gServices.activeSubShaderPassCount(shader) < requiredPasses)
    {
        DebugStringToFile(Format("This custom render path shader needs to have at least %i passes.", requiredPasses).c_str(),
                          0, __FILE__, __LINE__, kLogModeError, shader->GetInstanceID());
        return;
    }
    if (cachedMaterial == nullptr)
    {
        if (gServices.createMaterial != nullptr)
            cachedMaterial = gServices.createMaterial(shader, kEngineInternalHideFlags);
    }
    else if (gServices.getMaterialShader != nullptr && gServices.getMaterialShader(cachedMaterial) != shader &&
             gServices.setMaterialShader != nullptr)
        gServices.setMaterialShader(cachedMaterial, shader);
}
