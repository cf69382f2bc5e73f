/*
 * Keeps the one global screen and the behaviour that does not depend on a platform. The global
 * pointer is either made by CreateScreenManager and owned, or installed by a caller who keeps it;
 * with neither, a static headless screen answers. A resolution request is stored first and carried
 * out by ApplyRequestedResolution through a virtual call, whose base version switches nothing.
 * SetBlitCopyPass makes the texture and material for the frame's copy when they are missing, and
 * DropScreen releases them before a screen is deleted.
 */
#include "Runtime/GfxDevice/ScreenManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// Hidden in every view, never saved, kept through unloading.
const int kBlitCopyHideFlags = 61;

// A texture with no data of its own that stands for the screen: the blit
// reads the back buffer through it. Not a registered class, so it is never
// loaded or saved.
class ScreenTexture final : public Texture
{
public:
    ScreenTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

    TextureDimension GetDimension() const override { return kTexDim2D; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTAllowed() const override { return true; }

    // At 0 x 0 both texel sizes are 1.0 while GetDataWidth still answers 0; at 1920 x 1080 they
    // are 1/1920 and 1/1080.
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
        // A screen of no size yet (a headless run) gets no infinite texel.
        SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    }

private:
    int m_Width = 0;
    int m_Height = 0;
};

// Builds the object by hand, as the class is not registered. The instance id is essential: the
// screen manager keeps the id alone and finds the texture through it. Null when there is no
// memory.
ScreenTexture* MakeScreenTexture()
{
    void* memory = malloc_internal(sizeof(ScreenTexture), 16, kMemBaseObject, 0, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    ScreenTexture* texture = new (memory) ScreenTexture(kMemBaseObject, kCreateObjectDefault);
    Object::AllocateAndAssignInstanceID(texture);
    texture->Reset();
    texture->AwakeFromLoad(kAwakeCreatedFromCode);
    texture->SetHideFlags(kBlitCopyHideFlags);
    texture->SetName("ScreenTexture");
    return texture;
}

// Id 0 and an object of another type both give null, so a caller needs a single test.
template <class T> T* LiveObject(int instanceID)
{
    return instanceID != 0 ? dynamic_cast<T*>(Object::IDToPointer(instanceID)) : nullptr;
}
} // namespace

ScreenManager::ScreenManager() = default;
// Leaves the blit-copy objects alone; ReleaseBlitCopyPass has to run first.
ScreenManager::~ScreenManager() = default;

Texture* ScreenManager::GetScreenTexture() const
{
    return LiveObject<Texture>(m_ScreenTextureID);
}

Quelt::Material* ScreenManager::GetBlitCopyMaterial() const
{
    return LiveObject<Quelt::Material>(m_BlitCopyMaterialID);
}

const ChannelAssigns* ScreenManager::SetBlitCopyPass()
{
    ScreenTexture* texture = LiveObject<ScreenTexture>(m_ScreenTextureID);
    if (texture == nullptr)
    {
        texture = MakeScreenTexture();
        if (texture == nullptr)
            return nullptr;
        m_ScreenTextureID = texture->GetInstanceID();
    }
    // Done on every call, so the texture follows a resized screen.
    texture->SetSize(GetWidth(), GetHeight());

    Quelt::Material* material = GetBlitCopyMaterial();
    if (material == nullptr)
    {
        // A failed load is not remembered: the next call tries again and finds the texture already
        // made.
        Shader* shader = Shader::LoadBuiltinShader("Internal-BlitCopy.shader");
        if (shader == nullptr)
            return nullptr;
        material = Quelt::Material::CreateMaterial(*shader, kBlitCopyHideFlags);
        m_BlitCopyMaterialID = material->GetInstanceID();
        material->SetTexture(ShaderLang::FastPropertyName("_MainTex"), texture);
    }
    // Not a script's SetPass: the scripts' last pass stays theirs.
    ShaderPassContext& context = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    return material->SetPassSlow(0, context);
}

void ScreenManager::ReleaseBlitCopyPass()
{
    DestroySingleObject(GetBlitCopyMaterial());
    DestroySingleObject(GetScreenTexture());
    m_BlitCopyMaterialID = m_ScreenTextureID = 0;
}

// Replaces all four values, -1 included: 800 x 600 followed by (-1, -1, 1, -1) leaves just the
// full-screen request pending.
void ScreenManager::RequestResolution(int width, int height, int fullscreen, int refreshRate)
{
    m_RequestedWidth = width;
    m_RequestedHeight = height;
    m_RequestedFullscreen = fullscreen;
    m_RequestedRefreshRate = refreshRate;
}

// With 1280 x 720 in a window at 60 Hz, the request (-1, 600, 1, -1) becomes 1280 x 600, full
// screen, 60 Hz. True means that a request was pending, whatever the switch itself answered.
bool ScreenManager::ApplyRequestedResolution()
{
    if (m_RequestedWidth == -1 && m_RequestedHeight == -1 && m_RequestedFullscreen == -1 &&
        m_RequestedRefreshRate == -1)
        return false;
    const int refreshRate = m_RequestedRefreshRate != -1 ? m_RequestedRefreshRate : GetCurrentResolution().refreshRate;
    const bool fullscreen = m_RequestedFullscreen != -1 ? m_RequestedFullscreen != 0 : IsFullscreen();
    const int height = m_RequestedHeight != -1 ? m_RequestedHeight : GetHeight();
    const int width = m_RequestedWidth != -1 ? m_RequestedWidth : GetWidth();
    SetResolutionImmediate(width, height, fullscreen, refreshRate);
    m_RequestedWidth = m_RequestedHeight = m_RequestedFullscreen = m_RequestedRefreshRate = -1;
    return true;
}

bool ScreenManager::SetResolutionImmediate(int, int, bool, int)
{
    return false;
}

Resolution& ScreenManager::GetCurrentResolutionInto(Resolution& out) const
{
    out = GetCurrentResolution();
    return out;
}

Resolution ScreenManager::GetCurrentResolution() const
{
    Resolution current;
    current.width = GetWidth();
    current.height = GetHeight();
    current.refreshRate = 0;
    return current;
}

void ScreenManager::SetCursorInsideWindow(bool inside)
{
    m_CursorInWindow = inside;
    SetShowCursor(GetShowCursor() && GetCursorLockState() != kCursorLocked);
}

// Bits outside the mask stay: from 5, turning 4 off gives 1, while turning 8 on gives 13.
void ScreenManager::SetAllowedOrientations(uint32_t mask, bool on)
{
    m_AllowedOrientations = on ? (m_AllowedOrientations | mask) : (m_AllowedOrientations & ~mask);
}

bool ScreenManager::GetCursorOverWindow(int& screenX, int& screenY, int& clientX, int& clientY) const
{
    screenX = screenY = clientX = clientY = 0;
    return false;
}

void ScreenManager::GetGameViewRect(int& left, int& top, int& width, int& height) const
{
    left = top = 0;
    width = GetWidth();
    height = GetHeight();
}

// Bypasses the stored request. The flag behind IsFullscreen is not changed here; a platform screen
// sets it.
void ScreenManager::SetFullscreen(bool fullscreen)
{
    if (fullscreen == IsFullscreen())
        return;
    SetResolutionImmediate(GetWidth(), GetHeight(), fullscreen, GetCurrentResolution().refreshRate);
}

// Forbidding ends a lock in force; allowing again does not bring it back.
void ScreenManager::SetAllowCursorLock(bool allow)
{
    m_AllowCursorLock = allow;
    if (!allow)
        SetCursorLockState(kCursorLockNone);
}

int FindClosestResolution(const std::vector<Resolution>& resolutions, int width, int height)
{
    int best = -1;
    long bestDistance = 0;
    for (size_t i = 0; i < resolutions.size(); ++i)
    {
        // For 1024 x 700, 800 x 600 is 224 + 100 = 324 away and 1280 x 720 is 256 + 20 = 276, so
        // the latter wins. The refresh rate plays no part.
        const long distance =
            std::labs(long(resolutions[i].width) - width) + std::labs(long(resolutions[i].height) - height);
        if (best == -1 || distance < bestDistance)
        {
            best = int(i);
            bestDistance = distance;
        }
    }
    return best;
}

namespace
{
// The screen of a player without a window.
class HeadlessScreenManager final : public ScreenManager
{
public:
    int GetWidth() const override { return 0; }
    int GetHeight() const override { return 0; }
};

HeadlessScreenManager gHeadlessScreen;
ScreenManagerFactory gScreenFactory = nullptr;
// Made by CreateScreenManager (owned) or installed (not owned).
ScreenManager* gScreen = nullptr;
bool gScreenOwned = false;

// The release must come before the delete, as it uses the screen. An installed screen is released
// too, but left to its owner.
void DropScreen()
{
    if (gScreen != nullptr)
        gScreen->ReleaseBlitCopyPass();
    if (gScreenOwned)
        delete gScreen;
    gScreen = nullptr;
    gScreenOwned = false;
}
} // namespace

void SetScreenManagerFactory(ScreenManagerFactory factory)
{
    gScreenFactory = factory;
}

// The old screen is gone before the factory runs. Without a factory, or when it answers null, a
// headless screen is made on the heap, because DropScreen will delete it.
ScreenManager& CreateScreenManager()
{
    DropScreen();
    gScreen = gScreenFactory != nullptr ? gScreenFactory() : nullptr;
    if (gScreen == nullptr)
        gScreen = new HeadlessScreenManager();
    gScreenOwned = true;
    return *gScreen;
}

ScreenManager& GetScreenManager()
{
    return gScreen != nullptr ? *gScreen : gHeadlessScreen;
}

ScreenManager* GetScreenManagerPtr()
{
    return gScreen;
}

void DestroyScreenManager()
{
    DropScreen();
}

// DropScreen has cleared the owned flag, so the new screen will not be deleted here. Its owner
// must uninstall it before destroying it, since the next DropScreen still calls into it.
void SetScreenManager(ScreenManager* screen)
{
    DropScreen();
    gScreen = screen;
}
