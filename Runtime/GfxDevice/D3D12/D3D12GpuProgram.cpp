/*
 * Turns a shader blob into a program object that pipeline-state keys can point at. The factory
 * checks the type and the container before ReadBlob copies anything, so refused bytecode leaves a
 * program with zero counts and an empty code record. Callers get null only for a type outside the
 * range and must otherwise ask HasCode.
 */
#include "Runtime/GfxDevice/D3D12/D3D12GpuProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DXBCContainer.h"

#include <cstdio>
#include <cstring>

namespace
{
// One marker byte plus four count bytes; the container starts right behind them.
constexpr size_t kD3D12BlobHeader = 5;
// "DXBC", the checksum, a version word, then the container's whole size.
constexpr size_t kDxbcSizeOffset = 24;

// Type 22 has no case of its own and takes the default, 5. The factory has already refused types
// outside 13 to 22.
int StageOfProgramType(int type)
{
    switch (type)
    {
    case 13:
    case 15:
    case 16:
        return 1;
    case 14:
    case 17:
    case 18:
        return 2;
    case 19:
    case 20:
        return 3;
    case 21:
        return 4;
    default:
        return 5;
    }
}

// Independent of the stage: type 16 gives stage 1 and class 7, type 17 gives stage 2 and class 4.
int ProfileOfProgramType(int type)
{
    if (type == 13 || type == 14)
        return 0;
    if (type == 15 || type == 17 || type == 19)
        return 4;
    return 7;
}
} // namespace

D3D12GpuProgram::D3D12GpuProgram(int programType, int stage, int profile)
    : m_Stage(stage), m_Profile(profile), m_Bytecode(kMemGfxDevice)
{
    m_ProgramType = programType;
}

bool D3D12GpuProgram::ReadBlob(const uint8_t* blob, size_t length)
{
    if (blob == nullptr || length < kD3D12BlobHeader || blob[0] != 1)
        return false;
    m_Counts.shaderResourceViews = blob[1];
    m_Counts.constantBuffers = blob[2];
    m_Counts.samplers = blob[3];
    m_Counts.other = blob[4];
    const size_t codeLength = length - kD3D12BlobHeader;
    m_Bytecode.resize_uninitialized(codeLength);
    if (codeLength != 0)
        std::memcpy(m_Bytecode.data(), blob + kD3D12BlobHeader, codeLength);
    // The record points into this object's own array, so it has to be set again after each resize.
    // Keys hold the record's address, which stays the same for the program's lifetime.
    m_Code.code = m_Bytecode.data();
    m_Code.length = codeLength;
    return true;
}

D3D12GpuProgram* CreateD3D12GpuProgram(int programType, const uint8_t* blob, size_t length, uint32_t bindingTier)
{
    if (programType < 13 || programType > 22)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unexpected shader GPU program type: %d.", programType);
        DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeError);
        return nullptr;
    }
    D3D12GpuProgram* program = QUELT_NEW(D3D12GpuProgram, kMemGfxDevice)(programType, StageOfProgramType(programType),
                                                                         ProfileOfProgramType(programType));
    if (blob == nullptr || blob[0] != 1)
        return program;
    // Nothing bounds the reads below: a caller passing 0 vouches for at least the blob header and
    // the container's first 28 bytes.
    if (length == 0)
    {
        // A caller that cannot say: the container says, when it is one (its
        // offsets and sizes are then checked against what it says).
        if (ReadDXBCWord(blob + kD3D12BlobHeader) != kDXBCMagic)
        {
            printf_console("d3d12: shader bytecode refused: no DXBC magic\n");
            return program;
        }
        // An 88-byte container gives 5 + 88 = 93, the same length a caller would have passed.
        length = kD3D12BlobHeader + ReadDXBCWord(blob + kD3D12BlobHeader + kDxbcSizeOffset);
    }
    // Lengths 1 to 5 hold no container to check. ReadBlob refuses those below 5 and at exactly 5
    // keeps the counts with no code.
    if (length > kD3D12BlobHeader)
    {
        // The runtime trusts the container's offsets and sizes: a broken one
        // would send it past the bytes, so it keeps no code.
        const uint8_t* container = blob + kD3D12BlobHeader;
        const size_t size = length - kD3D12BlobHeader;
        // The size test comes first because the size word lies inside the header. Bytes that are
        // too short or lack the magic fall through to the general check, which words its own
        // refusal.
        if (size >= kDXBCHeaderSize && ReadDXBCWord(container) == kDXBCMagic &&
            ReadDXBCWord(container + kDxbcSizeOffset) > size)
        {
            printf_console("d3d12: a program's bytecode is shorter than its container says; it is not used.\n");
            return program;
        }
        if (const char* error = DXBCProgramContainerError(container, size))
        {
            printf_console("d3d12: shader bytecode refused: %s\n", error);
            return program;
        }
    }
    program->ReadBlob(blob, length);
    CheckD3D12ResourceBindingLimits(program->Counts(), bindingTier);
    return program;
}
