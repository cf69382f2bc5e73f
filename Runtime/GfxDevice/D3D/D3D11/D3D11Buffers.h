#pragma once
// The Direct3D 11 form of the device's vertex and index buffers: the usage
// mode (0 static, 1 dynamic, 2 streamed, 3 stream-output target; 5 after a
// failure or release) decides usage, CPU access, bind flags and the map type
// of writes; an update of a dynamic or streamed buffer of the same size
// writes into the buffer it has. Device thread only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11PipelineApi.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstddef>
#include <cstdint>

enum
{
    kD3D11BufferModeStatic = 0,
    kD3D11BufferModeDynamic = 1,
    kD3D11BufferModeStream = 2,
    kD3D11BufferModeStreamOutput = 3,
    kD3D11BufferModeReleased = 5,
};

class GfxBufferD3D11 : public GfxBuffer
{
public:
    GfxBufferD3D11(D3D11PipelineApi& api, GfxBufferKind kind) : GfxBuffer(kind), m_Api(api) {}
    ~GfxBufferD3D11() override;

    // Makes or refills the buffer: size bytes from data (none: contents
    // undefined). Mode 3 is for vertex buffers only.
    void Update(int mode, int target, size_t size, const void* data);
    // A pointer to write size bytes at offset, or null (logged).
    void* BeginWrite(size_t offset, size_t size);
    void EndWrite();
    void ReleaseDeviceMemory() override;

    D3D11Object* GetBuffer() const { return m_Buffer; }
    int GetMode() const { return m_Mode; }
    // The map type a write at this offset uses.
    uint32_t MapTypeFor(size_t offset) const;

private:
    bool Create(int mode, size_t size, const void* data);

    D3D11PipelineApi& m_Api;
    D3D11Object* m_Buffer = nullptr;
    int m_Mode = kD3D11BufferModeStatic;
};
