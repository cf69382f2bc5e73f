#pragma once
// GraphicsSettings: the project's graphics settings manager (manager-context
// slot 6): the shaders the built-in deferred paths use with a mode each, the
// shaders a build always includes, the shader variant collections warmed up
// at start-up, and the switch for screen-space directional shadows.
// Main thread.

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/Shader.h"

#include <vector>

// The stored type of the collection references until collections are built.
struct GraphicsSettingsVariantCollectionReference
{
    static const char* GetPPtrTypeString() { return "PPtr<ShaderVariantCollection>"; }
};

struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    static bool MightContainPPtr() { return true; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mode, "m_Mode");
        transfer.Transfer(m_Shader, "m_Shader");
    }
};

struct PlatformShaderSettings
{
    bool useScreenSpaceShadows = false;

    static const char* GetTypeString() { return "PlatformShaderSettings"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useScreenSpaceShadows, "useScreenSpaceShadows");
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(GraphicsSettings, GlobalGameManager, ClassID(GraphicsSettings), "GraphicsSettings")

    enum BuiltinShaderType
    {
        kDeferredShading = 0,
        kDeferredReflections = 1,
        kLegacyDeferredLighting = 2
    };
    typedef std::vector<PPtr<Shader>, stl_allocator<PPtr<Shader>, kMemRenderer>> ShaderList;
    typedef std::vector<PPtr<GraphicsSettingsVariantCollectionReference>,
                        stl_allocator<PPtr<GraphicsSettingsVariantCollectionReference>, kMemRenderer>>
        VariantCollectionList;

    GraphicsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The modes back to 1 and screen-space shadows off; references stay.
    void SmartReset() override;

    // Any other type gives the deferred shading setting.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int type);
    ShaderList& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    VariantCollectionList& GetPreloadedShaders() { return m_PreloadedShaders; }
    PlatformShaderSettings& GetShaderSettings() { return m_ShaderSettings; }

    // Loads and warms up every preloaded collection, in order.
    void WarmUpPreloadedShaders();

    // Kept for start-up's call; the shaders load with the managers' file.
    void LoadShaders() {}

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(5);
        transfer.Transfer(m_Deferred, "m_Deferred");
        transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
        transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
        transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
        transfer.Transfer(m_PreloadedShaders, "m_PreloadedShaders");
        transfer.Transfer(m_ShaderSettings, "m_ShaderSettings");
    }

private:
    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_LegacyDeferred;
    ShaderList m_AlwaysIncludedShaders;
    VariantCollectionList m_PreloadedShaders;
    PlatformShaderSettings m_ShaderSettings;
};

// Null before the global managers are loaded.
GraphicsSettings* GetGraphicsSettingsPtr();

// How a preloaded collection prepares its variants; installed by the variant
// collections. Without it nothing is warmed up.
typedef void (*VariantCollectionWarmUpFunc)(Object* collection);
void SetVariantCollectionWarmUp(VariantCollectionWarmUpFunc func);

namespace Quelt
{
class Material;
}

// Turns a built-in shader setting into the loop's material: created for the
// shader, or given the shader when it holds another; left alone (with an
// error) when the shader's active sub-shader has too few passes, and when
// the shader is none.
void SetupCustomRenderPathMaterial(const BuiltinShaderSettings& setting, Quelt::Material*& cachedMaterial,
                                   int requiredPasses);
