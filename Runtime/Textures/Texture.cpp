/*
 * Keeps the state that textures share and sends it to the graphics device. A changed sampler value
 * passes through a setter to ApplySettings, while a changed global limit is stored first and then
 * pushed to the loaded textures. Reloads unload and upload the textures one by one, leave
 * procedural ones to a hook, and finish by marking sprite texture coordinates dirty. The map from
 * device ids to objects is created on demand and deleted by CleanupClass.
 */
#include "Runtime/Textures/Texture.h"
#include "Runtime/Meshes/Sprite.h"

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>
#include <map>

QUELT_REGISTER_CORE_CLASS(Texture, &Texture::InitializeClass, nullptr, &Texture::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Texture)

namespace
{
typedef std::map<TextureID, Texture*, std::less<TextureID>,
                 stl_allocator<std::pair<const TextureID, Texture*>, kMemTexture>>
    TextureIDMap;
// Null before the first insert or InitializeClass, and again after CleanupClass; lookup and erase
// both accept that.
TextureIDMap* gTextureIDMap = nullptr;

// Procedural textures regenerate themselves on reload.
const ClassIDType kProceduralTextureClassID = ClassIDType(186);

void CollectTextures(dynamic_array<Object*>& textures, bool sorted)
{
    Object::FindObjectsOfType(ClassID(Texture), textures, sorted);
}

void ReloadTexturesForDevice()
{
    Texture::ReloadAll(/*unload=*/true, /*load=*/true, /*forceUnloadAll=*/false);
}

// A lost device's render textures: released, made again at their next use.
void ReleaseRenderTexturesForDevice()
{
    RenderTexture::ReleaseAll();
}
} // namespace

int Texture::s_MasterTextureLimit = 0;
Texture::AnisotropicFiltering Texture::s_AnisoLimit = Texture::kAnisoPerTexture;
// The same 9 and 16 are written out in SetGlobalAnisoLimits for an argument of -1, so a new
// default has to be changed in both places.
int Texture::s_GlobalAnisoMin = 9;
int Texture::s_GlobalAnisoMax = 16;
Texture::ProceduralReloadHook Texture::s_ProceduralReloadHook = nullptr;

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode),
      // Ids come from the device that owns textures; an object made with no
      // device (the builder, tests) has none.
      m_TexID(IsGfxDeviceCreated() ? GetRealGfxDevice().CreateTextureID() : kNoTextureID)
{
}

Texture::~Texture() {}

void Texture::InitializeClass()
{
    // The map may already exist, because TextureIDMapInsert makes it when called earlier. A second
    // one would lose the entries made so far.
    if (gTextureIDMap == nullptr)
        gTextureIDMap = QUELT_NEW(TextureIDMap, kMemTexture)();
    SetGfxResourcesReloadHooks(&ReloadTexturesForDevice, &ReleaseRenderTexturesForDevice);
}

void Texture::CleanupClass()
{
    SetGfxResourcesReloadHooks(nullptr, nullptr);
    QUELT_DELETE(gTextureIDMap, kMemTexture);
    gTextureIDMap = nullptr;
}

// A texture stored as sRGB (1) gives 1 in a linear-space project and 0 in any other. ApplySettings
// sends this value, not the stored one.
TextureColorSpace Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(),
                            GetShadowSamplingMode());
}

// The map entry goes before the id is freed, so the map never leads from a freed id to this
// object. Setting the id to kNoTextureID afterwards keeps a second call from freeing it twice.
void Texture::MainThreadCleanup()
{
    TextureIDMapErase(m_TexID);
    if (m_TexID != kNoTextureID && IsGfxDeviceCreated())
        GetRealGfxDevice().FreeTextureID(m_TexID);
    m_TexID = kNoTextureID;
    Super::MainThreadCleanup();
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

// Sampler settings are left alone here; Texture2D::Reset resets them itself.
void Texture::Reset()
{
    Super::Reset();
    m_UsageMode = 0;
}

void Texture::SetFilterMode(int mode)
{
    if (mode == m_TextureSettings.m_FilterMode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (mode == m_TextureSettings.m_WrapMode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (level == m_TextureSettings.m_Aniso)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    // A float compare: NaN never equals, so it always re-applies.
    if (bias == m_TextureSettings.m_MipBias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetUsageMode(TextureUsageMode mode)
{
    if (mode == m_UsageMode)
        return;
    m_UsageMode = mode;
    ApplySettings();
}

void Texture::SetStoredColorSpace(TextureColorSpace space)
{
    if (space == m_ColorSpace)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

intptr_t Texture::GetNativeTexturePtr()
{
    if (!IsGfxDeviceCreated())
        return 0;
    return GetGfxDevice().GetNativeTexturePointer(m_TexID);
}

void Texture::Release()
{
    // The test sees the count before the decrement. A count starts at 0, so a Release without a
    // Retain takes it to -1 and destroys nothing. The object may be gone after this line, so
    // nothing may touch it here.
    if (m_RefCount-- == 1)
        DestroySingleObject(this);
}

Texture* Texture::FindTextureByID(TextureID id)
{
    if (gTextureIDMap == nullptr)
        return nullptr;
    TextureIDMap::const_iterator it = gTextureIDMap->find(id);
    return it != gTextureIDMap->end() ? it->second : nullptr;
}

void Texture::TextureIDMapInsert(TextureID id, Texture* texture)
{
    // Made on first use too: code that runs before the class start-up.
    if (gTextureIDMap == nullptr)
        gTextureIDMap = QUELT_NEW(TextureIDMap, kMemTexture)();
    gTextureIDMap->insert(std::make_pair(id, texture));
}

void Texture::TextureIDMapErase(TextureID id)
{
    if (gTextureIDMap != nullptr)
        gTextureIDMap->erase(id);
}

// With reloadTextures false only the number changes, and textures already on the device stay as
// they are. The limit is stored before the loop so that an upload asking for it gets the new
// value.
void Texture::SetMasterTextureLimit(int limit, bool reloadTextures)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reloadTextures)
        return;
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, false);
    for (Object* object : textures)
    {
        if (object->GetClassID() == kProceduralTextureClassID)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        texture->UnloadFromGfxDevice(false);
        texture->UploadToGfxDevice();
    }
    // The loop skipped the procedural textures, so the hook is asked to unload and load them.
    if (s_ProceduralReloadHook != nullptr)
        s_ProceduralReloadHook(true, true);
    // Device sizes may have changed under the sprites' texture coordinates.
    MarkAllSpriteUVsDirty();
}

// Turns the mode into a lowest and highest level. With the defaults of 9 and 16, disabled gives 1
// to 1, per texture 1 to 16, and forced on 9 to 16. The settings of every texture found are then
// applied again, since setting the limits does not by itself go through the textures.
void Texture::ApplyAnisoClamp()
{
    switch (s_AnisoLimit)
    {
    case kAnisoDisable:
        TextureSettings::SetAnisoLimits(1, 1);
        break;
    case kAnisoForceOn:
        TextureSettings::SetAnisoLimits(s_GlobalAnisoMin, s_GlobalAnisoMax);
        break;
    default:
        TextureSettings::SetAnisoLimits(1, s_GlobalAnisoMax);
        break;
    }
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, false);
    for (Object* object : textures)
        static_cast<Texture*>(object)->ApplySettings();
}

void Texture::SetAnisoLimit(AnisotropicFiltering mode)
{
    if (mode == s_AnisoLimit)
        return;
    s_AnisoLimit = mode;
    ApplyAnisoClamp();
}

void Texture::SetGlobalAnisoLimits(int forcedMin, int globalMax)
{
    // Replaced before the comparison, so passing -1 twice while 9 and 16 are in force returns
    // without touching a texture. Each argument is replaced on its own.
    if (forcedMin == -1)
        forcedMin = 9;
    if (globalMax == -1)
        globalMax = 16;
    if (forcedMin == s_GlobalAnisoMin && globalMax == s_GlobalAnisoMax)
        return;
    s_GlobalAnisoMin = forcedMin;
    s_GlobalAnisoMax = globalMax;
    ApplyAnisoClamp();
}

void Texture::GetGlobalAnisoLimits(int& forcedMin, int& globalMax)
{
    forcedMin = s_GlobalAnisoMin;
    globalMax = s_GlobalAnisoMax;
}

void Texture::ReloadAll(bool unload, bool load, bool forceUnloadAll)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectTextures(textures, true);
    // Instance ids are collected in place of pointers because an id can be looked up again after
    // its object has been destroyed, while a pointer would dangle.
    dynamic_array<int> ids(kMemTempAlloc);
    for (Object* object : textures)
        ids.push_back(object->GetInstanceID());
    for (int id : ids)
    {
        // An earlier texture's reload may have destroyed this one.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || object->GetClassID() == kProceduralTextureClassID)
            continue;
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (load)
            texture->UploadToGfxDevice();
    }
    // Called even when no texture was found, with the same unload and load choice as the loop.
    if (s_ProceduralReloadHook != nullptr)
        s_ProceduralReloadHook(unload, load);
    MarkAllSpriteUVsDirty();
}
