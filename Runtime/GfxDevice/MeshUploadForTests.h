#pragma once
// For tests and benchmarks of what draws meshes: an upload of a mesh's
// vertex streams and indices into device buffers of the installed device,
// made once per mesh, and an installer of the device and this upload for a
// scope. The device must outlive the meshes uploaded to it.

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/Mesh.h"

inline void UploadMeshForTests(Mesh& mesh)
{
    SharedMeshRenderingData& data = mesh.GetSharedMeshRenderingData();
    if (data.vertexFormat != nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const VertexData& vertices = mesh.GetVertexData();
    for (int s = 0; s < kSharedMeshStreamCount; ++s)
    {
        const StreamInfo& stream = vertices.GetStream(s);
        if (stream.channelMask == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        data.streams[s].buffer = device.CreateVertexBuffer();
        data.streams[s].stride = stream.stride;
        device.UpdateBuffer(data.streams[s].buffer, kGfxBufferUsageStatic, 0,
                            size_t(stream.stride) * vertices.GetVertexCount(), vertices.GetDataPtr() + stream.offset,
                            0);
    }
    if (!mesh.GetIndexBuffer().empty())
    {
        data.CreateIndexBuffer();
        device.UpdateBuffer(data.indexBuffer, kGfxBufferUsageStatic, 0, mesh.GetIndexBuffer().size(),
                            mesh.GetIndexBuffer().data(), 0);
    }
    data.vertexFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(vertices.GetChannels());
}

class ScopedMeshDrawingDevice
{
public:
    explicit ScopedMeshDrawingDevice(GfxDevice& device) : m_Previous(IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr)
    {
        SetGfxDevice(&device);
        // Formats cache the declarations of the device they first met.
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        SetMeshUploadFunction(&UploadMeshForTests);
    }
    ~ScopedMeshDrawingDevice()
    {
        SetMeshUploadFunction(nullptr);
        GetMeshVertexFormatManager().ForgetVertexDeclarations();
        SetGfxDevice(m_Previous);
    }
    ScopedMeshDrawingDevice(const ScopedMeshDrawingDevice&) = delete;
    ScopedMeshDrawingDevice& operator=(const ScopedMeshDrawingDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
