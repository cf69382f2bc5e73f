/*
 * Creates, refills and maps one vertex or index buffer through a D3D11PipelineApi held by
 * reference. Update either writes into the dynamic or streamed buffer it already has, or releases
 * that one and calls Create; BeginWrite and EndWrite bracket a direct write to a range. m_Mode
 * selects the usage, the bind flags and, through MapTypeFor, the map type, while m_Size bounds the
 * writes, so both have to change together with m_Buffer.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Buffers.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>

GfxBufferD3D11::~GfxBufferD3D11()
{
    ReleaseDeviceMemory();
}

// A second call releases nothing, because the pointer is cleared. With no buffer left, the next
// Update has to create one.
void GfxBufferD3D11::ReleaseDeviceMemory()
{
    if (m_Buffer)
        m_Api.Release(m_Buffer);
    m_Buffer = nullptr;
    m_Mode = kD3D11BufferModeReleased;
    m_Size = 0;
}

// A streamed buffer is filled front to back: offset 0 discards the old contents, while offset 256
// keeps them, and the caller must then leave alone bytes the GPU may still be reading.
uint32_t GfxBufferD3D11::MapTypeFor(size_t offset) const
{
    switch (m_Mode)
    {
    case kD3D11BufferModeDynamic:
        return d3d11pipe::kMapWriteDiscard;
    case kD3D11BufferModeStream:
        return offset != 0 ? d3d11pipe::kMapWriteNoOverwrite : d3d11pipe::kMapWriteDiscard;
    default:
        return d3d11pipe::kMapWrite;
    }
}

// Expects m_Buffer to be released and null already. It leaves m_Mode and m_Size to Update.
bool GfxBufferD3D11::Create(int mode, size_t size, const void* data)
{
    const bool index = m_Kind == kGfxBufferKindIndex;
    D3D11BufferDesc desc;
    desc.byteWidth = uint32_t(size);
    const bool dynamic = mode == kD3D11BufferModeDynamic || mode == kD3D11BufferModeStream;
    desc.usage = dynamic ? d3d11pipe::kUsageDynamic : d3d11pipe::kUsageDefault;
    desc.cpuAccess = dynamic ? d3d11pipe::kCpuAccessWrite : 0;
    desc.bindFlags = index ? d3d11pipe::kBindIndexBuffer : d3d11pipe::kBindVertexBuffer;
    if (!index && mode == kD3D11BufferModeStreamOutput)
        desc.bindFlags |= d3d11pipe::kBindStreamOutput;
    // Starts as a failure code so that a refused size takes the same error path as a failed call
    // and is logged with this value.
    int32_t hr = int32_t(0x80070057u); // E_INVALIDARG
    // Sizes past 32 bits, and empty buffers, are refused rather than cut.
    if (size != 0 && size <= 0xFFFFFFFFu)
        hr = m_Api.CreateBuffer(desc, data, &m_Buffer);
    if (hr < 0 || !m_Buffer)
    {
        m_Buffer = nullptr;
        printf_console(index ? "d3d11: failed to create index buffer of size %d [0x%X]\n"
                             : "d3d11: failed to create vertex buffer of size %d [0x%X]\n",
                       int(size), unsigned(hr));
        return false;
    }
    return true;
}

void GfxBufferD3D11::Update(int mode, int target, size_t size, const void* data)
{
    m_Target = target;
    const bool index = m_Kind == kGfxBufferKindIndex;
    if (index && mode == kD3D11BufferModeStreamOutput)
        mode = kD3D11BufferModeStatic;
    // Static and stream-output buffers have no CPU access and cannot be mapped here, so they are
    // made anew even when size and mode match.
    if (m_Buffer && m_Size == size && m_Mode == mode &&
        (mode == kD3D11BufferModeDynamic || mode == kD3D11BufferModeStream))
    {
        if (!data)
            return;
        if (index)
        {
            void* out = nullptr;
            const int32_t hr = m_Api.Map(m_Buffer, d3d11pipe::kMapWriteDiscard, &out);
            if (hr < 0 || !out)
            {
                printf_console("d3d11: failed to lock index buffer %p of size %i [0x%X].\n",
                               static_cast<void*>(m_Buffer), int(size), unsigned(hr));
                // Dropping the buffer makes the next Update create a new one instead of trying to
                // map this one again.
                ReleaseDeviceMemory();
                return;
            }
            std::memcpy(out, data, size);
            m_Api.Unmap(m_Buffer);
            return;
        }
        void* out = BeginWrite(0, size);
        if (out)
        {
            std::memcpy(out, data, size);
            EndWrite();
        }
        return;
    }

    if (m_Buffer)
        m_Api.Release(m_Buffer);
    m_Buffer = nullptr;
    m_Mode = mode;
    // Stays 0 until creation succeeds, so a failed Update leaves no range that BeginWrite would
    // accept.
    m_Size = 0;
    // Modes outside 0 to 2, such as stream output, leave m_UsageMode as it was.
    if (mode >= kD3D11BufferModeStatic && mode <= kD3D11BufferModeStream)
        m_UsageMode = GfxBufferUsage(mode);
    if (!Create(mode, size, data))
    {
        if (index)
            m_Mode = kD3D11BufferModeReleased;
        return;
    }
    if (!index)
    {
        char name[48];
        std::snprintf(name, sizeof(name), "VertexBuffer-%d", int(size));
        m_Api.SetDebugName(m_Buffer, name);
    }
    m_Size = size;
}

// The buffer stays mapped after a non-null return until EndWrite; after null there is nothing to
// unmap. The range test subtracts instead of adding, so it cannot wrap: with size 64, a write of
// 64 at 32 fails because 64 > 64 - 32.
void* GfxBufferD3D11::BeginWrite(size_t offset, size_t size)
{
    const bool index = m_Kind == kGfxBufferKindIndex;
    if (!m_Buffer)
    {
        printf_console(index ? "d3d11: attempt to lock null index buffer\n"
                             : "d3d11: attempt to lock null vertex buffer\n");
        return nullptr;
    }
    // A range past the buffer's end is refused: the pointer would let the
    // caller write outside the mapping.
    if (offset > m_Size || size > m_Size - offset)
    {
        printf_console(index ? "d3d11: index buffer write of %i bytes at %i is past its size %i\n"
                             : "d3d11: vertex buffer write of %i bytes at %i is past its size %i\n",
                       int(size), int(offset), int(m_Size));
        return nullptr;
    }
    void* out = nullptr;
    const int32_t hr = m_Api.Map(m_Buffer, MapTypeFor(offset), &out);
    if (hr < 0 || !out)
    {
        printf_console(index ? "d3d11: failed to lock index buffer %p of size %i [0x%X].\n"
                             : "d3d11: failed to lock vertex buffer %p of size %i [0x%X].\n",
                       static_cast<void*>(m_Buffer), int(m_Size), unsigned(hr));
        return nullptr;
    }
    // Map returns the start of the buffer whatever the map type, so the offset is added here.
    return static_cast<uint8_t*>(out) + offset;
}

void GfxBufferD3D11::EndWrite()
{
    if (m_Buffer)
        m_Api.Unmap(m_Buffer);
}
