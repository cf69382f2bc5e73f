/*
 * Creates shader objects from stored program data and feeds a program's parameter values to the
 * device when it is applied. Creation maps the program type to a stage, strips the small header,
 * checks the bytecode container, patches level-9 code where the caps ask for it and only then
 * calls the API. A program whose creation failed is still returned, marked as not supported.
 * Applying reads one stream front to back: loose values, the values of each constant buffer,
 * textures, then compute buffers. The stream has no markers to resynchronise on, so its readers
 * must consume exactly what was written.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ShaderPrograms.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/DXBCContainer.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramValueStreams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
void LogD3D11ProgramWarning(const char* message)
{
    DebugStringToFile(message, 0, __FILE__, __LINE__, kLogModeWarning);
}

// The name goes into error messages, the prefix into the debug name of the shader object.
struct D3D11StageInfo
{
    const char* name;
    const char* debugPrefix;
};

D3D11StageInfo D3D11InfoOfStage(int stage)
{
    switch (stage)
    {
    case kD3D11StageVertex:
        return {"vertex", "VS"};
    case kD3D11StagePixel:
        return {"pixel", "PS"};
    case kD3D11StageGeometry:
        return {"geometry", "GS"};
    case kD3D11StageHull:
        return {"hull", "HS"};
    case kD3D11StageDomain:
        return {"domain", "DS"};
    default:
        return {"compute", "CS"};
    }
}

// The header in front of the bytecode: one byte, four more when it is not 0.
size_t D3D11ProgramHeaderSize(const uint8_t* data)
{
    return data[0] != 0 ? 5 : 1;
}

// One list of (index, value) ended by -1; values go into buffer `index` of
// the target when it is >= 0, only where they fit in its `size` bytes.
bool ApplyD3D11ValueList(GpuProgramValueStreamReader& reader, const GpuProgramParameters::ValueParameterArray& list,
                         int buffer, int size, D3D11ProgramBindingTarget& target)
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
        const bool wide = param.isMatrix || param.arraySize > 1;
        // In the stream a matrix or array takes 64 bytes and anything else 16, however many
        // columns are used.
        const size_t taken = wide ? 64 : 16;
        if (!reader.Has(taken))
            return false;
        const uint8_t* value = reader.at;
        // The reader moves on before any of the skips below, so a value that is dropped still
        // leaves it at the next index.
        reader.at += taken;
        if (buffer < 0 || param.index < 0)
            continue;
        const int columns = param.columns < 4 ? param.columns : 4;
        const int written = wide ? 64 : columns * 4;
        // The sum is made in 64 bits so that it cannot overflow. With a 256-byte buffer, a
        // four-column vector at offset 240 ends at 256 and fits; at 244 it would end at 260 and is
        // left out.
        if (int64_t(param.index) + written > size)
            continue;
        if (!wide && param.type == kShaderParamInt)
        {
            // The stream holds integers as floats, so they are converted here by truncation. All
            // four are converted, but only the used columns are written: 12 bytes for three
            // columns.
            float floats[4];
            std::memcpy(floats, value, 16);
            int32_t ints[4];
            for (int c = 0; c < 4; ++c)
                ints[c] = int32_t(floats[c]);
            target.SetConstantBufferValue(buffer, param.index, ints, written);
        }
        else
        {
            target.SetConstantBufferValue(buffer, param.index, value, written);
        }
    }
}

// Instructions whose words the patch leaves alone; the walk still steps over them by their length.
bool IsSkippedD3D11Level9Opcode(uint32_t opcode)
{
    switch (opcode)
    {
    case 26:
    case 27:
    case 41:
    case 45:
    case 47:
    case 48:
    case 81:
    case 96:
        return true;
    default:
        return false;
    }
}
} // namespace

// Gives 0 for a type that belongs to no stage here, which CreateGpuProgramD3D11 takes as
// unsupported.
int D3D11StageOfProgramType(int programType)
{
    switch (programType)
    {
    case kShaderGpuProgramDX10Level9Vertex:
    case kShaderGpuProgramDX11VertexSM40:
    case kShaderGpuProgramDX11VertexSM50:
        return kD3D11StageVertex;
    case kShaderGpuProgramDX10Level9Pixel:
    case kShaderGpuProgramDX11PixelSM40:
    case kShaderGpuProgramDX11PixelSM50:
        return kD3D11StagePixel;
    case kShaderGpuProgramDX11GeometrySM40:
    case kShaderGpuProgramDX11GeometrySM50:
        return kD3D11StageGeometry;
    case kShaderGpuProgramDX11HullSM50:
        return kD3D11StageHull;
    case kShaderGpuProgramDX11DomainSM50:
        return kD3D11StageDomain;
    default:
        return 0;
    }
}

// Clears bit 21 in one operand word of the level-9 instructions, in place. The container is
// checked first, then the instruction stream is walked in full, and only then are bytes changed,
// so a malformed result leaves the input as it was.
D3D11Level9PatchResult PatchLevel9ShaderForAdreno(uint8_t* bytes, size_t size)
{
    if (DXBCContainerError(bytes, size) != nullptr)
        return kD3D11Level9Malformed;
    const DXBCChunkHeader* found = FindDXBCChunk(bytes, size, DXBCTag('A', 'o', 'n', '9'));
    // A container without this chunk, or with one too short to hold the offset read below, has
    // nothing to patch and is not an error.
    if (found == nullptr || DXBCChunkSize(found) < 20)
        return kD3D11Level9Unchanged;
    // The search returns a const pointer; its distance from the start gives the same place in the
    // writable bytes.
    uint8_t* chunk = bytes + (reinterpret_cast<const uint8_t*>(found) - bytes);
    // Offsets from the chunk's header; the stream ends with the chunk.
    const uint64_t end = kDXBCChunkHeaderSize + uint64_t(DXBCChunkSize(found));
    // 64 bits keep a huge offset from wrapping: 0xFFFFFFFF + 12 would become 11 in 32 bits and
    // pass the test below. A start equal to the end is allowed and gives an empty walk.
    const uint64_t start = 12 + uint64_t(ReadDXBCWord(chunk + 20));
    if (start > end)
        return kD3D11Level9Malformed;
    // First the whole walk, noting the tokens to change; nothing is written
    // unless every instruction lies inside the chunk.
    std::vector<uint64_t> clear;
    uint64_t at = start;
    if (at + 4 <= end)
    {
        // The version token (0xFFFE.... vertex, 0xFFFF.... pixel) is no
        // instruction.
        const uint32_t high = ReadDXBCWord(chunk + at) >> 16;
        if (high == 0xFFFE || high == 0xFFFF)
            at += 4;
    }
    while (at + 4 <= end)
    {
        const uint32_t token = ReadDXBCWord(chunk + at);
        const uint32_t opcode = token & 0xFFFF;
        if (opcode == 0xFFFF)
            break; // the end token
        // The length counts the words after the token. Opcode 0xFFFE keeps it in bits 16 to 30,
        // the others in bits 24 to 27. Token 0x02000001 has opcode 1 and length 2, so the next
        // token is 4 * (1 + 2) = 12 bytes on.
        const uint64_t length = opcode == 0xFFFE ? (token >> 16) & 0x7FFF : (token >> 24) & 0xF;
        if (at + 4 * (1 + length) > end)
            return kD3D11Level9Malformed;
        if (opcode != 0xFFFE && !IsSkippedD3D11Level9Opcode(opcode))
        {
            if (opcode == 31)
            {
                // For this opcode the word to change is the second after the token; for the others
                // it is the first, and only when more than one word follows.
                if (length == 2)
                    clear.push_back(at + 8);
            }
            else if (length > 1)
            {
                clear.push_back(at + 4);
            }
        }
        at += 4 * (1 + length);
    }
    constexpr uint8_t kPartialPrecision = 1u << (21 - 16);
    bool changed = false;
    for (uint64_t position : clear)
    {
        // Bit 21 of a little-endian word is bit 5 of its third byte.
        uint8_t& byte = chunk[position + 2];
        if (byte & kPartialPrecision)
        {
            byte = uint8_t(byte & ~kPartialPrecision);
            changed = true;
        }
    }
    if (!changed)
        return kD3D11Level9Unchanged;
    // The container's checksum covers the bytes just changed, so it has to be computed again. It
    // is left alone when no bit was set.
    StoreDXBCChecksum(bytes, DXBCContainerSize(bytes, size));
    return kD3D11Level9Patched;
}

// Fills bytecode with a checked copy of the program and returns its level: 4 for the SM40 types, 7
// for SM50, 0 for level 9, or -1 when it is refused. From feature level 3 up only the SM40 and
// SM50 types are accepted, below it only the level-9 ones. Callers must not use the bytecode after
// -1, since it may already be partly prepared.
int PrepareShaderBytecodeD3D11(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                               dynamic_array<uint8_t>& bytecode)
{
    int level = -1;
    if (caps.d3d11FeatureLevel >= 3)
    {
        if (programType == kShaderGpuProgramDX11VertexSM40 || programType == kShaderGpuProgramDX11PixelSM40 ||
            programType == kShaderGpuProgramDX11GeometrySM40)
            level = 4;
        else if (programType == kShaderGpuProgramDX11VertexSM50 || programType == kShaderGpuProgramDX11PixelSM50 ||
                 programType == kShaderGpuProgramDX11GeometrySM50 || programType == kShaderGpuProgramDX11HullSM50 ||
                 programType == kShaderGpuProgramDX11DomainSM50)
            level = 7;
    }
    else if (programType == kShaderGpuProgramDX10Level9Vertex || programType == kShaderGpuProgramDX10Level9Pixel)
    {
        level = 0;
    }
    char message[160];
    if (level < 0)
    {
        std::snprintf(message, sizeof(message), "Unsupported shader type %d found", programType);
        LogD3D11ProgramWarning(message);
        return -1;
    }
    // The size is tested before the header size, which reads the first byte. Data that is all
    // header passes here and leaves an empty bytecode for the container check.
    if (data == nullptr || size == 0 || size < D3D11ProgramHeaderSize(data))
    {
        printf_console("d3d11: shader program data of %zu bytes has no bytecode\n", size);
        return -1;
    }
    const size_t header = D3D11ProgramHeaderSize(data);
    bytecode.resize_uninitialized(size - header);
    if (!bytecode.empty())
        std::memcpy(bytecode.data(), data + header, size - header);
    if (const char* error = DXBCContainerError(bytecode.data(), bytecode.size()))
    {
        printf_console("d3d11: shader bytecode refused: %s\n", error);
        return -1;
    }
    // The patch works on the copy, so the caller's data stays unchanged. Unchanged and patched
    // code both go on; only a malformed stream is refused.
    if (level < 4 && caps.adreno3xxLevel9Patch &&
        PatchLevel9ShaderForAdreno(bytecode.data(), bytecode.size()) == kD3D11Level9Malformed)
    {
        printf_console("d3d11: level-9 shader bytecode refused: its instructions leave the Aon9 chunk\n");
        return -1;
    }
    return level;
}

ShaderProgramD3D11::ShaderProgramD3D11(int stage, int programType, const uint8_t* data, size_t size,
                                       const GraphicsCaps& caps, D3D11ShaderApi& api)
    : m_Api(api), m_Stage(stage)
{
    SetProgramType(programType);
    // The vertex class creates in its own constructor, once its part exists.
    if (stage != kD3D11StageVertex && !Create(programType, data, size, caps))
        m_CreationFailed = true;
}

ShaderProgramD3D11::~ShaderProgramD3D11()
{
    // Null after a failed creation, as both Create methods reset it, so nothing is released then.
    if (m_Shader != nullptr)
        m_Api.Release(m_Shader);
}

bool ShaderProgramD3D11::Create(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps)
{
    dynamic_array<uint8_t> bytecode;
    const int level = PrepareShaderBytecodeD3D11(programType, data, size, caps, bytecode);
    if (level < 0)
        return false;
    m_ProgramLevel = level;
    const D3D11StageInfo info = D3D11InfoOfStage(m_Stage);
    const int32_t hr = m_Api.CreateShader(m_Stage, bytecode.data(), bytecode.size(), &m_Shader);
    if (hr < 0 || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        printf_console("D3D shader create error for %s shader [0x%08x]\n", info.name, unsigned(hr));
        return false;
    }
    char name[32];
    // The number is the size of the whole program data, header included: 1024 bytes of pixel
    // bytecode behind a one-byte header give "PS-1025".
    std::snprintf(name, sizeof(name), "%s-%d", info.debugPrefix, int(size));
    m_Api.SetDebugName(m_Shader, name);
    return true;
}

// Applies the parameter stream to this program's stage. A stream that ends early stops the work
// where it ends, and what was set up to then stays set.
int ShaderProgramD3D11::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                                        D3D11ProgramBindingTarget& target)
{
    // Comes before the buffers are bound below, so that the reset does not undo them.
    target.ResetConstantBufferBindings(m_Stage);
    // A null stream becomes an empty range whatever the size says, and the first read then fails.
    GpuProgramValueStreamReader reader{stream, stream + (stream != nullptr ? size : 0)};
    // Values outside any constant buffer have no place on this device.
    if (!ApplyD3D11ValueList(reader, params.GetValueParams(), -1, 0, target))
        return -1;
    // The lists follow in the order of the program's constant buffers, with one for each, even if
    // it holds just the end mark.
    for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
    {
        const int index = target.FindAndBindConstantBuffer(buffer.name.index, m_Stage, buffer.size, buffer.bindIndex);
        if (!ApplyD3D11ValueList(reader, buffer.valueParameters, index, buffer.size, target))
            return -1;
    }
    int32_t count = 0;
    // A negative count is ruled out before the conversion to size_t, which would turn it into a
    // huge number.
    if (!reader.ReadInt(&count) || count < 0 || !reader.Has(size_t(count) * sizeof(GfxTextureBinding)))
        return -1;
    if (count > 0)
        target.SetTextures(m_Stage, count, reinterpret_cast<const GfxTextureBinding*>(reader.at));
    reader.at += size_t(count) * sizeof(GfxTextureBinding);
    const auto& buffers = params.GetBufferParams();
    for (;;)
    {
        int32_t index = -1;
        int32_t id = 0;
        // A negative or unknown index ends the list, and so does the end of the stream.
        if (!reader.ReadInt(&index) || index < 0 || size_t(index) >= buffers.size() || !reader.ReadInt(&id))
            break;
        target.SetStageComputeBuffer(m_Stage, buffers[size_t(index)].index, uint32_t(id));
    }
    return -1;
}

VertexShaderProgramD3D11::VertexShaderProgramD3D11(int programType, const uint8_t* data, size_t size,
                                                   const GraphicsCaps& caps, D3D11ShaderApi& api)
    : ShaderProgramD3D11(kD3D11StageVertex, programType, data, size, caps, api)
{
    // Inside the base constructor a virtual call would not reach this class, and m_InputSignature
    // would not exist yet, so creation happens here.
    if (!Create(programType, data, size, caps))
        m_CreationFailed = true;
}

bool VertexShaderProgramD3D11::Create(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps)
{
    dynamic_array<uint8_t> bytecode;
    const int level = PrepareShaderBytecodeD3D11(programType, data, size, caps, bytecode);
    if (level < 0)
        return false;
    m_ProgramLevel = level;
    // Taken from the prepared bytecode, the same bytes the shader is made from; input layouts in
    // Direct3D 11 are matched against this signature.
    m_InputSignature = m_Api.InternInputSignature(bytecode.data(), bytecode.size());
    const int32_t hr = m_Api.CreateShader(kD3D11StageVertex, bytecode.data(), bytecode.size(), &m_Shader);
    if (hr < 0 || m_Shader == nullptr)
    {
        m_Shader = nullptr;
        printf_console("D3D shader create error for vertex shader [0x%08x]\n", unsigned(hr));
        return false;
    }
    char name[32];
    std::snprintf(name, sizeof(name), "VS-%d", int(size));
    m_Api.SetDebugName(m_Shader, name);
    return true;
}

int VertexShaderProgramD3D11::ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* stream, size_t size,
                                              D3D11ProgramBindingTarget& target)
{
    // Set before the stream is read, so a stream that ends early does not leave the signature of
    // another program in place.
    target.SetVertexInputSignature(m_InputSignature);
    return ShaderProgramD3D11::ApplyGpuProgram(params, stream, size, target);
}

ShaderProgramD3D11* CreateGpuProgramD3D11(int programType, const uint8_t* data, size_t size, const GraphicsCaps& caps,
                                          D3D11ShaderApi& api)
{
    const int stage = D3D11StageOfProgramType(programType);
    if (stage == 0)
    {
        char message[64];
        std::snprintf(message, sizeof(message), "Unsupported shader type %d found", programType);
        LogD3D11ProgramWarning(message);
        return nullptr;
    }
    // Without a size, the container's header gives it (as the device
    // layer hands binary programs over without their length).
    if (size == 0 && data != nullptr)
    {
        const size_t header = D3D11ProgramHeaderSize(data);
        if (std::memcmp(data + header, "DXBC", 4) == 0)
            size = header + ReadDXBCWord(data + header + 24);
    }
    // Only the vertex stage needs the derived class, for its input signature.
    ShaderProgramD3D11* program =
        stage == kD3D11StageVertex
            ? QUELT_NEW(VertexShaderProgramD3D11, kMemGfxDevice)(programType, data, size, caps, api)
            : QUELT_NEW(ShaderProgramD3D11, kMemGfxDevice)(stage, programType, data, size, caps, api);
    if (program->CreationFailed())
        program->SetNotSupported(true);
    return program;
}

D3D11Object* CreateComputeProgramD3D11(const uint8_t* bytecode, size_t size, const GraphicsCaps& caps,
                                       D3D11ShaderApi& api)
{
    // Compute shaders need feature level 5 here; below it the result is null without a message.
    if (caps.d3d11FeatureLevel < 5)
        return nullptr;
    // Compute bytecode has no header byte in front, so the container is checked from its first
    // byte.
    if (const char* error = DXBCContainerError(bytecode, size))
    {
        printf_console("d3d11: compute shader bytecode refused: %s\n", error);
        return nullptr;
    }
    D3D11Object* shader = nullptr;
    const int32_t hr = api.CreateShader(kD3D11StageCompute, bytecode, size, &shader);
    if (hr < 0 || shader == nullptr)
    {
        printf_console("D3D shader create error for compute shader [0x%08x]\n", unsigned(hr));
        return nullptr;
    }
    char name[40];
    std::snprintf(name, sizeof(name), "ComputeShader-%d", int(size));
    api.SetDebugName(shader, name);
    return shader;
}

// Takes the pointer by reference and clears it, so a second call on the same variable does
// nothing.
void DestroyComputeProgramD3D11(D3D11Object*& shader, D3D11ShaderApi& api)
{
    if (shader != nullptr)
        api.Release(shader);
    shader = nullptr;
}
