/*
 * Makes the GUI's clip texture, materials and skin on demand and remembers them by instance ID,
 * not by pointer. Each getter resolves its ID again, so an object destroyed in the meantime gives
 * null or, for the materials and the texture, is made anew by the next call that creates it. The
 * material getters share MaterialFor, which also sees to the clip texture when it makes a
 * material.
 */
#include "Runtime/IMGUI/GUIMaterials.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
const int kGUIHideFlags = 61;
int32_t gClipTexture = 0;
// One slot per material: 0 blit, 1 blend, 2 text. An ID of 0 means not made yet.
int32_t gMaterials[3] = {};
const int kBuiltinSkinCount = 4;
int32_t gSkins[kBuiltinSkinCount] = {};
bool gSkinsLoaded = false;

// Returns the slot's material if its ID still resolves, otherwise makes one from the built-in
// shader. A missing manager or shader, or a failed creation, gives null and leaves the slot as it
// was, so the next call tries again.
Quelt::Material* MaterialFor(int slot, const char* shaderName)
{
    if (gMaterials[slot] != 0)
        if (Quelt::Material* m = PPtr<Quelt::Material>(gMaterials[slot]).Get())
            return m;
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    Object* shader = manager != nullptr ? manager->GetResource(ClassID(Shader), shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Quelt::Material* material = Quelt::Material::CreateMaterial(*static_cast<Shader*>(shader), kGUIHideFlags);
    if (material == nullptr)
        return nullptr;
    gMaterials[slot] = material->GetInstanceID();
    InitializeGUIClipTexture();
    return material;
}
} // namespace

// Does nothing while the texture is alive, so repeated calls are cheap.
void InitializeGUIClipTexture()
{
    if (gClipTexture != 0 && PPtr<Texture2D>(gClipTexture).Get() != nullptr)
        return;
    Object* made = Object::Produce(ClassID(Texture2D), 0, kMemBaseObject, kCreateObjectDefault);
    Texture2D* texture = static_cast<Texture2D*>(made);
    if (texture == nullptr)
        return;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kGUIHideFlags);
    if (!texture->InitTexture(16, 16, kTexFormatAlpha8, 0, 1, -1, 0))
        return;
    texture->SetStoredColorSpaceNoDirtyNoApply(0);
    texture->SetName("QueltGUIClip");
    // One byte per pixel, row by row: (15, 3) is byte 63 on the border and gets 0, (1, 1) is byte
    // 17 and gets 255. The opaque part is 14 x 14.
    if (uint8_t* pixels = texture->GetWritableImageData(0))
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels[y * 16 + x] = x == 0 || y == 0 || x == 15 || y == 15 ? 0 : 255;
    texture->UpdateImageDataDontTouchMipmap();
    texture->SetFilterMode(0);
    texture->SetWrapMode(1);
    // Stored only after the texture is filled; an earlier return leaves the old ID, and the next
    // call starts over.
    gClipTexture = texture->GetInstanceID();
    // Publishes the texture to shaders by name through the shared properties, if that context
    // exists yet.
    if (g_SharedPassContext != nullptr)
    {
        static const ShaderLang::FastPropertyName name("_GUIClipTexture");
        g_SharedPassContext->properties.SetTexture(name, texture);
    }
}

Texture2D* GetGUIClipTexture()
{
    return gClipTexture != 0 ? PPtr<Texture2D>(gClipTexture).Get() : nullptr;
}

Quelt::Material* GetGUIBlitMaterial()
{
    return MaterialFor(0, "Internal-GUITextureBlit.shader");
}

Quelt::Material* GetGUIBlendMaterial()
{
    return MaterialFor(1, "Internal-GUITextureClip.shader");
}

Quelt::Material* GetGUITextMaterial()
{
    return MaterialFor(2, "Internal-GUITextureClipText.shader");
}

Object* GetBuiltinGUISkin(int index)
{
    if (index < 0 || index >= kBuiltinSkinCount)
        return nullptr;
    // Tried again while the built-in resources are not there yet.
    if (!gSkinsLoaded)
        if (BuiltinResourceManager* manager = GetBuiltinResourceManager())
        {
            // Set before the lookups, so they run once, whether or not they find the skin.
            gSkinsLoaded = true;
            // The skin's script asset first: a behaviour finds its class only
            // through a script asset already in memory.
            if (const int script = manager->GetResourceInstanceID(ClassID(MonoScript), "GUISkin"))
                PPtr<Object>(script).Get();
            if (Object* skin = manager->GetResource(ClassID(MonoBehaviour), "GameSkin/GameSkin.guiskin"))
                gSkins[0] = skin->GetInstanceID();
        }
    // Only entry 0 is ever filled here; 1 to 3 keep ID 0 and give null.
    return gSkins[index] != 0 ? PPtr<Object>(gSkins[index]).Get() : nullptr;
}

Object* GetDefaultGUISkin()
{
    return GetBuiltinGUISkin(0);
}
