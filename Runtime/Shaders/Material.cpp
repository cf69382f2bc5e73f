/*
 * Holds a material's values in two forms and uses them to set shader passes. The saved properties
 * are what gets stored, while a reference-counted block holds the flattened sheet, keywords and
 * hashes built from them. Materials and other holders may share a block, so a write first makes a
 * private copy, and flags in the block say which derived data is out of date. Setting a pass
 * brings the block up to date, then replays a recorded display list for the current keywords or
 * applies the pass and records it. Materials that hold recordings are linked in a list so that
 * these can be dropped together.
 */
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Lighting/PassQuality.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ScriptingSetPassState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdio>

// The two hooks bracket the life of the shared state below: the list head exists only between
// InitializeClass and CleanupClass.
QUELT_REGISTER_CORE_CLASS(Quelt::Material, &Quelt::Material::InitializeClass, nullptr, &Quelt::Material::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Quelt::Material)

using ShaderLang::FastPropertyName;

// ---- Pass caches ----

MaterialPassCacheEntry* MaterialPassCache::Find(const ShaderKeywordSet& keywords)
{
    // "order" lists the slots from most to least recently used, each byte holding the slot number
    // in its low seven bits and kValid as a flag. Slots in use come first, so the first byte
    // without the flag ends the search.
    for (int i = 0; i < 4; ++i)
    {
        if ((order[i] & kValid) == 0)
            return nullptr;
        MaterialPassCacheEntry& entry = entries[order[i] & 0x7F];
        if (entry.keywords == keywords)
        {
            // Moves the hit to the front and shifts the ones before it back by one: with the order
            // A B C D, a hit on C gives C A B D.
            const uint8_t hit = order[i];
            for (int k = i; k > 0; --k)
                order[k] = order[k - 1];
            order[0] = hit;
            return &entry;
        }
    }
    return nullptr;
}

void MaterialPassCache::Insert(GfxDisplayList* displayList, const ChannelAssigns* channels,
                               const ShaderKeywordSet& keywords)
{
    // The last place holds an unused slot or else the least recently used one, so the fifth
    // keyword set pushes out the one that has gone unused longest.
    const uint8_t slot = order[3] & 0x7F;
    MaterialPassCacheEntry& entry = entries[slot];
    if (entry.displayList != nullptr)
        entry.displayList->Release();
    // Takes over the caller's reference without adding one. Insert or Invalidate releases it
    // later.
    entry.displayList = displayList;
    entry.channels = channels;
    entry.keywords = keywords;
    for (int k = 3; k > 0; --k)
        order[k] = order[k - 1];
    order[0] = uint8_t(slot | kValid);
}

void MaterialPassCache::Invalidate()
{
    for (MaterialPassCacheEntry& entry : entries)
    {
        if (entry.displayList != nullptr)
            entry.displayList->Release();
        entry = MaterialPassCacheEntry();
    }
    // Written without kValid, so all slots count as empty. Slot 0 is last and therefore the first
    // that Insert fills, followed by 1, 2 and 3.
    order[0] = 3;
    order[1] = 2;
    order[2] = 1;
    order[3] = 0;
}

int MaterialPassCache::GetValidCount() const
{
    int count = 0;
    for (uint8_t o : order)
        count += (o & kValid) != 0 ? 1 : 0;
    return count;
}

namespace Quelt
{
namespace
{
// The circular list of materials holding recordings; the head is a node
// that is no material.
struct CachedMaterialsHead
{
    Material* first = nullptr;
};
// Null before InitializeClass and after CleanupClass. Code that adds to or walks the list checks
// for that.
CachedMaterialsHead* s_AllCachedMaterials = nullptr;
Material* s_DefaultMaterial = nullptr;
Material* s_DefaultDiffuseMaterial = nullptr;

Shader* ShaderOf(PPtr<Shader> reference)
{
    return ResolveShaderReference(reference.GetInstanceID());
}

// Looks the ID up as a plain Object and then casts with a check, so an ID that belongs to some
// other kind of object gives null and not a wrongly typed pointer.
Texture* ResolveTextureReference(PPtr<Texture> reference)
{
    if (reference.GetInstanceID() == 0)
        return nullptr;
    return dynamic_cast<Texture*>(static_cast<Object*>(PPtr<Object>(reference.GetInstanceID())));
}

// The shader a build or a queue question uses: its own or the error shader.
Shader* ShaderOrErrorShader(PPtr<Shader> reference)
{
    Shader* shader = ShaderOf(reference);
    return shader != nullptr ? shader : Shader::GetErrorShader();
}

// Produces the object, then calls Reset and AwakeFromLoad, so the material returned already has
// its block, keywords and hashes. Callers that change the shader afterwards have to call
// BuildProperties again.
template <class T> T* NewMaterialObject()
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    T* material = static_cast<T*>(object);
    material->Reset();
    material->AwakeFromLoad(kAwakeCreatedFromCode);
    return material;
}
} // namespace

namespace
{
// The state a cached pass sets: the entry ApplyPass chose when it was made.
void NoteCachedPassState(const ShaderLang::Pass& pass, int stateHash)
{
    // A replayed pass doesn't go through ApplyPass, so a draw list being recorded would otherwise
    // miss its state. The entry is found by the hash, and the first one stands in when none
    // matches.
    const dynamic_array<ShaderLang::PassStateCacheEntry>& entries = pass.GetStateCache();
    if (entries.empty())
        return;
    const ShaderLang::PassStateCacheEntry* chosen = &entries[0];
    for (const ShaderLang::PassStateCacheEntry& entry : entries)
        if (entry.hash == stateHash)
        {
            chosen = &entry;
            break;
        }
    NoteDrawListState(chosen->blendDesc, chosen->depthDesc, chosen->stencilDesc, chosen->rasterDesc);
}

// Called with objects of any class. Those that aren't materials are passed over.
void MarkMaterialDependencies(Object& object, GarbageCollectorThreadState& state)
{
    if (Material* material = dynamic_cast<Material*>(&object))
        material->MarkDependencies(state);
}
} // namespace

// Reads the references from the saved properties and not from the sheet, so it works whether or
// not the sheet is built.
void Material::MarkDependencies(GarbageCollectorThreadState& state) const
{
    MarkObjectDependency(m_Shader.GetInstanceID(), state);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        MarkObjectDependency(entry.second.m_Texture.GetInstanceID(), state);
}

void Material::InitializeClass()
{
    if (s_AllCachedMaterials == nullptr)
        s_AllCachedMaterials = QUELT_NEW(CachedMaterialsHead, kMemShader)();
    SetUnusedAssetMaterialMarker(&MarkMaterialDependencies);
}

void Material::CleanupClass()
{
    // The order matters: the recordings are released and the materials unlinked while the head
    // still exists, since unlinking writes to it. The default materials are not destroyed here,
    // just forgotten.
    SetUnusedAssetMaterialMarker(nullptr);
    ResetAllMaterialsCachedPasses();
    QUELT_DELETE(s_AllCachedMaterials, kMemShader);
    s_AllCachedMaterials = nullptr;
    s_DefaultMaterial = nullptr;
    s_DefaultDiffuseMaterial = nullptr;
}

Material::Material(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Material::~Material()
{
    // The defaults are kept as plain pointers, so a dying default has to clear its own. The next
    // GetDefault or GetDefaultDiffuseMaterial call then makes a new one.
    if (s_DefaultMaterial == this)
        s_DefaultMaterial = nullptr;
    if (s_DefaultDiffuseMaterial == this)
        s_DefaultDiffuseMaterial = nullptr;
    // Drops the recordings and the block reference if that has not happened yet. Calling it again
    // is harmless because the block pointer is null by then and the caches are empty.
    ThreadedCleanup();
    UnlinkFromAllCachedMaterials();
}

// Leaves the shared list here because that list is changed without a lock.
void Material::MainThreadCleanup()
{
    if (m_SharedData != nullptr)
    {
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
    UnlinkFromAllCachedMaterials();
    Super::MainThreadCleanup();
}

void Material::ThreadedCleanup()
{
    // Has to come before the block is released. After MainThreadCleanup the block is already gone,
    // and this just empties the pass caches.
    InvalidateDisplayLists();
    if (m_SharedData != nullptr)
    {
        m_SharedData->Release();
        m_SharedData = nullptr;
    }
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = Super::GetRuntimeMemorySize();
    // An unbuilt sheet adds nothing to the size.
    if (m_SharedData != nullptr && m_SharedData->Has(SharedMaterialData::kBuilt))
        size += int64_t(m_SharedData->properties.GetFlattenedSize() + sizeof(ShaderPropertySheet));
    return size;
}

// ---- Data block ----

SharedMaterialData& Material::GetSharedMaterialData()
{
    if (m_SharedData == nullptr)
        m_SharedData = SharedMaterialData::Create();
    return *m_SharedData;
}

// Copy on write. With two holders, this material moves to a copy of its own and the old block
// stays with the other holder, unchanged. The copy is made before the release because this
// material's reference is what keeps the source alive meanwhile.
void Material::UnshareMaterialData()
{
    if (m_SharedData == nullptr || m_SharedData->GetRefCount() == 1)
        return;
    SharedMaterialData* copy = SharedMaterialData::Copy(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

SharedMaterialData& Material::GetWritableSharedMaterialData()
{
    UnshareMaterialData();
    return GetSharedMaterialData();
}

// Builds the sheet on first use, which is why it isn't const. Use it for reading only: the sheet
// may belong to a block that others share.
const ShaderPropertySheet& Material::GetProperties()
{
    EnsurePropertiesExist();
    return GetSharedMaterialData().properties;
}

ShaderPropertySheet& Material::GetWritableProperties()
{
    // Built first and unshared second, so the private copy already contains the values. The flag
    // makes the next SetPassFast throw away recordings that have the old values in them.
    EnsurePropertiesExist();
    SharedMaterialData& data = GetWritableSharedMaterialData();
    data.flags |= SharedMaterialData::kStalePassState;
    return data.properties;
}

void Material::SetPropertiesDirty()
{
    GetWritableSharedMaterialData().flags |= SharedMaterialData::kStalePassState;
}

void Material::EnsurePropertiesExist()
{
    // BuildProperties may return without a shader to build from. The flag then stays clear and the
    // next call tries again.
    if (m_SharedData == nullptr || !m_SharedData->Has(SharedMaterialData::kBuilt))
        BuildProperties();
}

void Material::UpdateHashesIfNeeded()
{
    if (m_SharedData != nullptr && m_SharedData->Has(SharedMaterialData::kHashesDirty))
        UpdateHashes();
}

void Material::InvalidateHashes()
{
    // Without a block there is nothing out of date: building one works out the hashes anyway.
    if (m_SharedData != nullptr)
        GetWritableSharedMaterialData().flags |= SharedMaterialData::kHashesDirty;
}

// Builds and rehashes first and fetches the block last, because either step may replace it. The
// same holds for GetShadowCasterHash.
uint32_t Material::GetStateKeyHash()
{
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return GetSharedMaterialData().stateKeyHash;
}

uint32_t Material::GetShadowCasterHash()
{
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    return GetSharedMaterialData().shadowCasterHash;
}

const ShaderKeywordSet& Material::GetShaderKeywordSet()
{
    return GetSharedMaterialData().keywords;
}

void Material::BuildProperties()
{
    // Uses the error shader's defaults when the material's own shader can't be found, so that the
    // material can still be drawn.
    Shader* shader = ShaderOrErrorShader(m_Shader);
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return;
    SharedMaterialData& data = GetWritableSharedMaterialData();
    const ShaderPropertySheet& defaults = shader->GetRuntimeShader()->GetDefaultProperties();
    // Three layers in order: the shader's defaults fill the sheet, the saved properties take in
    // the defaults, and then the saved values are written over the sheet. Applying the saved
    // values before the copy would lose them.
    data.properties.CopyFrom(defaults);
    m_SavedProperties.AddDefaultProperties(defaults);
    m_SavedProperties.ApplyToPropertySheet(data.properties);
    // Must be set before UpdateHashes, which leaves both hashes at 0 for an unbuilt block.
    data.flags |= SharedMaterialData::kBuilt;
    data.shader = shader;
    UpdateHashes();
}

// Empties the sheet but leaves the saved properties alone, so the next build brings their values
// back. Values that were only in the sheet, such as matrices and buffers, are gone.
void Material::ClearSheetForRebuild()
{
    SharedMaterialData& data = GetWritableSharedMaterialData();
    data.properties.Clear(false);
    data.flags &= ~uint32_t(SharedMaterialData::kBuilt);
    data.flags |= SharedMaterialData::kStalePassState;
}

void Material::ClearProperties()
{
    ClearSheetForRebuild();
}

void Material::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The keywords come first because BuildProperties ends by computing the hashes, and the shadow
    // caster's hash takes the keywords in.
    BuildShaderKeywordSet();
    ClearSheetForRebuild();
    BuildProperties();
}

void Material::Reset()
{
    Super::Reset();
    ResetWithShader(ShaderOf(m_Shader));
}

void Material::ResetWithShader(Shader* shader)
{
    // -1 means no queue of its own: GetActualRenderQueue then asks the shader.
    m_CustomRenderQueue = -1;
    ClearSheetForRebuild();
    m_SavedProperties.Clear();
    GetWritableSharedMaterialData().shader = shader;
    // With neither a shader nor an error shader there are no defaults to copy, so the sheet stays
    // unbuilt.
    if (shader != nullptr || Shader::GetErrorShader() != nullptr)
    {
        BuildShaderKeywordSet();
        BuildProperties();
    }
}

// ---- Shader, queue and tags ----

Shader* Material::GetShader() const
{
    return ShaderOrErrorShader(m_Shader);
}

void Material::SetShader(Shader* shader)
{
    // Stored before BuildProperties, which finds the shader through this reference. Saved values
    // are kept, so a property that the old and new shaders both name carries its value over.
    m_Shader = shader;
    GetWritableSharedMaterialData().shader = shader;
    // Taking the shader away stops here, leaving the sheet, the queue and the recordings as they
    // were.
    if (shader == nullptr)
        return;
    BuildProperties();
    // Replaces any queue set by hand earlier with that of the new shader.
    m_CustomRenderQueue = shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetQueue() : -1;
    InvalidateDisplayLists();
}

bool Material::ShaderHasErrors() const
{
    // Looks at the material's own shader and not GetShader, whose fall back to the error shader
    // would hide that it is missing.
    Shader* shader = ShaderOf(m_Shader);
    return shader == nullptr || shader->GetRuntimeShader() == Shader::GetDefaultRuntimeShader();
}

int Material::GetActualRenderQueue() const
{
    // A queue of 0 or more set on the material wins, then the shader's queue, then 2000 when there
    // is no runtime shader to ask.
    if (m_CustomRenderQueue >= 0)
        return m_CustomRenderQueue;
    Shader* shader = GetShader();
    return shader != nullptr && shader->GetRuntimeShader() != nullptr ? shader->GetRuntimeShader()->GetQueue() : 2000;
}

int Material::GetPassCount() const
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
        return 0;
    // Counts the passes of the active subshader. A shader without subshaders gives 0 before that
    // subshader is asked for.
    return shader->GetRuntimeShader()->GetActiveSubShader().GetPassCount();
}

int Material::GetOverrideTag(int tag) const
{
    auto it = m_OverrideTags.find(tag);
    return it != m_OverrideTags.end() ? it->second : -1;
}

void Material::SetOverrideTag(int tag, int value)
{
    // A negative value removes the override, so -1 from GetOverrideTag means that none is set.
    if (value < 0)
        m_OverrideTags.erase(tag);
    else
        m_OverrideTags[tag] = value;
}

void Material::SetOverrideTag(const QueltStr& tag, const QueltStr& value)
{
    // An empty text becomes -1 and so removes the tag instead of storing an empty one.
    SetOverrideTag(ShaderLang::GetShaderTagID(tag), value.empty() ? -1 : ShaderLang::GetShaderTagID(value));
}

int Material::GetTag(int tag, bool searchFallbacks) const
{
    // The material's override comes before the shader's tag and is found even when the shader
    // can't be.
    const int overridden = GetOverrideTag(tag);
    if (overridden >= 0)
        return overridden;
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
        return -1;
    // Searching fallbacks means any subshader, not only the active one.
    return shader->GetRuntimeShader()->GetTag(tag, !searchFallbacks);
}

QueltStr Material::GetTag(const QueltStr& tag, bool searchFallbacks, const QueltStr& defaultValue) const
{
    const int value = GetTag(ShaderLang::GetShaderTagID(tag), searchFallbacks);
    return value < 0 ? defaultValue : ShaderLang::GetShaderTagName(value);
}

// ---- Keywords ----

void Material::EnableKeyword(const QueltStr& name)
{
    // The block is made private before the reference below is taken. A later unshare would leave
    // that reference pointing into the old block.
    UnshareMaterialData();
    const int index = GetOrCreateShaderKeyword(name.c_str());
    ShaderKeywordSet& keywords = GetSharedMaterialData().keywords;
    // A keyword that is already on changes nothing, and returning here keeps the hashes valid. A
    // negative index means the name got no keyword number.
    if (index < 0 || keywords.IsEnabled(index))
        return;
    keywords.Enable(index);
    // The recordings can stay, since the pass cache looks them up by keyword set: a changed set
    // finds its own entry or none.
    DidModifyShaderKeywordSet();
}

void Material::DisableKeyword(const QueltStr& name)
{
    UnshareMaterialData();
    const int index = GetOrCreateShaderKeyword(name.c_str());
    ShaderKeywordSet& keywords = GetSharedMaterialData().keywords;
    if (index < 0 || !keywords.IsEnabled(index))
        return;
    keywords.Disable(index);
    DidModifyShaderKeywordSet();
}

bool Material::IsKeywordEnabled(const QueltStr& name)
{
    // Asking about a name also registers it as a keyword if it is new.
    const int index = GetOrCreateShaderKeyword(name.c_str());
    return index >= 0 && GetSharedMaterialData().keywords.IsEnabled(index);
}

void Material::SetShaderKeywords(const ShaderKeywordSet& keywords)
{
    UnshareMaterialData();
    ShaderKeywordSet& current = GetSharedMaterialData().keywords;
    if (current == keywords)
        return;
    current = keywords;
    DidModifyShaderKeywordSet();
}

void Material::SetShaderKeywords(const QueltStr& text)
{
    ShaderKeywordSet keywords;
    StringToShaderKeywordSet(text, keywords);
    SetShaderKeywords(keywords);
}

void Material::SetShaderKeywordNames(const QueltStrArray& names)
{
    // Goes through the text form so that names are read by the same parser as stored keywords.
    QueltStr text;
    JoinShaderKeywordNames(names, text);
    SetShaderKeywords(text);
}

QueltStrArray Material::GetShaderKeywordNames()
{
    QueltStrArray names;
    ShaderKeywordSetToNames(GetSharedMaterialData().keywords, names);
    return names;
}

void Material::BuildShaderKeywordSet()
{
    // Turns the stored text into the set. It doesn't mark the hashes, so callers follow it with
    // BuildProperties, which computes them.
    UnshareMaterialData();
    StringToShaderKeywordSet(m_ShaderKeywords, GetSharedMaterialData().keywords);
}

void Material::DidModifyShaderKeywordSet()
{
    // The opposite direction of BuildShaderKeywordSet: keeps the stored text in step with the set
    // and marks the hashes as out of date.
    ShaderKeywordSetToString(GetSharedMaterialData().keywords, m_ShaderKeywords);
    InvalidateHashes();
}

// ---- Property values ----

void Material::UpdateHashesOnPropertyChange(FastPropertyName name)
{
    Shader* shader = ShaderOf(m_Shader);
    // An unbuilt block needs no mark, because building computes the hashes.
    if (shader == nullptr || m_SharedData == nullptr || !m_SharedData->Has(SharedMaterialData::kBuilt))
        return;
    SharedMaterialData& data = GetWritableSharedMaterialData();
    data.shader = shader;
    bool feedsHash = false;
    if (ShaderLang::Pass* caster = shader->GetShadowCasterPass())
    {
        const PropertyNamesSet& names = caster->GetProgramPropertyNames();
        feedsHash = names.find(name.index) != names.end();
    }
    if (!feedsHash && shader->GetRuntimeShader() != nullptr)
    {
        const dynamic_array<int>& names = shader->GetRuntimeShader()->GetStatePropertyNames();
        feedsHash = std::find(names.begin(), names.end(), name.index) != names.end();
    }
    if (feedsHash)
        data.flags |= SharedMaterialData::kHashesDirty;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    auto it = m_SavedProperties.m_Floats.find(name);
    // The saved value changes only if it has an entry already. A name without one goes to the
    // sheet alone, so it isn't stored and doesn't survive a rebuild. The colour and texture
    // setters follow the same rule.
    if (it != m_SavedProperties.m_Floats.end())
        it->second = value;
    GetWritableProperties().SetFloat(name, value, false);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    auto it = m_SavedProperties.m_Colors.find(name);
    if (it != m_SavedProperties.m_Colors.end())
        it->second = color;
    GetWritableProperties().SetVector(name, Vector4f(color.r, color.g, color.b, color.a), false);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetColorIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto it = m_SavedProperties.m_Colors.find(name);
    // Components 0 to 3 are r, g, b and a, reached by indexing from r, which relies on the four
    // floats lying next to each other in that order.
    if (it != m_SavedProperties.m_Colors.end())
        (&it->second.r)[component] = value;
    GetWritableProperties().SetVectorComponent(name, component, value, Vector4f(0, 0, 0, 0), false);
    UpdateHashesOnPropertyChange(name);
}

// Matrices have no place among the values this code saves, so they live in the sheet alone.
void Material::SetMatrix(FastPropertyName name, const Matrix4x4f& matrix)
{
    GetWritableProperties().SetMatrix(name, matrix);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it != m_SavedProperties.m_TexEnvs.end())
        it->second.m_Texture = texture;
    Shader* shader = GetShader();
    // The reference is saved even without a runtime shader, and the next build carries it to the
    // sheet.
    if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
        GetWritableProperties().SetTexture(name, texture);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it != m_SavedProperties.m_TexEnvs.end())
    {
        it->second.m_Scale = scale;
        it->second.m_Offset = offset;
    }
    GetWritableProperties().SetTextureScaleOffset(name, scale, offset);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetTextureScaleAndOffsetIndexed(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it != m_SavedProperties.m_TexEnvs.end())
    {
        // Components 0 and 1 are the scale's x and y, 2 and 3 the offset's. For 3, the first test
        // picks the offset and the odd remainder picks y.
        Vector2f& pair = component < 2 ? it->second.m_Scale : it->second.m_Offset;
        (component % 2 == 0 ? pair.x : pair.y) = value;
    }
    GetWritableProperties().SetTextureScaleOffsetComponent(name, component, value);
    UpdateHashesOnPropertyChange(name);
}

void Material::SetComputeBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    GetWritableProperties().SetBuffer(name, buffer);
}

float Material::GetFloat(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropFloat);
    // A missing property reads as zero, which can't be told from a stored zero. HasProperty
    // answers that question.
    return index < 0 ? 0.0f : sheet.GetFloatByIndex(index);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindPropertyIndex(name, kShaderPropVector);
    if (index < 0)
        return ColorRGBAf(0, 0, 0, 0);
    const Vector4f v = sheet.GetVectorByIndex(index);
    return ColorRGBAf(v.x, v.y, v.z, v.w);
}

Matrix4x4f Material::GetMatrix(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int offset = sheet.FindPropertyOffset(name, kShaderPropMatrix);
    // A missing matrix reads as identity, not zero.
    return offset < 0 ? Matrix4x4f::identity : sheet.GetValueAt<Matrix4x4f>(offset);
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    // The answer comes from the saved properties and not the sheet. Building first matters because
    // it adds the shader's default properties to them.
    EnsurePropertiesExist();
    auto it = m_SavedProperties.m_TexEnvs.find(name);
    return it != m_SavedProperties.m_TexEnvs.end() ? ResolveTextureReference(it->second.m_Texture) : nullptr;
}

Vector4f Material::GetTextureScaleAndOffset(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int offset = sheet.FindPropertyOffset(name, kShaderPropTexture);
    // The sheet is asked first. A negative scaleOffsetValue means the texture has no scale and
    // offset stored beside it, which counts as scale 1 and offset 0. Otherwise it is the offset of
    // a vector with the scale in x and y and the offset in z and w.
    if (offset >= 0)
    {
        const ShaderPropertyTexture& texture = sheet.GetValueAt<ShaderPropertyTexture>(offset);
        return texture.scaleOffsetValue >= 0 ? sheet.GetValueAt<Vector4f>(texture.scaleOffsetValue)
                                             : Vector4f(1, 1, 0, 0);
    }
    auto it = m_SavedProperties.m_TexEnvs.find(name);
    if (it != m_SavedProperties.m_TexEnvs.end())
        return Vector4f(it->second.m_Scale.x, it->second.m_Scale.y, it->second.m_Offset.x, it->second.m_Offset.y);
    return Vector4f(1, 1, 0, 0);
}

// ---- Copies ----

void Material::CopySettingsFromOther(const Material& other)
{
    m_ShaderKeywords = other.m_ShaderKeywords;
    m_CustomRenderQueue = other.m_CustomRenderQueue;
    m_OverrideTags = other.m_OverrideTags;
    m_LightmapFlags = other.m_LightmapFlags;
    UnshareMaterialData();
    GetSharedMaterialData().keywords =
        other.m_SharedData != nullptr ? other.m_SharedData->keywords : ShaderKeywordSet();
}

void Material::CopyPropertiesFromMaterial(Material& other)
{
    m_SavedProperties = other.m_SavedProperties;
    // If both materials share a block, this one moves to its own copy before the other's sheet is
    // read, so source and target are different sheets.
    UnshareMaterialData();
    const ShaderPropertySheet& source = other.GetProperties();
    SharedMaterialData& data = GetSharedMaterialData();
    data.properties.CopyFrom(source);
    // The sheet was filled by hand, so it is marked as built. Without that flag the next read
    // would rebuild it from the defaults and overwrite the copy.
    data.flags |= SharedMaterialData::kStalePassState | SharedMaterialData::kBuilt;
    CopySettingsFromOther(other);
    // Comes after the settings so that the next rehash sees both the new values and the new
    // keywords.
    InvalidateHashes();
}

// A checksum of the shader, the keywords and the saved values. Shader and textures count by
// instance ID, not by content, and values held in the sheet alone, the queue and the tags don't
// count.
uint32_t Material::ComputeCRC()
{
    uint32_t crc = FinalizeCRC32(0);
    const int32_t shaderID = m_Shader.GetInstanceID();
    crc = UpdateCRC32(crc, &shaderID, 4);
    const ShaderKeywordSet& keywords = GetSharedMaterialData().keywords;
    crc = UpdateCRC32(crc, keywords.words, 16);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        const int32_t texture = entry.second.m_Texture.GetInstanceID();
        crc = UpdateCRC32(crc, &entry.first.index, 4);
        crc = UpdateCRC32(crc, &entry.second.m_Scale, 8);
        crc = UpdateCRC32(crc, &entry.second.m_Offset, 8);
        crc = UpdateCRC32(crc, &texture, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        crc = UpdateCRC32(crc, &entry.first.index, 4);
        crc = UpdateCRC32(crc, &entry.second, 4);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        crc = UpdateCRC32(crc, &entry.first.index, 4);
        crc = UpdateCRC32(crc, &entry.second, 16);
    }
    return FinalizeCRC32(crc);
}

void Material::ReleaseAllMaterialsPropertySheets()
{
    // The materials aren't destroyed: each one rebuilds its sheet from its saved properties at the
    // next use.
    dynamic_array<Object*> materials(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Material), materials, false);
    for (Object* object : materials)
        static_cast<Material*>(object)->ClearSheetForRebuild();
}

void Material::Lerp(Material& from, Material& to, float t)
{
    // Clamped, so the blend never goes past either end: 1.5 gives the values of "to".
    t = std::min(1.0f, std::max(0.0f, t));
    const ShaderPropertySheet& a = from.GetProperties();
    const ShaderPropertySheet& b = to.GetProperties();
    if (&from == this || &to == this)
    {
        // The writable sheet may replace the one being read.
        ShaderPropertySheet copyA(kMemTempAlloc, a), copyB(kMemTempAlloc, b);
        ShaderPropertySheet::LerpProperties(GetWritableProperties(), copyA, copyB, t);
        return;
    }
    // Here the target is neither source. If it shares a block with one of them,
    // GetWritableProperties gives it a private one first, so the write can't reach what is being
    // read. The result goes into the sheet, not the saved properties.
    ShaderPropertySheet::LerpProperties(GetWritableProperties(), a, b, t);
}

// ---- Passes ----

MaterialPassCache& Material::GetOrAddPassCache(const ShaderLang::Pass* pass)
{
    // m_PassKeys and m_PassCaches run side by side: the key at an index belongs to the cache at
    // the same index. A plain search over the keys is enough for the few passes of a shader.
    for (size_t i = 0; i < m_PassKeys.size(); ++i)
        if (m_PassKeys[i] == pass)
            return m_PassCaches[i];
    const size_t needed = m_PassKeys.size() + 1;
    if (needed > m_PassKeys.capacity())
    {
        // Doubles both arrays together, asking for 1, 2, then 4 places. Growing may move the
        // caches, so a reference returned earlier isn't good after another pass is added.
        const size_t grown = std::max(m_PassKeys.capacity() * 2, needed);
        m_PassKeys.reserve(grown);
        m_PassCaches.reserve(grown);
    }
    m_PassKeys.push_back(pass);
    m_PassCaches.push_back(MaterialPassCache());
    return m_PassCaches.back();
}

// The read-only lookup: gives null for a pass never seen and adds nothing.
const MaterialPassCache* Material::FindPassCache(const ShaderLang::Pass* pass) const
{
    for (size_t i = 0; i < m_PassKeys.size(); ++i)
        if (m_PassKeys[i] == pass)
            return &m_PassCaches[i];
    return nullptr;
}

const ChannelAssigns* Material::SetPassFast(ShaderLang::Pass* pass, ShaderPassContext& context, Shader* shader,
                                            int passIndex, bool useCache)
{
    if (IsDrawListRecording())
        NoteDrawListPass(GetName(), passIndex);
    // The material's keywords are added for this pass alone, so each way out below has to put the
    // caller's set back.
    const ShaderKeywordSet savedKeywords = context.keywords;
    SharedMaterialData& block = GetSharedMaterialData();
    // The union of both sets selects the programs and is also the cache key. With bit 0 set by the
    // context and bit 1 by the material, the key has both.
    context.keywords.words[0] |= block.keywords.words[0];
    context.keywords.words[1] |= block.keywords.words[1];

    // The order counts: building computes the hashes, and the stale recordings are dropped before
    // the cache is searched, or a list with old values would be replayed. The block is fetched
    // anew for each check because each step may replace it.
    if (!GetSharedMaterialData().Has(SharedMaterialData::kBuilt))
        BuildProperties();
    if (GetSharedMaterialData().Has(SharedMaterialData::kHashesDirty))
        UpdateHashes();
    if (GetSharedMaterialData().Has(SharedMaterialData::kStalePassState))
        InvalidateDisplayLists();

    GfxDevice& device = GetGfxDevice();
    // Counted before the cache lookup, so replayed passes are counted as well.
    device.CountSetPassCall();

    MaterialPassCache* cache = nullptr;
    if (useCache && pass != nullptr)
    {
        cache = &GetOrAddPassCache(pass);
        if (MaterialPassCacheEntry* hit = cache->Find(context.keywords))
        {
            if (IsDrawListRecording())
                NoteCachedPassState(*pass, int(GetSharedMaterialData().stateKeyHash));
            // The replay is handed the context's current properties, since values that came from
            // there may have changed since the recording. A hit skips ApplyPass altogether.
            if (hit->displayList != nullptr)
                hit->displayList->Call(&context.properties);
            context.keywords = savedKeywords;
            return hit->channels;
        }
    }

    // A pass whose render state depends on properties isn't recorded, nor is a grab pass.
    // BeginRecording stands last so that it runs only when the other conditions hold; each
    // recording it starts is ended below.
    const bool recording = cache != nullptr && pass->GetKind() != ShaderLang::kPassKindGrab &&
                           pass->GetStatePropertyNames().empty() && device.BeginRecording();

    const ChannelAssigns* channels = nullptr;
    if (pass != nullptr)
    {
        // Fetched again because the steps above may have given the material another block since
        // "block" was taken.
        SharedMaterialData& data = GetSharedMaterialData();
        channels = pass->ApplyPass(int(data.stateKeyHash), &data.properties, context, shader);
    }

    if (recording)
    {
        GfxDisplayList* displayList = nullptr;
        if (device.EndRecording(&displayList, &context.properties) && displayList != nullptr)
        {
            // Stored under the merged keywords, the same set Find is given next time, so this must
            // come before the caller's keywords are restored. The cache takes over the list's
            // reference.
            cache->Insert(displayList, channels, context.keywords);
            // Puts the material on the list that ResetAllMaterialsCachedPasses walks. Being on it
            // already is fine.
            AddToAllCachedMaterials();
        }
    }
    context.keywords = savedKeywords;
    return channels;
}

const ChannelAssigns* Material::SetPassSlow(int passIndex, ShaderPassContext& context, int subShaderIndex,
                                            bool useCache)
{
    Shader* shader = GetShader();
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
        return nullptr;
    ShaderLang::RuntimeShader& runtime = *shader->GetRuntimeShader();
    // A negative index asks for the active subshader. An index out of range, for subshader or
    // pass, gives null without a message.
    if (subShaderIndex < 0)
        subShaderIndex = runtime.GetActiveSubShaderIndex();
    if (subShaderIndex >= runtime.GetSubShaderCount())
        return nullptr;
    ShaderLang::SubShader& subShader = runtime.GetSubShader(subShaderIndex);
    if (passIndex < 0 || passIndex >= subShader.GetPassCount())
        return nullptr;
    return SetPassFast(subShader.GetPass(passIndex), context, shader, passIndex, useCache);
}

bool Material::SetPass(int passIndex)
{
    const int passCount = GetPassCount();
    // A bad index is reported and sets nothing. The message buffer cuts off a very long material
    // name.
    if (passIndex < 0 || passIndex >= passCount)
    {
        char message[512];
        std::snprintf(message, sizeof(message),
                      "Trying to access pass %d, but material '%s' subshader (0) has only %d valid passes.", passIndex,
                      GetName(), passCount);
        ErrorStringObject(message, GetInstanceID());
        return false;
    }
    Shader* shader = GetShader();
    ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A pass that the quality settings leave out returns false without an error and before
    // anything reaches the device.
    if (runtime != nullptr && runtime->GetSubShaderCount() > 0 && passIndex < runtime->GetSubShader(0).GetPassCount() &&
        !ShouldRenderPassForQuality(*runtime->GetSubShader(0).GetPass(passIndex), *this))
        return false;
    // The shared context is created by the first call that needs it.
    ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    const ChannelAssigns* channels = SetPassSlow(passIndex, context, 0, true);
    // Noted even if the pass gave no channels, so what is recorded matches the last attempt.
    RecordScriptingSetPass(shader, channels);
    return channels != nullptr;
}

void Material::UpdateHashes()
{
    SharedMaterialData& data = GetWritableSharedMaterialData();
    // Cleared at the start, so a material that can't be hashed keeps 0 in both and isn't tried
    // again until something marks it.
    data.flags &= ~uint32_t(SharedMaterialData::kHashesDirty);
    data.shadowCasterHash = 0;
    data.stateKeyHash = 0;
    Shader* shader = ShaderOf(m_Shader);
    if (shader == nullptr || !data.Has(SharedMaterialData::kBuilt) || shader->GetRuntimeShader() == nullptr)
        return;
    // Null until the shared context exists. The hashes are then computed from the material's
    // values alone.
    const ShaderPropertySheet* global = g_SharedPassContext != nullptr ? &g_SharedPassContext->properties : nullptr;
    if (ShaderLang::Pass* caster = shader->GetShadowCasterPass())
        data.shadowCasterHash = uint32_t(caster->ComputeProgramHash(data.keywords, &data.properties, global, shader));
    // 0 stands for "no state depends on properties" and is kept when the shader lists no such
    // names.
    int stateHash = 0;
    if (!shader->GetRuntimeShader()->GetStatePropertyNames().empty())
    {
        // Every pass reads the same list of state names through the shader.
        const ShaderLang::RuntimeShader& runtime = *shader->GetRuntimeShader();
        // Goes on to the next subshader while the hash is still 0, skipping those without passes.
        for (int s = 0; s < runtime.GetSubShaderCount() && stateHash == 0; ++s)
            if (runtime.GetSubShader(s).GetPassCount() > 0)
                stateHash = runtime.GetSubShader(s).GetPass(0)->ComputeStateHash(&data.properties, global);
    }
    data.stateKeyHash = uint32_t(stateHash);
    // Hands the shader the new hash along with the values behind it, so its passes can hold state
    // entries for it. ApplyPass is later given this hash, and NoteCachedPassState searches by it.
    shader->GetRuntimeShader()->UpdateStateCaches(stateHash, &data.properties, global);
}

// Empties each pass's cache but keeps the keys, so the passes needn't be added again.
void Material::InvalidateDisplayLists()
{
    for (MaterialPassCache& cache : m_PassCaches)
        cache.Invalidate();
    if (m_SharedData != nullptr)
        GetWritableSharedMaterialData().flags &= ~uint32_t(SharedMaterialData::kStalePassState);
}

void Material::AddToAllCachedMaterials()
{
    // m_ListNext doubles as the mark of membership: null means not on the list, and a lone
    // material points to itself.
    if (s_AllCachedMaterials == nullptr || m_ListNext != nullptr)
        return;
    Material* first = s_AllCachedMaterials->first;
    if (first == nullptr)
    {
        m_ListNext = m_ListPrevious = this;
    }
    else
    {
        // Links the new material between the last and the first, then makes it the first. Adding B
        // to a list of just A leaves both pointing at each other in both directions, with B as the
        // head.
        Material* last = first->m_ListPrevious;
        m_ListNext = first;
        m_ListPrevious = last;
        last->m_ListNext = this;
        first->m_ListPrevious = this;
    }
    s_AllCachedMaterials->first = this;
}

void Material::UnlinkFromAllCachedMaterials()
{
    // Also protects the access to the head below: materials are taken off the list before the head
    // is deleted.
    if (m_ListNext == nullptr)
        return;
    // Pointing to itself means it was alone, so the list becomes empty.
    if (m_ListNext == this)
        s_AllCachedMaterials->first = nullptr;
    else
    {
        m_ListPrevious->m_ListNext = m_ListNext;
        m_ListNext->m_ListPrevious = m_ListPrevious;
        if (s_AllCachedMaterials->first == this)
            s_AllCachedMaterials->first = m_ListNext;
    }
    m_ListNext = m_ListPrevious = nullptr;
}

void Material::ResetAllMaterialsCachedPasses()
{
    if (s_AllCachedMaterials == nullptr)
        return;
    // Ends because each round takes the first material off the list.
    while (Material* first = s_AllCachedMaterials->first)
    {
        first->InvalidateDisplayLists();
        first->UnlinkFromAllCachedMaterials();
    }
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    // Everything that would write to the block is done before the reference is added. From then on
    // the count is above one, so a later write through GetWritableSharedMaterialData copies the
    // block and leaves the holder's values as they were.
    EnsurePropertiesExist();
    UpdateHashesIfNeeded();
    if (GetSharedMaterialData().Has(SharedMaterialData::kStalePassState))
        InvalidateDisplayLists();
    SharedMaterialData& data = GetSharedMaterialData();
    // This reference belongs to the caller, who has to release it.
    data.AddRef();
    if (data.shader == nullptr)
        data.shader = ShaderOf(m_Shader);
    return &data;
}

// ---- Creation ----

Material* Material::CreateMaterial(Shader& shader, int hideFlags, bool)
{
    Material* material = NewMaterialObject<Material>();
    material->SetHideFlags(hideFlags);
    material->SetName(shader.GetName());
    // Set before BuildProperties, which reads the defaults of the shader named here.
    material->m_Shader = &shader;
    material->GetWritableSharedMaterialData().shader = &shader;
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterial(const Material& source, int hideFlags, bool)
{
    Material* material = NewMaterialObject<Material>();
    material->SetHideFlags(hideFlags);
    material->SetName(source.GetName());
    material->m_Shader = source.m_Shader;
    material->GetWritableSharedMaterialData().shader = ShaderOf(source.m_Shader);
    // Values travel through the saved properties, so those held only in the source's sheet don't
    // come along. GetInstantiatedMaterial copies the whole block instead.
    material->m_SavedProperties.AddMissingFrom(source.m_SavedProperties);
    material->BuildProperties();
    material->CopySettingsFromOther(source);
    return material;
}

Material* Material::CreateMaterialFromString(const QueltStr& source, int hideFlags, bool flag)
{
    Shader* shader = static_cast<Shader*>(Object::Produce(ClassID(Shader), 0, kMemBaseObject, kCreateObjectDefault));
    shader->Reset();
    shader->SetHideFlags(hideFlags);
    // The text is set between Reset and AwakeFromLoad, so the shader wakes with its source in
    // place. Shader and material get the same hide flags.
    shader->SetScript(source);
    shader->AwakeFromLoad(kAwakeCreatedFromCode);
    return CreateMaterial(*shader, hideFlags, flag);
}

Material* Material::GetDefault()
{
    // Made on first use and then shared by all callers. It has no shader of its own, so GetShader
    // gives the error shader for it.
    if (s_DefaultMaterial == nullptr)
    {
        s_DefaultMaterial = NewMaterialObject<Material>();
        s_DefaultMaterial->SetHideFlags(61);
    }
    return s_DefaultMaterial;
}

Material* Material::GetDefaultDiffuseMaterial()
{
    if (s_DefaultDiffuseMaterial == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Standard") : nullptr;
        // Falls back step by step: the "Standard" shader, the error shader, then a material
        // without a shader, so callers get a material in each case.
        if (shader == nullptr)
            shader = Shader::GetErrorShader();
        if (shader != nullptr)
            s_DefaultDiffuseMaterial = CreateMaterial(*shader, 61);
        else
        {
            s_DefaultDiffuseMaterial = NewMaterialObject<Material>();
            s_DefaultDiffuseMaterial->SetHideFlags(61);
        }
    }
    return s_DefaultDiffuseMaterial;
}

Material* Material::CreateInstanceMaterial()
{
    return NewMaterialObject<Material>();
}

// Makes a private copy instead of adding a reference. A null source leaves the material without a
// block, and one is created when next needed.
void Material::TakeCopyOfBlock(const SharedMaterialData* source)
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
    m_SharedData = source != nullptr ? SharedMaterialData::Copy(*source) : nullptr;
}

// Stays null until something sets it, and procedural materials are then cloned like the others.
Material::ProceduralInstanceHook Material::s_ProceduralInstanceHook = nullptr;

Material* Material::GetInstantiatedMaterial(Material* material, Object* owner, bool editMode)
{
    if (material == nullptr)
        material = GetDefaultDiffuseMaterial();
    const int ownerID = owner != nullptr ? owner->GetInstanceID() : 0;
    // A material that already belongs to this owner is returned as it is. For owner 12 the first
    // call makes a copy marked 12, and passing that copy in again returns the same one instead of
    // a copy of a copy.
    if (material->m_Owner.GetInstanceID() == ownerID)
        return material;
    // Reported but not refused: the instance is still made.
    if (!editMode && !Quelt::GameObject::IsWorldPlaying())
        ErrorStringObject("Instantiating material due to calling renderer.material during edit mode. This will leak "
                          "materials into the scene. You most likely want to use renderer.sharedMaterial instead.",
                          ownerID);
    // Has to come before the block is copied, so that the instance starts with a filled sheet and
    // valid hashes.
    material->EnsurePropertiesExist();
    // Procedural materials clone themselves through their module.
    Material* copy = material->GetClassID() == kClassID_ProceduralMaterial && s_ProceduralInstanceHook != nullptr
                         ? s_ProceduralInstanceHook(*material)
                         : CreateInstanceMaterial();
    copy->SetName((QueltStr(material->GetName()) + " (Instance)").c_str());
    copy->m_Shader = material->m_Shader;
    copy->m_Owner = PPtr<Object>(ownerID);
    // Copying the block brings over values that the saved properties don't hold, such as matrices
    // and buffers.
    copy->TakeCopyOfBlock(material->m_SharedData);
    copy->CopySettingsFromOther(*material);
    copy->m_SavedProperties = material->m_SavedProperties;
    return copy;
}

// ---- Stored form ----

template <class TransferFunction> void Material::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    // Building normally adds the shader's defaults to the saved properties. A material written
    // before it was ever built needs them added here, or they would be missing from the stored
    // data.
    if (transfer.IsWriting() && (m_SharedData == nullptr || !m_SharedData->Has(SharedMaterialData::kBuilt)))
    {
        Shader* shader = ShaderOf(m_Shader);
        if (shader != nullptr && shader->GetRuntimeShader() != nullptr)
            m_SavedProperties.AddDefaultProperties(shader->GetRuntimeShader()->GetDefaultProperties());
    }
    Super::Transfer(transfer);
    // The order of these calls is the layout of the binary form, so moving, adding or removing one
    // changes what can be read back.
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
    transfer.Align();
    transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
    transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

    // Tags by their text, in text order.
    std::map<QueltStr, QueltStr> tags;
    // Tag IDs are handed out at run time and may differ in the next run, so the names are stored
    // instead.
    for (const auto& entry : m_OverrideTags)
        tags.emplace(ShaderLang::GetShaderTagName(entry.first), ShaderLang::GetShaderTagName(entry.second));
    transfer.Transfer(tags, "stringTagMap");
    // Only a read replaces the tags. The other transfers leave m_OverrideTags alone, and the old
    // tags are cleared first so that none survive the load.
    if (transfer.IsReading())
    {
        m_OverrideTags.clear();
        for (const auto& entry : tags)
            m_OverrideTags[ShaderLang::GetShaderTagID(entry.first)] = ShaderLang::GetShaderTagID(entry.second);
    }
    transfer.Transfer(m_SavedProperties, "m_SavedProperties");
}
} // namespace Quelt

// The procedural material's transfer runs this one first, from its own source.
template void Quelt::Material::Transfer<StreamedBinaryWrite<false>>(StreamedBinaryWrite<false>&);
// The template's body is in this source file, so each transfer type used from elsewhere needs its
// line here, or the program won't link.
template void Quelt::Material::Transfer<StreamedBinaryRead<false>>(StreamedBinaryRead<false>&);
template void Quelt::Material::Transfer<StreamedBinaryRead<true>>(StreamedBinaryRead<true>&);
template void Quelt::Material::Transfer<SafeBinaryRead>(SafeBinaryRead&);
template void Quelt::Material::Transfer<ProxyTransfer>(ProxyTransfer&);
template void Quelt::Material::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer&);
