#pragma once
// Vertex and index buffers of the OpenGL / OpenGL ES device: a GfxBuffer
// over a pooled DataBufferGLES, replaced whenever the old one is too small
// or the GPU may still read it, with a staging copy where mapping is not
// available. Device thread.

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <vector>

class DataBufferGLES;

class GLBufferGLES : public GfxBuffer
{
public:
    explicit GLBufferGLES(GfxBufferKind kind);
    ~GLBufferGLES() override;
    void ReleaseDeviceMemory() override;

    // The usage of the device interface, and its GL usage class.
    void SetUsage(int usage);
    void SetSize(size_t size) { m_Size = size; }
    void EnsureGpuBuffer(size_t size);
    void Update(const void* data, size_t size);
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite(size_t bytesWritten);

    DataBufferGLES* GetGpuBuffer() const { return m_Gpu; }
    int GetUsageClass() const { return m_UsageClass; }
    bool HasStaging() const { return !m_Staging.empty(); }
    int usage = 0;

private:
    bool IsStream() const { return usage == kGfxBufferUsageStream; }

    DataBufferGLES* m_Gpu = nullptr;
    int m_UsageClass;
    std::vector<uint8_t> m_Staging;
    bool m_Mapped = false;
    size_t m_WriteOffset = 0;
};
