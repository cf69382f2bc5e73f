/*
 * Turns each render-state descriptor into a stable pointer by looking it up in the cache of its
 * type, which holds heap copies made here on demand. One pair of templates serves all four types,
 * so allocation and freeing stay matched.
 */
#include "Runtime/GfxDevice/D3D12/D3D12StateObjects.h"

namespace
{
template <class Desc> const Desc* Intern(D3D12ObjectCache<Desc, Desc>& cache, const Desc& desc)
{
    return cache.GetOrCreate(desc, [](const Desc& key) { return new Desc(key); });
}

// Pairs with the new in Intern; pointers handed out earlier dangle once this has run.
template <class Desc> void FreeCopies(D3D12ObjectCache<Desc, Desc>& cache)
{
    cache.ReleaseAll([](Desc* copy) { delete copy; });
}
} // namespace

const GfxBlendState* D3D12StateObjectCaches::CreateBlendState(const GfxBlendState& desc)
{
    return Intern(m_Blend, desc);
}

const GfxDepthState* D3D12StateObjectCaches::CreateDepthState(const GfxDepthState& desc)
{
    return Intern(m_Depth, desc);
}

const GfxStencilState* D3D12StateObjectCaches::CreateStencilState(const GfxStencilState& desc)
{
    return Intern(m_Stencil, desc);
}

const GfxRasterState* D3D12StateObjectCaches::CreateRasterState(const GfxRasterState& desc)
{
    return Intern(m_Raster, desc);
}

void D3D12StateObjectCaches::Commit()
{
    m_Blend.Commit();
    m_Depth.Commit();
    m_Stencil.Commit();
    m_Raster.Commit();
}

void D3D12StateObjectCaches::ReleaseAll()
{
    FreeCopies(m_Blend);
    FreeCopies(m_Depth);
    FreeCopies(m_Stencil);
    FreeCopies(m_Raster);
}
