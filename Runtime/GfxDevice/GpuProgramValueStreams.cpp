/*
 * Sums a worst-case stream size from the parameter lists alone, without looking at a stream.
 */
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

size_t GetValueStreamBound(const GpuProgramParameters& params)
{
    // Two plain values give 4 + 2 * 68 = 140 bytes; an empty list still costs its 4-byte end.
    size_t bytes = 4 + params.GetValueParams().size() * (4 + 64);
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
        bytes += 4 + buffer.valueParameters.size() * (4 + 64);
    bytes += 4 + params.GetTextureParams().size() * sizeof(GfxTextureBinding);
    bytes += 8 + params.GetBufferParams().size() * 8;
    return bytes;
}
