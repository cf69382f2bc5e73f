// The device client's object names, native handles, plug-in events and
// displays.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClientInternal.h"

#include <cstdint>

// Carries object names, plug-in events and display changes to the real device, and answers queries
// about it. Names travel as a small record followed by their characters, so the caller's string is
// not needed once it is written. Native handles cannot be queued, because the caller needs the
// answer, so they are fetched through a hand-over of the device. Simple queries read the real
// device directly and fall back to a default when there is none.
void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (!m_Serialize)
        return m_RealDevice->SetTextureName(texture, name);
    // The terminating zero is counted too: "Grass" gives 6. The name must not be null, since
    // strlen reads it.
    const uint32_t length = uint32_t(std::strlen(name) + 1);
    WriteCommand(kGfxCmd_SetTextureName);
    const uint32_t fields[2] = {texture, length};
    WriteBlock(fields, sizeof(fields));
    WriteInline(name, length);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceHandle handle, const char* name)
{
    // Only the direct call translates the surface; the stream record below carries the client's
    // own object.
    if (!m_Serialize)
        return m_RealDevice->SetRenderSurfaceName(RenderSurfaceHandle(RealSurface(handle)), name);
    const uint64_t length = std::strlen(name) + 1;
    WriteCommand(kGfxCmd_SetRenderSurfaceName);
    struct
    {
        // The pointer comes first and the length is 64 bits wide, so with 8-byte pointers the
        // record is 16 bytes without padding.
        void* surface;
        uint64_t length;
    } record = {handle.object, length};
    WriteBlock(&record, sizeof(record), 8);
    WriteInline(name, uint32_t(length));
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // As with surfaces, the real buffer is looked up only for the direct call, and the record
    // holds the client's buffer.
    if (!m_Serialize)
        return m_RealDevice->SetBufferName(RealBuffer(buffer), name);
    const uint64_t length = std::strlen(name) + 1;
    WriteCommand(kGfxCmd_SetBufferName);
    struct
    {
        void* buffer;
        uint64_t length;
    } record = {buffer, length};
    WriteBlock(&record, sizeof(record), 8);
    WriteInline(name, uint32_t(length));
}

void GfxDeviceClient::FlushCommands()
{
    // Draws may wait for a batch to fill: a flush hands them over too.
    if (m_CurrentStream != nullptr)
        m_CurrentStream->PublishWritePosition();
}

int GfxDeviceClient::GetDefaultRTFormat() const
{
    // Without a real device the base class gives its own default.
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    if (m_RealDevice == nullptr)
        return nullptr;
    // The worker owns the device again once this returns, so using the pointer on this thread
    // needs a hand-over around it.
    return WithRealDevice([](GfxDevice& real) { return real.GetNativeGfxDevice(); });
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (m_RealDevice == nullptr)
        return 0;
    // Texture commands queued earlier in the main stream have run by the time the pointer is read.
    return WithRealDevice([texture](GfxDevice& real) { return real.GetNativeTexturePointer(texture); });
}

void GfxDeviceClient::IssuePluginEvent(int eventID)
{
    if (!m_Serialize)
        return m_RealDevice->IssuePluginEvent(eventID);
    WriteCommand(kGfxCmd_IssuePluginEvent);
    // The event keeps its place among the draws written around it, which a direct call would not.
    WriteU32(uint32_t(eventID));
}

void GfxDeviceClient::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (!m_Serialize)
        return m_RealDevice->DrawNullGeometry(topology, vertexCount, instanceCount);
    WriteCommand(kGfxCmd_DrawNullGeometry);
    WriteU32(uint32_t(topology));
    WriteU32(uint32_t(vertexCount));
    WriteU32(uint32_t(instanceCount));
}

void GfxDeviceClient::SetStereoTarget(int eye)
{
    if (!m_Serialize)
        return m_RealDevice->SetStereoTarget(eye);
    WriteCommand(kGfxCmd_SetStereoTarget);
    WriteU32(uint32_t(eye));
}

int GfxDeviceClient::GetActiveGPUCount() const
{
    return m_RealDevice != nullptr ? m_RealDevice->GetActiveGPUCount() : 1;
}

bool GfxDeviceClient::SetActiveDisplay(uint32_t displayIndex)
{
    if (!m_Serialize)
        m_RealDevice->SetActiveDisplay(displayIndex);
    else
    {
        WriteCommand(kGfxCmd_SetActiveDisplay);
        WriteU32(displayIndex);
        Publish();
    }
    // A display's surface is drawn unflipped: the Direct3D 11 and 9 devices
    // clear their flip when one is chosen. The client's flip follows, so
    // that the next render texture's flip is not dropped as the one set.
    SetInvertProjectionMatrix(false);
    // Both modes answer alike: when serialized, the worker has not chosen the display yet, so its
    // result cannot be returned.
    return true;
}

void GfxDeviceClient::CopyContextDataFrom(const GfxDevice& other)
{
    // Copying from itself would wipe the active surfaces below.
    if (&other == this)
        return;
    m_BuiltinParamValues = other.GetBuiltinParamValues();
    // The other device's targets are not taken over, only its built-in values: this client starts
    // with no active colour or depth surface.
    m_ActiveColorCount = 0;
    for (RenderSurfaceHandle& surface : m_ActiveColorSurfaces)
        surface = RenderSurfaceHandle();
    m_ActiveDepthSurface = RenderSurfaceHandle();
}
