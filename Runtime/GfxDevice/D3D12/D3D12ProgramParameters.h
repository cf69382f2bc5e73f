#pragma once
// A program's parameter values into the CPU copies of its constant buffers:
// the value stream of its parameters (the list outside any buffer, each
// buffer's list, the texture bindings, the buffer bindings) read within its
// size. Thread that owns the device.

#include "Runtime/GfxDevice/D3D12/D3D12DescriptorBinding.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GpuProgramParameters;
struct GfxTextureBinding;

// The record of (name id, size); null when none was made.
using D3D12ConstantBufferLookup = D3D12ConstantBufferRecord* (*)(void* user, int nameID, int size);

// What the stream binds besides values: its texture bindings (pointing
// into the stream) and each compute buffer with the slot its parameter
// declares.
struct D3D12AppliedBindings
{
    const GfxTextureBinding* textures = nullptr;
    int textureCount = 0;
    struct Buffer
    {
        int slot;
        uint32_t id;
    };
    std::vector<Buffer> buffers;
};

// Writes each value at its offset in its buffer's record (matrices 64
// bytes; integer vectors truncated toward zero, one 4-byte value per
// column; float vectors columns x 4 bytes) and marks the record dirty. A
// value past its record's end, or a stream cut short, is not written.
// -1, as programs answer their application.
int ApplyD3D12GpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                         D3D12ConstantBufferLookup lookup, void* user, D3D12AppliedBindings* bindings);
