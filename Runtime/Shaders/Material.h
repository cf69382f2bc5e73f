#pragma once
// Material (class 21): binds a shader to property values, keywords, tag
// overrides and a render queue. The saved properties are the authored
// truth; the runtime sheet, keyword set and hashes live in a shared,
// reference-counted SharedMaterialData so that render jobs can hold a
// snapshot while the main thread edits (every write unshares first). Per
// pass the material keeps up to four recorded device command lists, keyed by
// keyword set, on devices that record. Main thread; render jobs only read
// blocks acquired for them.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Shaders/QueltPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cstdint>
#include <map>

class ChannelAssigns;
struct GarbageCollectorThreadState;
class GfxDisplayList;
class Shader;
class Texture;
struct ShaderPassContext;

namespace ShaderLang
{
class Pass;
}

// One recorded pass set-up and the keyword set it was made for.
struct MaterialPassCacheEntry
{
    GfxDisplayList* displayList = nullptr;
    const ChannelAssigns* channels = nullptr;
    ShaderKeywordSet keywords;
};

// Four entries and their use order: each order byte names a slot in its low
// seven bits and says in bit 7 whether the slot is valid; most recent first.
struct MaterialPassCache
{
    static const uint8_t kValid = 0x80;
    MaterialPassCacheEntry entries[4];
    uint8_t order[4] = {3, 2, 1, 0};

    // The entry for the keyword set, moved to the front; null for none.
    MaterialPassCacheEntry* Find(const ShaderKeywordSet& keywords);
    // Takes over the display list's reference; the least recently used
    // slot's list is released.
    void Insert(GfxDisplayList* displayList, const ChannelAssigns* channels, const ShaderKeywordSet& keywords);
    void Invalidate();
    int GetValidCount() const;
};

namespace Quelt
{
class Material : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(Material, NamedObject, ClassID(Material), "Material")
public:
    typedef std::map<int, int> OverrideTags;

    Material(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Material() override;

    static void InitializeClass();
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override;

    // ---- Data block and build state ----
    SharedMaterialData& GetSharedMaterialData();
    bool HasSharedMaterialData() const { return m_SharedData != nullptr; }
    void UnshareMaterialData();
    SharedMaterialData& GetWritableSharedMaterialData();
    const ShaderPropertySheet& GetProperties();
    ShaderPropertySheet& GetWritableProperties();
    void SetPropertiesDirty();
    void EnsurePropertiesExist();
    void UpdateHashesIfNeeded();
    void InvalidateHashes();
    uint32_t GetStateKeyHash();
    uint32_t GetShadowCasterHash();
    const ShaderKeywordSet& GetShaderKeywordSet();
    void BuildProperties();
    void ClearProperties();

    // ---- Shader, queue and tags ----
    // The referenced shader, or the error shader when none.
    Shader* GetShader() const;
    PPtr<Shader> GetShaderPPtr() const { return m_Shader; }
    void SetShader(Shader* shader);
    bool ShaderHasErrors() const;
    int GetActualRenderQueue() const;
    int GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int queue) { m_CustomRenderQueue = queue; }
    int GetPassCount() const;
    int GetOverrideTag(int tag) const;
    void SetOverrideTag(int tag, int value);
    void SetOverrideTag(const QueltStr& tag, const QueltStr& value);
    int GetTag(int tag, bool searchFallbacks) const;
    QueltStr GetTag(const QueltStr& tag, bool searchFallbacks, const QueltStr& defaultValue) const;
    const OverrideTags& GetOverrideTags() const { return m_OverrideTags; }
    void SetGlobalIlluminationFlags(uint32_t flags) { m_LightmapFlags = flags; }
    uint32_t GetGlobalIlluminationFlags() const { return m_LightmapFlags; }

    // ---- Keywords ----
    void EnableKeyword(const QueltStr& name);
    void DisableKeyword(const QueltStr& name);
    bool IsKeywordEnabled(const QueltStr& name);
    void SetShaderKeywords(const ShaderKeywordSet& keywords);
    void SetShaderKeywords(const QueltStr& text);
    void SetShaderKeywordNames(const QueltStrArray& names);
    QueltStrArray GetShaderKeywordNames();
    const QueltStr& GetShaderKeywords() const { return m_ShaderKeywords; }
    void BuildShaderKeywordSet();
    void DidModifyShaderKeywordSet();

    // ---- Property values ----
    void SetFloat(ShaderLang::FastPropertyName name, float value);
    void SetColor(ShaderLang::FastPropertyName name, const ColorRGBAf& color);
    void SetColorIndexed(ShaderLang::FastPropertyName name, int component, float value);
    void SetMatrix(ShaderLang::FastPropertyName name, const Matrix4x4f& matrix);
    void SetTexture(ShaderLang::FastPropertyName name, Texture* texture);
    void SetTextureScaleAndOffset(ShaderLang::FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleAndOffsetIndexed(ShaderLang::FastPropertyName name, int component, float value);
    void SetComputeBuffer(ShaderLang::FastPropertyName name, ComputeBufferID buffer);
    float GetFloat(ShaderLang::FastPropertyName name);
    ColorRGBAf GetColor(ShaderLang::FastPropertyName name);
    Matrix4x4f GetMatrix(ShaderLang::FastPropertyName name);
    bool HasProperty(ShaderLang::FastPropertyName name);
    Texture* GetTexture(ShaderLang::FastPropertyName name);
    Vector4f GetTextureScaleAndOffset(ShaderLang::FastPropertyName name);

    // ---- Copies ----
    void CopySettingsFromOther(const Material& other);
    void CopyPropertiesFromMaterial(Material& other);
    uint32_t ComputeCRC();
    // Unloading unused assets: the shader and every saved texture stay.
    void MarkDependencies(GarbageCollectorThreadState& state) const;
    static void ReleaseAllMaterialsPropertySheets();
    // Script "Lerp": t clamped to [0, 1].
    void Lerp(Material& from, Material& to, float t);

    QueltPropertySheet& GetSavedProperties() { return m_SavedProperties; }
    const QueltPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    PPtr<Object> GetOwner() const { return m_Owner; }

    // ---- Passes ----
    // Sets the pass up on the device; the pass's channel assignments, or
    // null for a grab pass.
    const ChannelAssigns* SetPassFast(ShaderLang::Pass* pass, ShaderPassContext& context, Shader* shader, int passIndex,
                                      bool useCache = true);
    // Pass passIndex of subshader subShaderIndex (-1: the active one) of
    // the shader (the error shader when none); null when there is none.
    const ChannelAssigns* SetPassSlow(int passIndex, ShaderPassContext& context, int subShaderIndex = -1,
                                      bool useCache = true);
    // Script "SetPass": pass passIndex of subshader 0 with the shared
    // context, recorded as the pass of the immediate draws. A bad index
    // logs; a pass the quality settings leave out is refused silently.
    bool SetPass(int passIndex);
    void UpdateHashes();
    void InvalidateDisplayLists();
    static void ResetAllMaterialsCachedPasses();
    void AddToAllCachedMaterials();
    bool IsInAllCachedMaterials() const { return m_ListNext != nullptr; }
    // One more reference for the caller, who releases it.
    SharedMaterialData* AcquireSharedMaterialData();
    void ThreadedCleanup();
    int GetPassCacheCount() const { return int(m_PassCaches.size()); }
    const MaterialPassCache* FindPassCache(const ShaderLang::Pass* pass) const;

    // ---- Creation ----
    static Material* CreateMaterial(Shader& shader, int hideFlags, bool unused = false);
    static Material* CreateMaterial(const Material& source, int hideFlags, bool unused = false);
    static Material* CreateMaterialFromString(const QueltStr& source, int hideFlags, bool flag = false);
    static Material* GetDefault();
    static Material* GetDefaultDiffuseMaterial();
    static Material* GetInstantiatedMaterial(Material* material, Object* owner, bool editMode);
    static Material* CreateInstanceMaterial();
    // The procedural materials module makes the copy of one of its
    // materials (class 185); null leaves it a plain material.
    typedef Material* (*ProceduralInstanceHook)(Material& source);
    static void SetProceduralInstanceHook(ProceduralInstanceHook hook) { s_ProceduralInstanceHook = hook; }
    void ResetWithShader(Shader* shader);

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void UpdateHashesOnPropertyChange(ShaderLang::FastPropertyName name);
    MaterialPassCache& GetOrAddPassCache(const ShaderLang::Pass* pass);
    void UnlinkFromAllCachedMaterials();
    void ClearSheetForRebuild();
    void TakeCopyOfBlock(const SharedMaterialData* source);

    PPtr<Shader> m_Shader;
    dynamic_array<const ShaderLang::Pass*> m_PassKeys{kMemDynamicArray};
    dynamic_array<MaterialPassCache> m_PassCaches{kMemDynamicArray};
    Material* m_ListPrevious = nullptr;
    Material* m_ListNext = nullptr;
    int m_CustomRenderQueue = -1;
    PPtr<Object> m_Owner;
    QueltPropertySheet m_SavedProperties;
    QueltStr m_ShaderKeywords;
    uint32_t m_LightmapFlags = 5;
    SharedMaterialData* m_SharedData = nullptr;
    OverrideTags m_OverrideTags;
    static ProceduralInstanceHook s_ProceduralInstanceHook;
};
} // namespace Quelt
