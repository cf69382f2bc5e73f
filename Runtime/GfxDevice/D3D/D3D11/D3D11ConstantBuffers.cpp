/*
 * Collects constant values in memory and brings them to the device when UploadAndBind runs. A
 * buffer is registered under a key of name and size, then given a slot per stage; SetValue changes
 * only its shadow copy and marks it dirty. UploadAndBind uploads dirty buffers that some stage
 * uses and sets only the slots whose entry in m_Bound differs. That table must match the device,
 * so ForgetBindings has to follow any change of the slots made elsewhere.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ConstantBuffers.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdio>
#include <cstring>
#include <utility>

// An index is valid for both m_Buffers and m_Keys, so the two grow together. A buffer that the
// device refused is still added, with a null pointer: its index works and its values are kept, but
// registering it again does not retry the creation.
void ConstantBuffersD3D11::RegisterBuffer(int name, int size)
{
    if (size <= 0 || size > kMaxSize)
    {
        printf_console("d3d11: constant buffer %d of size %d refused (1 to %d bytes)\n", name, size, kMaxSize);
        return;
    }
    const uint32_t key = Key(name, size);
    if (FindIndex(key) >= 0)
        return;
    Buffer b;
    for (int& s : b.slot)
        s = -1;
    b.stageMask = 0;
    b.dirty = true;
    b.shadow.assign(size_t(size), 0);
    b.buffer = nullptr;
    // The layer takes constant buffers in whole 16-byte registers.
    D3D11BufferDesc desc;
    // Rounds up to a multiple of 16: 20 becomes 32, while 16 stays 16. The shadow keeps the size
    // asked for.
    desc.byteWidth = (uint32_t(size) + 15u) & ~15u;
    desc.usage = d3d11pipe::kUsageDynamic;
    desc.bindFlags = d3d11pipe::kBindConstantBuffer;
    desc.cpuAccess = d3d11pipe::kCpuAccessWrite;
    const int32_t hr = m_Api.CreateBuffer(desc, nullptr, &b.buffer);
    if (hr < 0 || !b.buffer)
    {
        b.buffer = nullptr;
        printf_console("d3d11: failed to create constant buffer of size %d [0x%X]\n", size, unsigned(hr));
    }
    else
    {
        char debugName[48];
        std::snprintf(debugName, sizeof(debugName), "ConstantBuffer-%d-%d", name, size);
        m_Api.SetDebugName(b.buffer, debugName);
    }
    m_Buffers.push_back(std::move(b));
    m_Keys.push_back(key);
}

int ConstantBuffersD3D11::FindIndex(uint32_t key) const
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i] == key)
            return int(i);
    return -1;
}

int ConstantBuffersD3D11::FindAndBindBuffer(int name, int stage, int slot, int size)
{
    const int index = FindIndex(Key(name, size));
    // A negative slot makes this a pure lookup. The index is returned even when the slot is
    // refused, so it does not tell whether anything was bound.
    if (index < 0 || slot < 0)
        return index;
    if (stage < 1 || stage >= kStageCount || slot >= kSlotCount)
    {
        printf_console("d3d11: constant buffer slot %d of stage %d refused\n", slot, stage);
        return index;
    }
    Buffer& b = m_Buffers[size_t(index)];
    b.slot[stage] = slot;
    b.stageMask |= 1u << stage;
    return index;
}

void ConstantBuffersD3D11::ResetBindings(int stage)
{
    if (stage < 0 || stage >= kStageCount)
        return;
    for (Buffer& b : m_Buffers)
    {
        b.slot[stage] = -1;
        b.stageMask &= ~(1u << stage);
    }
}

void ConstantBuffersD3D11::SetValue(int index, int offset, const void* data, int bytes)
{
    if (index < 0 || size_t(index) >= m_Buffers.size())
        return;
    Buffer& b = m_Buffers[size_t(index)];
    // Subtracting instead of adding avoids overflow: in a buffer of 64 bytes, 8 bytes at offset 60
    // exceed the 4 that are left and are refused.
    if (offset < 0 || bytes < 0 || size_t(offset) > b.shadow.size() || size_t(bytes) > b.shadow.size() - size_t(offset))
    {
        printf_console("d3d11: constant buffer value of %d bytes at %d is past its size %d\n", bytes, offset,
                       int(b.shadow.size()));
        return;
    }
    uint8_t* at = b.shadow.data() + offset;
    if (bytes == 4)
    {
        // Copied through memcpy because neither pointer has to be aligned. An equal value returns
        // early and so causes no upload.
        uint32_t now, value;
        std::memcpy(&now, at, 4);
        std::memcpy(&value, data, 4);
        if (now == value)
            return;
    }
    else if (std::memcmp(at, data, size_t(bytes)) == 0)
        return;
    std::memcpy(at, data, size_t(bytes));
    b.dirty = true;
}

void ConstantBuffersD3D11::SetValueByKey(uint32_t key, int offset, const void* data, int bytes)
{
    const int index = FindIndex(key);
    if (index >= 0)
        SetValue(index, offset, data, bytes);
}

void ConstantBuffersD3D11::UploadAndBind()
{
    for (Buffer& b : m_Buffers)
    {
        // A buffer without a stage stays dirty and is uploaded once a stage uses it.
        if (b.stageMask == 0)
            continue;
        if (b.dirty && b.buffer)
        {
            void* out = nullptr;
            const int32_t hr = m_Api.Map(b.buffer, d3d11pipe::kMapWriteDiscard, &out);
            if (hr >= 0 && out)
            {
                // Discarding leaves the mapped contents undefined, so the whole shadow is written
                // and not only the changed bytes.
                std::memcpy(out, b.shadow.data(), b.shadow.size());
                m_Api.Unmap(b.buffer);
                b.dirty = false;
            }
            else
            {
                // Stays dirty: the next draw uploads it again.
                printf_console("d3d11: failed to lock constant buffer %p of size %i [0x%X].\n",
                               static_cast<void*>(b.buffer), int(b.shadow.size()), unsigned(hr));
            }
        }
        for (int stage = 1; stage < kStageCount; ++stage)
        {
            const int slot = b.slot[stage];
            if (slot < 0 || m_Bound[stage][slot] == b.buffer)
                continue;
            m_Api.SetConstantBuffer(stage, slot, b.buffer);
            m_Bound[stage][slot] = b.buffer;
        }
    }
}

void ConstantBuffersD3D11::ForgetBindings()
{
    std::memset(m_Bound, 0, sizeof(m_Bound));
}

void ConstantBuffersD3D11::Clear()
{
    // The recorded pointers go first: a later buffer at the same address would otherwise pass for
    // already bound.
    ForgetBindings();
    for (Buffer& b : m_Buffers)
        if (b.buffer)
            m_Api.Release(b.buffer);
    m_Buffers.clear();
    m_Keys.clear();
}
