#pragma once
// The device's four render-state caches. On Direct3D 12 blend, depth,
// stencil and raster settings only become Direct3D objects inside a
// pipeline state, so a state object is an interned copy of its descriptor
// and its pointer is its identity. Device thread only.

#include "Runtime/GfxDevice/D3D12/D3D12ObjectCache.h"
#include "Runtime/GfxDevice/GfxStateDescriptors.h"

class D3D12StateObjectCaches
{
public:
    D3D12StateObjectCaches() = default;
    D3D12StateObjectCaches(const D3D12StateObjectCaches&) = delete;
    D3D12StateObjectCaches& operator=(const D3D12StateObjectCaches&) = delete;
    ~D3D12StateObjectCaches() { ReleaseAll(); }

    const GfxBlendState* CreateBlendState(const GfxBlendState& desc);
    const GfxDepthState* CreateDepthState(const GfxDepthState& desc);
    const GfxStencilState* CreateStencilState(const GfxStencilState& desc);
    const GfxRasterState* CreateRasterState(const GfxRasterState& desc);

    // End of frame: blend, depth, stencil, raster.
    void Commit();
    // Frees every copy.
    void ReleaseAll();

    D3D12ObjectCache<GfxBlendState, GfxBlendState>& Blend() { return m_Blend; }

private:
    D3D12ObjectCache<GfxBlendState, GfxBlendState> m_Blend;
    D3D12ObjectCache<GfxDepthState, GfxDepthState> m_Depth;
    D3D12ObjectCache<GfxStencilState, GfxStencilState> m_Stencil;
    D3D12ObjectCache<GfxRasterState, GfxRasterState> m_Raster;
};
