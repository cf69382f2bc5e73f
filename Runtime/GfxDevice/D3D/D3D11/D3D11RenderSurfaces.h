#pragma once
// Render surfaces of the Direct3D 11 back-end: the texture behind a render
// texture's colour or depth surface, its render target views per mip and
// face (linear and sRGB-aware), depth-stencil view, shader and unordered
// views, and the lowering of sample counts to what the device takes.
//
// The device layer allocates the records zeroed at GetRenderSurfaceSizeD3D11
// bytes and copies them bytewise, so they hold plain pointers; the
// resources are owned (one reference each) and released by
// DestroyRenderSurfaceD3D11. Device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <cstddef>
#include <cstdint>

class ActiveRenderTargetsD3D11;

enum
{
    kSurfaceFlagMipMaps = 0x2,
    kSurfaceFlagSRGB = 0x4,
    kSurfaceFlagShadowMap = 0x8,
    kSurfaceFlagRandomWrite = 0x10,
    kSurfaceFlagSampleOnly = 0x20,
    kSurfaceFlagAutoMips = 0x80,
    kSurfaceFlagVREye = 0x400,
};

struct RenderTargetViewD3D11
{
    // mip x 16 + 8 for the linear-format view (0 for the sRGB-aware one) +
    // cube face.
    uint32_t key;
    D3D11Object* view;
};

struct RenderColorSurfaceD3D11 : RenderSurfaceBase
{
    D3D11Object* m_Texture;
    D3D11Object* m_ShaderResourceView;
    D3D11Object* m_MipShaderResourceView;
    D3D11Object* m_UnorderedAccessView;
    RenderTargetViewD3D11* m_RenderTargetViews;
    uint32_t m_RenderTargetViewCount;
    int32_t m_Format;

    // The first view of that key, or null.
    D3D11Object* FindRenderTargetView(uint32_t key) const;
    bool Create(TextureStoreD3D11& store);
};

struct RenderDepthSurfaceD3D11 : RenderSurfaceBase
{
    D3D11Object* m_Texture;
    D3D11Object* m_ShaderResourceView;
    D3D11Object* m_DepthStencilView;
    int32_t m_DepthFormat; // 0 none, 1 16-bit, 2 24-bit with stencil

    bool Create(TextureStoreD3D11& store, bool sampleOnly);
};

// The size the device layer allocates for every surface record.
size_t GetRenderSurfaceSizeD3D11();

bool CreateColorSurfaceD3D11(RenderColorSurfaceD3D11& surface, int dimension, int renderTextureFormat,
                             TextureStoreD3D11& store);
bool CreateDepthSurfaceD3D11(RenderDepthSurfaceD3D11& surface, int dimension, int depthFormat,
                             TextureStoreD3D11& store);
// The texture, or null; sampleCount comes back as the count used.
D3D11Object* CreateRenderTextureResourceD3D11(TextureStoreD3D11& store, int width, int height, int depth, int mipCount,
                                              uint32_t format, uint32_t bindFlags, int dimension, int& sampleCount);
// Releases the surface's resources; a bound surface makes the back-buffer
// placeholders the targets first, and its texture ID leaves every shader
// stage.
void DestroyRenderSurfaceD3D11(RenderSurfaceBase& surface, TextureStoreD3D11& store, ActiveRenderTargetsD3D11& targets);
