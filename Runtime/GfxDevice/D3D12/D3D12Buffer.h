#pragma once
// A vertex, index or compute buffer as a committed resource: modes 0 and 3
// in the default heap (filled through upload pages), the others in the
// upload heap (written in place). Retired resources go through the release
// queue. Thread that owns the device.

#include "Compat/D3D12/D3D12.h"
#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstdint>

class D3D12DeviceCore;

class D3D12Buffer : public GfxBuffer
{
public:
    enum Kind : uint32_t
    {
        kVertex = 0,
        kIndex = 1,
        kCompute = 2,
    };
    // Mode of a buffer whose creation failed.
    static constexpr uint32_t kInvalidMode = 5;

    D3D12Buffer(D3D12DeviceCore* core, Kind kind);
    ~D3D12Buffer() override;

    bool CreateResource(uint64_t size);
    void ReleaseResource();
    // Null when there is no resource or it will not map. A busy buffer gets
    // a fresh resource for a whole-buffer write; a partial write waits for
    // the GPU instead, so that the rest of the contents stays.
    void* BeginWrite(uint64_t offset, uint64_t size);
    void EndWrite();
    void Update(uint32_t mode, uint32_t flags, uint64_t size, const void* data);

    // What the caller's last update asked for.
    void RecordUsage(int usageMode, int target)
    {
        m_UsageMode = GfxBufferUsage(usageMode);
        m_Target = target;
    }

    // A draw binding the buffer: the GPU may read it until `fenceValue`.
    void MarkUsed(uint64_t fenceValue) { m_LastUse = fenceValue; }

    ID3D12Resource* Resource() const { return m_Resource; }
    uint32_t Mode() const { return m_Mode; }
    uint64_t Size() const { return m_ByteSize; }
    bool InDefaultHeap() const { return IsDefaultHeapMode(m_Mode); }
    uint64_t MappedBegin() const { return m_MapBegin; }
    uint64_t MappedEnd() const { return m_MapEnd; }

    static bool IsDefaultHeapMode(uint32_t mode) { return mode == 0 || mode == 3; }

private:
    D3D12DeviceCore* m_Core;
    uint32_t m_Mode = 0;
    uint32_t m_Flags = 0;
    uint64_t m_ByteSize = 0;
    Kind m_BufferKind;
    ID3D12Resource* m_Resource = nullptr;
    uint64_t m_LastUse = 0;
    uint64_t m_MapBegin = 0;
    uint64_t m_MapEnd = 0;
    bool m_CountWrites = true;
};

// Widens each byte to a 16-bit character for SetName; null is ignored.
void SetD3D12ResourceName(ID3D12Object* object, const char* text);
