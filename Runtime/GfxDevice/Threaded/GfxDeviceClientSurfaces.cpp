// The device client's render surfaces: targets, resolves and the surface
// records the worker fills.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"

#include <cstdint>
#include <cstring>

RenderSurfaceHandle GfxDeviceClient::RealHandleOrBackBuffer(RenderSurfaceHandle handle, bool color) const
{
    RenderSurfaceBase* real = RealSurface(handle);
    if (real != nullptr)
        return RenderSurfaceHandle(real);
    return RenderSurfaceHandle(RealSurface(color ? m_BackBufferColor : m_BackBufferDepth));
}

void GfxDeviceClient::MarkUnboundSurfaces(const GfxRenderTargetSetup& setup)
{
    for (int i = 0; i < 8; ++i)
    {
        RenderSurfaceHandle bound = m_ActiveColorSurfaces[i];
        if (!bound.IsValid())
            continue;
        const bool stays = i < setup.colorCount && setup.color[i].object == bound.object;
        if (!stays && AsClientSurface(bound)->restoreState != 0)
            AsClientSurface(bound)->restoreState = 3;
    }
    if (m_ActiveDepthSurface.IsValid() && setup.depth.object != m_ActiveDepthSurface.object &&
        AsClientSurface(m_ActiveDepthSurface)->restoreState != 0)
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 3;
}

void GfxDeviceClient::SetRenderTargets(const GfxRenderTargetSetup& setup)
{
    if (m_Stats.IsTimerRunning())
        MarkUnboundSurfaces(setup);
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
    for (int i = 0; i < 8; ++i)
        m_ActiveColorSurfaces[i] = i < count ? setup.color[i] : RenderSurfaceHandle();
    m_ActiveDepthSurface = setup.depth;
    m_ActiveColorCount = count;
    m_ActiveCubeFace = setup.mipLevel;
    RenderSurfaceBase* color = setup.color[0].object;
    RenderSurfaceBase* depth = setup.depth.object;
    if (color != nullptr && !color->backBuffer && depth != nullptr &&
        (color->width != depth->width || color->height != depth->height))
        ErrorString("Dimensions of color surface does not match dimensions of depth surface");
    if (!m_Serialize)
    {
        GfxRenderTargetSetup real = setup;
        for (int i = 0; i < count; ++i)
            real.color[i] = RealHandleOrBackBuffer(setup.color[i], true);
        real.depth = RealHandleOrBackBuffer(setup.depth, false);
        return m_RealDevice->SetRenderTargets(real);
    }
    WriteCommand(kGfxCmd_SetRenderTargets);
    WriteBlock(&setup, sizeof(setup), 8);
    Publish();
}

void GfxDeviceClient::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveColorSurface(RenderSurfaceHandle(RealSurface(source)),
                                                 RenderSurfaceHandle(RealSurface(destination)));
    WriteCommand(kGfxCmd_ResolveColorSurface);
    WritePointer(source.object);
    WritePointer(destination.object);
    Publish();
}

void GfxDeviceClient::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
        return m_RealDevice->ResolveDepthIntoTexture(RenderSurfaceHandle(RealSurface(color)),
                                                     RenderSurfaceHandle(RealSurface(depth)));
    WriteCommand(kGfxCmd_ResolveDepthIntoTexture);
    const void* both[2] = {color.object, depth.object};
    WriteBlock(both, sizeof(both), 8);
    Publish();
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle& handle)
{
    if (!handle.IsValid())
        return;
    AsClientSurface(handle)->restoreState = 0;
    if (!m_Serialize)
    {
        RenderSurfaceHandle real(RealSurface(handle));
        return m_RealDevice->DiscardContents(real);
    }
    WriteCommand(kGfxCmd_DiscardContents);
    WritePointer(handle.object);
    Publish();
}

void GfxDeviceClient::MarkActiveSurfacesRestoreExpected()
{
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        if (surface.IsValid())
            AsClientSurface(surface)->restoreState = 0;
    if (m_ActiveDepthSurface.IsValid())
        AsClientSurface(m_ActiveDepthSurface)->restoreState = 0;
}

void GfxDeviceClient::MarkSurfaceRestoreExpected(RenderSurfaceHandle handle)
{
    if (handle.IsValid())
        AsClientSurface(handle)->restoreState = 0;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 ? m_ActiveColorSurfaces[index] : RenderSurfaceHandle();
}

// With nothing bound, the back buffer's size (the main thread may read the
// back-buffer records' real surfaces: they are set before the worker runs).
int GfxDeviceClient::GetCurrentTargetWidth() const
{
    const GfxClientRenderSurface* surface =
        AsClientSurface(m_ActiveColorSurfaces[0].IsValid() ? m_ActiveColorSurfaces[0] : m_BackBufferColor);
    if (surface->width != 0)
        return surface->width;
    return surface->real != nullptr ? surface->real->width : 0;
}

int GfxDeviceClient::GetCurrentTargetHeight() const
{
    const GfxClientRenderSurface* surface =
        AsClientSurface(m_ActiveColorSurfaces[0].IsValid() ? m_ActiveColorSurfaces[0] : m_BackBufferColor);
    if (surface->height != 0)
        return surface->height;
    return surface->real != nullptr ? surface->real->height : 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!m_Serialize)
        m_RealDevice->SetBackBufferColorDepthSurface(RenderSurfaceHandle(RealSurface(color)),
                                                     RenderSurfaceHandle(RealSurface(depth)));
    else
    {
        WriteCommand(kGfxCmd_SetBackBufferColorDepthSurface);
        WritePointer(color.object);
        WritePointer(depth.object);
        Publish();
    }
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

RenderSurfaceHandle GfxDeviceClient::AllocRenderSurface(bool color)
{
    GfxClientRenderSurface* surface =
        static_cast<GfxClientRenderSurface*>(QUELT_MALLOC_ALIGNED(kMemGfxDevice, sizeof(GfxClientRenderSurface), 16));
    std::memset(surface, 0, sizeof(*surface));
    surface->samples = 1;
    surface->dim = 2;
    surface->colorSurface = color ? 1 : 0;
    if (!m_Serialize)
        surface->real = m_RealDevice->AllocRenderSurface(color).object;
    else
    {
        WriteCommand(kGfxCmd_AllocRenderSurface);
        WritePointer(surface);
        WriteU32(color ? 1 : 0);
        Publish();
    }
    return RenderSurfaceHandle(surface);
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceHandle handle)
{
    if (!handle.IsValid())
        return;
    if (!m_Serialize)
    {
        if (RealSurface(handle) != nullptr)
            m_RealDevice->DeallocRenderSurface(RenderSurfaceHandle(RealSurface(handle)));
        QUELT_FREE(kMemGfxDevice, handle.object);
        return;
    }
    WriteCommand(kGfxCmd_DeallocRenderSurface);
    WritePointer(handle.object);
    Publish();
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    return CreateSurfacePlatform(surface, createFlags, true);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags)
{
    return CreateSurfacePlatform(surface, createFlags, false);
}

bool GfxDeviceClient::CreateSurfacePlatform(RenderSurfaceBase* surface, uint32_t createFlags, bool color)
{
    GfxClientRenderSurface* record = static_cast<GfxClientRenderSurface*>(surface);
    if (!m_Serialize)
    {
        if (record->real == nullptr)
            return false;
        std::memcpy(record->real, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
        return color ? m_RealDevice->CreateColorSurfacePlatform(record->real, createFlags)
                     : m_RealDevice->CreateDepthSurfacePlatform(record->real, createFlags);
    }
    // The worker marks a failure in the record (flag 0x40); the caller sees
    // it on the surface's first use.
    WriteCommand(color ? kGfxCmd_CreateColorSurfacePlatform : kGfxCmd_CreateDepthSurfacePlatform);
    WritePointer(record);
    WriteU32(createFlags);
    Publish();
    return true;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    GfxClientRenderSurface* record = static_cast<GfxClientRenderSurface*>(surface);
    if (!m_Serialize)
    {
        if (record->real != nullptr)
            m_RealDevice->DestroyRenderSurfacePlatform(record->real);
        return;
    }
    WriteCommand(kGfxCmd_DestroyRenderSurfacePlatform);
    WritePointer(record);
    Publish();
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (!destination.IsValid() || !source.IsValid() || destination.object == source.object)
        return;
    GfxClientRenderSurface* to = AsClientSurface(destination);
    RenderSurfaceBase* keep = to->real;
    std::memcpy(to, source.object, sizeof(GfxClientRenderSurface));
    to->real = keep;
    if (!m_Serialize)
        return m_RealDevice->CopyRenderSurfaceDesc(RenderSurfaceHandle(RealSurface(destination)),
                                                   RenderSurfaceHandle(RealSurface(source)));
    WriteCommand(kGfxCmd_CopyRenderSurfaceDesc);
    WritePointer(destination.object);
    WritePointer(source.object);
    Publish();
}

bool GfxDeviceClient::IsValidTextureSize(int dim, int width, int height) const
{
    return m_RealDevice != nullptr ? m_RealDevice->IsValidTextureSize(dim, width, height)
                                   : GfxDevice::IsValidTextureSize(dim, width, height);
}

void GfxDeviceClient::SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepMask)
{
    if (!m_Serialize)
        return m_RealDevice->SetSurfaceFlags(RenderSurfaceHandle(RealSurface(handle)), flags, keepMask);
    WriteCommand(kGfxCmd_SetSurfaceFlags);
    struct
    {
        void* surface;
        uint32_t flags;
        uint32_t keepMask;
    } record = {handle.object, flags, keepMask};
    WriteBlock(&record, sizeof(record), 8);
    Publish();
}
