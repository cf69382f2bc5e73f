#pragma once
// Render-target binding of the Direct3D 11 back-end: the colour and depth
// surfaces bound, their mip and face, the sRGB-write state they were bound
// with, the random-write slots 0 to 7 that compute and pixel shaders write
// through, and two placeholder surfaces that stand for the back buffer,
// whichever swap chain's that currently is. Redundant binds are left out;
// targets that leave with automatic mips get them generated. One per
// device; device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include <functional>

class ActiveRenderTargetsD3D11
{
public:
    static const int kMaxColorTargets = 8;
    static const int kRandomWriteSlots = 8;

    // unbind takes a texture ID off every shader stage before it becomes a
    // target (the device's; may be empty).
    ActiveRenderTargetsD3D11(TextureStoreD3D11& store, std::function<void(TextureID)> unbind = {});
    ~ActiveRenderTargetsD3D11();
    ActiveRenderTargetsD3D11(const ActiveRenderTargetsD3D11&) = delete;
    ActiveRenderTargetsD3D11& operator=(const ActiveRenderTargetsD3D11&) = delete;

    // True when something was bound; false when nothing changed (or the
    // count is not 0 to 8). face -1 for none.
    bool SetRenderTargets(int count, RenderColorSurfaceD3D11* const* colors, RenderDepthSurfaceD3D11* depth, int mip,
                          int face, bool force);
    bool ReapplyRenderTargets();

    // The device's sRGB-write state, read at each binding.
    void SetSRGBWrite(bool on) { m_DeviceSRGBWrite = on; }
    bool GetSRGBWrite() const { return m_DeviceSRGBWrite; }

    // Slots 0 to 7; any other slot is refused (false) with a message.
    bool SetRandomWriteTexture(int slot, TextureID id);
    bool SetRandomWriteBuffer(int slot, ComputeBufferID id);
    bool ClearRandomWriteTargets();
    int GetHighestRandomWriteSlot() const { return m_HighestSlot; }

    RenderColorSurfaceD3D11* GetColorSurface(int index) const
    {
        return index >= 0 && index < m_ColorCount ? m_Colors[index] : nullptr;
    }
    int GetColorCount() const { return m_ColorCount; }
    RenderDepthSurfaceD3D11* GetDepthSurface() const { return m_Depth; }
    int GetFace() const { return m_Face; }
    // The first colour surface with the placeholder replaced by the current
    // back buffer (readbacks and grabs).
    RenderColorSurfaceD3D11* GetFirstColorSurfaceResolved() const;
    // As handed to Direct3D at the last bind (placeholders replaced).
    RenderColorSurfaceD3D11* GetAppliedFirstColor() const { return m_AppliedFirstColor; }
    RenderDepthSurfaceD3D11* GetAppliedDepth() const { return m_AppliedDepth; }

    void CreateBackBufferPlaceholders();
    void DestroyBackBufferPlaceholders();
    RenderColorSurfaceD3D11* GetBackBufferColorSurface() { return m_PlaceholderColor; }
    RenderDepthSurfaceD3D11* GetBackBufferDepthSurface() { return m_PlaceholderDepth; }
    bool SetBackBufferPlaceholderSize(int width, int height);
    RenderColorSurfaceD3D11* GetCurrentBackBufferColor() const { return m_BackBufferColor; }
    RenderDepthSurfaceD3D11* GetCurrentBackBufferDepth() const { return m_BackBufferDepth; }
    // Drops the link to a real back-buffer surface that goes away.
    void ForgetBackBufferSurface(const RenderSurfaceBase* surface);

    // The device's unbinding of a texture ID from every shader stage.
    void UnbindTexture(TextureID id)
    {
        if (m_Unbind && id != kNoTextureID)
            m_Unbind(id);
    }

    // Render-target switches counted (frame statistics).
    int GetRenderTargetSwitches() const { return m_Switches; }

private:
    TextureStoreD3D11& m_Store;
    std::function<void(TextureID)> m_Unbind;
    bool m_DeviceSRGBWrite = false;

    RenderColorSurfaceD3D11* m_Colors[kMaxColorTargets] = {};
    int m_ColorCount = 0;
    RenderDepthSurfaceD3D11* m_Depth = nullptr;
    int m_Mip = 0;
    int m_Face = -1;
    bool m_SRGB = false;

    D3D11Object* m_AppliedViews[kMaxColorTargets] = {};
    D3D11Object* m_AppliedDepthView = nullptr;
    RenderColorSurfaceD3D11* m_AppliedFirstColor = nullptr;
    RenderDepthSurfaceD3D11* m_AppliedDepth = nullptr;

    TextureID m_RandomWriteTextures[kRandomWriteSlots] = {};
    ComputeBufferID m_RandomWriteBuffers[kRandomWriteSlots] = {};
    int m_HighestSlot = -1;

    RenderColorSurfaceD3D11* m_PlaceholderColor = nullptr;
    RenderDepthSurfaceD3D11* m_PlaceholderDepth = nullptr;
    RenderColorSurfaceD3D11* m_BackBufferColor = nullptr;
    RenderDepthSurfaceD3D11* m_BackBufferDepth = nullptr;
    int m_Switches = 0;
};
