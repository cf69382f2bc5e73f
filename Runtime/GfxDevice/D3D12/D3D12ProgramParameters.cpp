/*
 * Replays a program's value stream with one reader: the list outside any buffer, one list per
 * constant buffer written into the record the lookup returns, then the texture bindings and the
 * buffer pairs. Each part must consume exactly its own bytes, or the next would start in the wrong
 * place. Reading stops at the first part that does not fit, and what was written before stays
 * written.
 */
#include "Runtime/GfxDevice/D3D12/D3D12ProgramParameters.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstring>

namespace
{
size_t ValueBytes(const GpuProgramParameters::ValueParameter& param)
{
    // Size in the stream, not in the buffer: a vector takes 16 bytes whatever its column count.
    return param.isMatrix || param.arraySize > 1 ? 64 : 16;
}

// One list ended by -1; values go into `record` when there is one.
bool ApplyValueList(GpuProgramValueStreamReader& reader, const GpuProgramParameters::ValueParameterArray& list,
                    D3D12ConstantBufferRecord* record)
{
    for (;;)
    {
        int32_t index = -1;
        if (!reader.ReadInt(&index))
            return false;
        if (index < 0)
            return true;
        if (size_t(index) >= list.size())
            return false;
        const GpuProgramParameters::ValueParameter& param = list[size_t(index)];
        const size_t bytes = ValueBytes(param);
        if (!reader.Has(bytes))
            return false;
        const uint8_t* value = reader.at;
        reader.at += bytes;
        // The reader has already moved past the value, so a skipped one does not disturb those
        // after it.
        if (record == nullptr || param.index < 0)
            continue;
        uint8_t* data = static_cast<uint8_t*>(const_cast<void*>(record->data));
        const size_t offset = size_t(param.index);
        if (bytes == 64)
        {
            // Written whole or not at all: in a 96-byte record a matrix at 32 just fits, one at 36
            // is dropped.
            if (offset + 64 <= record->size)
                std::memcpy(data + offset, value, 64);
            continue;
        }
        const size_t columns = param.columns < 4 ? param.columns : 4;
        // Only the declared columns count: three columns at offset 16 touch bytes 16 to 27.
        if (offset + columns * 4 > record->size)
            continue;
        if (param.type == kShaderParamInt)
        {
            // Integer parameters travel as floats, so they are converted one by one: 1.9 is stored
            // as 1.
            float floats[4];
            std::memcpy(floats, value, 16);
            for (size_t c = 0; c < columns; ++c)
            {
                const int32_t truncated = int32_t(floats[c]);
                std::memcpy(data + offset + c * 4, &truncated, 4);
            }
        }
        else
        {
            std::memcpy(data + offset, value, columns * 4);
        }
    }
}
} // namespace

int ApplyD3D12GpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                         D3D12ConstantBufferLookup lookup, void* user, D3D12AppliedBindings* bindings)
{
    GpuProgramValueStreamReader reader{stream, stream + size};
    // Values outside any constant buffer have no place on this device.
    if (!ApplyValueList(reader, params.GetValueParams(), nullptr))
        return -1;
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
    {
        // The list is read even when the lookup gives null, to reach the next buffer's list.
        D3D12ConstantBufferRecord* record = lookup(user, buffer.name.index, buffer.size);
        if (record != nullptr)
            record->dirty = true;
        if (!ApplyValueList(reader, buffer.valueParameters, record))
            return -1;
    }
    int32_t count = 0;
    // A negative count is refused before the cast, which would turn it into a huge size.
    if (!reader.ReadInt(&count) || count < 0 || !reader.Has(size_t(count) * sizeof(GfxTextureBinding)))
        return -1;
    if (bindings != nullptr)
    {
        // Usable only while the caller's stream bytes live.
        bindings->textures = reinterpret_cast<const GfxTextureBinding*>(reader.at);
        bindings->textureCount = count;
    }
    reader.at += size_t(count) * sizeof(GfxTextureBinding);
    // (parameter index, buffer id) pairs ended by -1.
    for (;;)
    {
        int32_t index = -1;
        int32_t id = 0;
        // A missing id or a bad index ends the list; the pairs already pushed are kept.
        if (!reader.ReadInt(&index) || index < 0 || !reader.ReadInt(&id))
            break;
        if (size_t(index) >= params.GetBufferParams().size())
            break;
        if (bindings != nullptr)
            bindings->buffers.push_back({params.GetBufferParams()[size_t(index)].index, uint32_t(id)});
    }
    return -1;
}
