/*
 * Keeps the default modes, warms up the preloaded collections and turns a shader setting into a
 * material. References are resolved from their instance IDs at each use, so a changed setting
 * takes effect on the next call. The warm-up function is a file-wide pointer that has to be
 * installed before WarmUpPreloadedShaders runs, or the collections are loaded without being
 * prepared.
 */
#include "Runtime/Player/GraphicsSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"

QUELT_REGISTER_CORE_CLASS(GraphicsSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
VariantCollectionWarmUpFunc gWarmUp = nullptr;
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
    // An ID of 0 is an empty entry. An object already in memory is used as it is, otherwise it is
    // read through the persistent manager, and an entry that still gives null is passed over
    // without stopping the loop.
    for (const auto& reference : m_PreloadedShaders)
    {
        const int instanceID = reference.GetInstanceID();
        if (instanceID == 0)
            continue;
        Object* collection = Object::IDToPointer(instanceID);
        if (collection == nullptr)
            collection = ReadObjectFromPersistentManager(instanceID);
        if (collection != nullptr && gWarmUp != nullptr)
            gWarmUp(collection);
    }
}

void SetVariantCollectionWarmUp(VariantCollectionWarmUpFunc func)
{
    gWarmUp = func;
}

namespace
{
// A reference from a file may name an object of another class.
Shader* ResolveShader(const PPtr<Shader>& reference)
{
    // Dereferenced as a plain Object and checked first, because the static_cast itself would
    // accept an object of any class.
    Object* object = PPtrBase::Dereference(reference.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Shader)) ? static_cast<Shader*>(object) : nullptr;
}

// Passes of the active sub-shader; -1 without a runtime form or sub-shaders.
int ActiveSubShaderPassCount(const Shader& shader)
{
    const ShaderLang::RuntimeShader* runtime = shader.GetRuntimeShader();
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return -1;
    return runtime->GetActiveSubShader().GetPassCount();
}
} // namespace

void SetupCustomRenderPathMaterial(const BuiltinShaderSettings& setting, Quelt::Material*& cachedMaterial,
                                   int requiredPasses)
{
    Shader* shader = ResolveShader(setting.m_Shader);
    if (shader == nullptr)
        return;
    // A shader without a runtime form counts as -1, which is below any requirement from 0 up, so
    // it takes the same error path. With 2 required, a one-pass shader stops here and
    // cachedMaterial keeps the shader it had.
    if (ActiveSubShaderPassCount(*shader) < requiredPasses)
    {
        ErrorStringObject(
            Format("This custom render path shader needs to have at least %i passes.", requiredPasses).c_str(),
            shader->GetInstanceID());
        return;
    }
    // The reference fills the caller's own pointer, so the material is made once and reused by
    // later calls; SetShader runs only when the shader differs.
    if (cachedMaterial == nullptr)
        cachedMaterial = Quelt::Material::CreateMaterial(*shader, kEngineInternalHideFlags);
    else if (cachedMaterial->GetShader() != shader)
        cachedMaterial->SetShader(shader);
}
