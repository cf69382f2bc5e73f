#pragma once
// A Direct3D 12 GPU program: its stage, profile class, the resource counts
// its blob declares and its DXBC, which pipeline-state keys point at.
// Thread that owns the device.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"
#include "Runtime/GfxDevice/D3D12/D3D12PipelineState.h"
#include "Runtime/GfxDevice/GpuProgram.h"

#include <cstddef>
#include <cstdint>

class D3D12GpuProgram : public GpuProgram
{
public:
    D3D12GpuProgram(int programType, int stage, int profile);

    int Stage() const { return m_Stage; }
    int Profile() const { return m_Profile; }
    const D3D12ProgramResourceCounts& Counts() const { return m_Counts; }
    bool HasCode() const { return !m_Bytecode.empty(); }
    // What pipeline keys name; its length is 0 without bytecode.
    const D3D12ProgramCode* Code() const { return &m_Code; }

    // A blob of a leading 1, four count bytes and the DXBC. False (no code
    // kept) for any other blob.
    bool ReadBlob(const uint8_t* blob, size_t length);

private:
    int m_Stage;
    int m_Profile;
    D3D12ProgramResourceCounts m_Counts = {0, 0, 0, 0};
    dynamic_array<uint8_t> m_Bytecode;
    D3D12ProgramCode m_Code = {nullptr, 0};
};

// Types 13 to 22 with their blob; null, logged, for any other type. The
// binding tier's limits are checked and logged, the program kept either way.
// `length` 0: the length is read from the DXBC container's own header. A
// container that DXBCProgramContainerError refuses is logged and the program
// keeps no code, so the runtime never reads it.
D3D12GpuProgram* CreateD3D12GpuProgram(int programType, const uint8_t* blob, size_t length, uint32_t bindingTier);
